#include "job/work_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace ferlin::job {
namespace {

// Makes one folder, private to the user when it is new. An existing folder keeps its mode:
// a work root the user chose may be a folder of theirs.
bool MakeFolder(const QString& path, QString* error) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) == 0) return true;
  if (QFileInfo(path).isDir()) return true;
  if (error) *error = QStringLiteral("Cannot create the work folder %1").arg(path);
  return false;
}

}  // namespace

QString DefaultWorkRoot() {
  return WithTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)) +
         QStringLiteral("tmp99/");
}

QString WithTrailingSlash(const QString& root) {
  if (root.isEmpty()) return root;
  QString path = root;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path == QStringLiteral("/") ? path : path + QLatin1Char('/');
}

QString TrackFolder(const QString& workRoot, int n, QString* error) {
  const QString root = WithTrailingSlash(workRoot);
  if (root.isEmpty()) {
    if (error) *error = QStringLiteral("No work folder is set");
    return {};
  }
  // The cache folder above the default root may not exist yet.
  QDir().mkpath(QFileInfo(root.chopped(1)).absolutePath());
  if (!MakeFolder(root, error)) return {};
  const QString track = root + QString::number(n) + QLatin1Char('/');
  if (!MakeFolder(track, error)) return {};
  // The carried tools are written into track folder 1 and run from there, so a folder that
  // someone else could change between the writing and the start is refused.
  struct stat info {};
  if (::lstat(QFile::encodeName(track.chopped(1)).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    if (error) {
      *error = QStringLiteral("The work folder %1 is not private to you (a link, another user's folder, or "
                              "writable by others); choose another work folder")
                   .arg(track);
    }
    return {};
  }
  return track;
}

bool DeleteFolderFiles(const QString& folder) {
  // A link is not followed: the files it leads to are not the work folder's.
  struct stat info {};
  if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  QDir dir(folder);
  bool ok = true;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir() && !entry.isSymLink()) continue;  // sub-folders are not entered
    // A symbolic link is removed itself; what it points to stays.
    if (!QFile::remove(entry.absoluteFilePath())) ok = false;
  }
  const QByteArray native = QFile::encodeName(folder);
  return ::rmdir(native.constData()) == 0 && ok;
}

bool WriteWholeFile(const QString& path, const char* bytes, std::int64_t size, bool executable, QString* error) {
  QSaveFile file(path);
  QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  if (executable) permissions |= QFileDevice::ExeOwner;
  const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes, size) == size &&
                       file.setPermissions(permissions) && file.commit();
  if (!written && error) *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
  return written;
}

std::int64_t FileSize64(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return -1;
  return info.size();
}

}  // namespace ferlin::job
