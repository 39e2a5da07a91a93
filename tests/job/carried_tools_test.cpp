/*
 * Checks that ExtractResourceToFile, given a type and a name, writes the tools carried inside the
 * program to a path as executable byte-for-byte copies of the built files. It must also fail with
 * an error text for an unknown name, a wrong type or a missing folder.
 */
#include "job/carried_tools.h"

#include "job_fixtures.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace ferlin::job {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;

struct CarriedCase {
  const char* name;
  const char* builtPath;
};

TEST(ExtractResourceToFile, WritesTheBuiltToolsByteForByteAndExecutable) {
  ScratchFolder scratch;
  // Each carried tool with the path of the file the build produced, used for the byte comparison.
  const CarriedCase cases[] = {{"vantrel", VANTREL_PATH}, {"DivxMux", DIVXMUX_PATH}};
  for (const CarriedCase& c : cases) {
    const QString target = scratch.file(QString::fromLatin1(c.name));
    QString error;
    ASSERT_TRUE(ExtractResourceToFile("EXEFILE", c.name, target, &error)) << error.toStdString();
    const std::string built = ReadFile(QString::fromLatin1(c.builtPath));
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(ReadFile(target) == built) << c.name;
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    // Written again over the first copy.
    ASSERT_TRUE(ExtractResourceToFile("exefile", c.name, target, &error)) << error.toStdString();
    EXPECT_TRUE(ReadFile(target) == built);
  }
}

TEST(ExtractResourceToFile, UnknownResourcesAndUnwritablePaths) {
  ScratchFolder scratch;
  QString error;
  EXPECT_FALSE(ExtractResourceToFile("EXEFILE", "mplayer", scratch.file(QStringLiteral("x")), &error));
  EXPECT_FALSE(error.isEmpty());
  // An unknown name leaves no file behind.
  EXPECT_FALSE(QFileInfo::exists(scratch.file(QStringLiteral("x"))));
  EXPECT_FALSE(ExtractResourceToFile("BITMAP", "vantrel", scratch.file(QStringLiteral("x")), &error));
  EXPECT_FALSE(ExtractResourceToFile("EXEFILE", "vantrel", scratch.file(QStringLiteral("no/such/folder/vantrel")),
                                     &error));
  EXPECT_TRUE(error.contains(QStringLiteral("no/such/folder"))) << error.toStdString();
}

}  // namespace
}  // namespace ferlin::job
