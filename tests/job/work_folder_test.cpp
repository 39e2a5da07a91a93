/*
 * Tests the work-folder helpers. TrackFolder makes or reuses a root and a numbered track folder
 * inside it with mode 0700, and refuses folders others could change. WithTrailingSlash normalises
 * the end of a path. DeleteFolderFiles removes a folder's files and then the folder itself,
 * without entering subfolders or following links. FileSize64 reports sizes beyond 32 bits.
 * Permission bits are read through stat, so the exact mode can be compared.
 */
#include "job/work_folder.h"

#include "job_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ferlin::job {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

// Gives only the permission bits, such as 0700 for a private folder, or -1 when stat fails. stat
// follows links.
int ModeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

TEST(TrackFolder, MakesAPrivateRootAndTheTrackFolder) {
  ScratchFolder scratch;
  const QString root = scratch.file(QStringLiteral("cache/tmp99"));
  QString error;
  // The result ends with a slash: root ".../tmp99" and track 2 give ".../tmp99/2/". The missing
  // "cache" and "tmp99" folders are made on the way.
  EXPECT_EQ(TrackFolder(root, 2, &error), root + QStringLiteral("/2/"));
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/2")).isDir());
  EXPECT_EQ(ModeOf(root), 0700);
  EXPECT_EQ(ModeOf(root + QStringLiteral("/2")), 0700);
  // A second call uses what is there.
  EXPECT_EQ(TrackFolder(root + QStringLiteral("/"), 2, &error), root + QStringLiteral("/2/"));
}

TEST(TrackFolder, ExistingRootKeepsItsMode) {
  ScratchFolder scratch;
  const QString root = scratch.file(QStringLiteral("mine"));
  QDir().mkpath(root);
  ::chmod(QFile::encodeName(root).constData(), 0755);
  // A root that already exists is used as it is. Its 0755 mode stays, and only the track folder is
  // added.
  EXPECT_EQ(TrackFolder(root, 1), root + QStringLiteral("/1/"));
  EXPECT_EQ(ModeOf(root), 0755);
}

TEST(TrackFolder, ReportsAFolderThatCannotBeMade) {
  ScratchFolder scratch;
  WriteFile(scratch.file(QStringLiteral("plain")), "a file where the root should be");
  QString error;
  // A plain file stands where the root should be. The result is an empty string, and the error
  // text names the path.
  EXPECT_EQ(TrackFolder(scratch.file(QStringLiteral("plain")), 1, &error), QString());
  EXPECT_TRUE(error.contains(QStringLiteral("plain"))) << error.toStdString();
}

TEST(TrackFolder, RefusesFoldersOthersCouldChange) {
  ScratchFolder scratch;
  const QString root = scratch.file(QStringLiteral("root"));
  QDir().mkpath(root + QStringLiteral("/1"));
  ::chmod(QFile::encodeName(root + QStringLiteral("/1")).constData(), 0777);
  QString error;
  // An existing track folder with mode 0777 is refused rather than reused.
  EXPECT_EQ(TrackFolder(root, 1, &error), QString());
  EXPECT_TRUE(error.contains(QStringLiteral("not private"))) << error.toStdString();
  // A link in place of a track folder is refused too.
  QDir().mkpath(scratch.file(QStringLiteral("elsewhere")));
  // The link points to a folder the test made itself, yet it is still refused.
  ASSERT_TRUE(QFile::link(scratch.file(QStringLiteral("elsewhere")), root + QStringLiteral("/2")));
  EXPECT_EQ(TrackFolder(root, 2, &error), QString());
}

// Extra trailing slashes collapse to one, "/" stays "/", and an empty path stays empty rather than
// becoming "/".
TEST(WithTrailingSlash, ExactlyOneSlash) {
  EXPECT_EQ(WithTrailingSlash(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
  EXPECT_EQ(WithTrailingSlash(QStringLiteral("/a/b//")), QStringLiteral("/a/b/"));
  EXPECT_EQ(WithTrailingSlash(QStringLiteral("/")), QStringLiteral("/"));
  EXPECT_EQ(WithTrailingSlash(QString()), QString());
}

TEST(DeleteFolderFiles, RemovesFilesAndTheFolder) {
  ScratchFolder scratch;
  const QString folder = scratch.file(QStringLiteral("1"));
  QDir().mkpath(folder);
  WriteFile(folder + QStringLiteral("/a.bmp"), "x");
  WriteFile(folder + QStringLiteral("/.hidden"), "x");
  WriteFile(scratch.file(QStringLiteral("kept")), "target of a link");
  ASSERT_TRUE(QFile::link(scratch.file(QStringLiteral("kept")), folder + QStringLiteral("/link")));
  // Hidden files are deleted too, and a link is deleted as a link.
  EXPECT_TRUE(DeleteFolderFiles(folder));
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(QFileInfo::exists(scratch.file(QStringLiteral("kept"))));  // a link goes, its target stays
}

TEST(DeleteFolderFiles, SkipsSubFoldersAndMissingFolders) {
  ScratchFolder scratch;
  const QString root = scratch.file(QStringLiteral("root"));
  QDir().mkpath(root + QStringLiteral("/1"));
  WriteFile(root + QStringLiteral("/1/t.xsub"), "x");
  EXPECT_FALSE(DeleteFolderFiles(root));  // the track folder is not entered, so the root stays
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/1/t.xsub")));
  // A missing folder gives false.
  EXPECT_FALSE(DeleteFolderFiles(scratch.file(QStringLiteral("missing"))));
  // A link to a folder is not followed.
  QDir().mkpath(scratch.file(QStringLiteral("precious")));
  WriteFile(scratch.file(QStringLiteral("precious/file")), "x");
  ASSERT_TRUE(QFile::link(scratch.file(QStringLiteral("precious")), root + QStringLiteral("/3")));
  // The link is not entered, so false comes back and the files in its target remain.
  EXPECT_FALSE(DeleteFolderFiles(root + QStringLiteral("/3")));
  EXPECT_TRUE(QFileInfo::exists(scratch.file(QStringLiteral("precious/file"))));
  // The link is removed here so that the root holds only track folder 1 for the final steps.
  QFile::remove(root + QStringLiteral("/3"));
  // Track folder first, then the root: both go.
  EXPECT_TRUE(DeleteFolderFiles(root + QStringLiteral("/1")));
  EXPECT_TRUE(DeleteFolderFiles(root));
  EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(FileSize64, MissingSmallAndBeyondFourGigabytes) {
  ScratchFolder scratch;
  // A missing file gives -1, which is different from a size of 0.
  EXPECT_EQ(FileSize64(scratch.file(QStringLiteral("missing"))), -1);
  WriteFile(scratch.file(QStringLiteral("small")), "12345");
  EXPECT_EQ(FileSize64(scratch.file(QStringLiteral("small"))), 5);
  // A sparse file takes no disk space.
  const QString big = scratch.file(QStringLiteral("big"));
  WriteFile(big, "");
  // 5,000,000,000 bytes is above 2^32 (4,294,967,296), so a size kept in 32 bits would wrap.
  const std::int64_t size = 5LL * 1000 * 1000 * 1000;
  // truncate grows the empty file to that size without writing any data.
  ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), size), 0);
  EXPECT_EQ(FileSize64(big), size);
}

}  // namespace
}  // namespace ferlin::job
