// Writes pictures of the main window (with a loaded film and track) and of the About window
// into the build tree's screenshots folder, to look at after a change of the layout.
#include "app/about_window.h"
#include "app/main_window.h"
#include "app_test_support.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPixmap>

#include <gtest/gtest.h>

namespace ferlin::app {
namespace {

TEST(Screenshots, MainAndAboutWindows) {
  const QDir out(QStringLiteral(FERLIN_SCREENSHOT_DIR));
  ASSERT_TRUE(out.mkpath(QStringLiteral(".")));
  test::FakeDialogs dialogs;
  TForm1 window(dialogs);
  const QString video = test::MakeVideo(QStringLiteral("25"));
  ASSERT_FALSE(video.isEmpty());
  window.LoadVideo(video);
  const QString srt = test::WriteFile(
      test::FixtureDir(), QStringLiteral("screenshot.srt"),
      test::SrtText({{QStringLiteral("The night was clear over the lake,"), QStringLiteral("and nobody spoke.")},
                     {QStringLiteral("- Did you hear that?")},
                     {QStringLiteral("Only the wind."), QStringLiteral("Go back to sleep.")}}));
  window.LoadSubtitleFile(1, srt);
  ASSERT_TRUE(window.TrackReady(1));
  window.Page(1).ListBox->setCurrentRow(0);
  window.show();
  const QPixmap main = window.grab();
  EXPECT_EQ(main.size(), QSize(767, 710));
  EXPECT_TRUE(main.save(out.filePath(QStringLiteral("main_window.png"))));

  window.CheckBoxFilmFrame->setChecked(true);
  EXPECT_TRUE(window.grab().save(out.filePath(QStringLiteral("main_window_film_frame.png"))));

  TForm2 about(dialogs, WebAddresses());
  about.show();
  EXPECT_TRUE(about.grab().save(out.filePath(QStringLiteral("about_window.png"))));
}

}  // namespace
}  // namespace ferlin::app
