// The main window on the offscreen platform: defaults, layout, loading tracks, page rules,
// the preview, remembered settings, drag and drop, and whole runs with Cancel.
#include "app/app_settings.h"
#include "app/color_box.h"
#include "app/film_frame.h"
#include "app/main_window.h"
#include "app_test_support.h"
#include "render/bitmap_renderer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ferlin::app {
namespace {

using test::FakeDialogs;

// This is the text the window shows once every entry of a loaded track has passed the length
// check. Several tests compare against it.
const QString kFitsMessage = QStringLiteral("Subtitle Style Modified/Loaded Successfully");

// Each test gets a fresh window and its own temporary folder. Members are destroyed in reverse
// order, so window_, which is built on dialogs_, goes before the dialogs it uses.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a folder, every fixture path below would be meaningless, so the test stops here.
    ASSERT_TRUE(dir_.isValid());
    window_ = std::make_unique<TForm1>(dialogs_);
  }

  QDir Dir() const { return QDir(dir_.path()); }

  // Loads the shared 25 fps film through the "Load Avi" button.
  void LoadPalVideo() {
    // MakeVideo caches by name, so all tests in one process share this one 25 fps film.
    const QString video = test::MakeVideo(QStringLiteral("25"));
    ASSERT_FALSE(video.isEmpty()) << "ffmpeg could not make the fixture film";
    // The answer must be queued before the click, because the button's file dialog pops it from
    // the front of the queue.
    dialogs_.files.push_back(video);
    window_->ButtonLoadAviClick();
  }

  // Loads a subtitle file into `track` through its load button.
  void LoadTrack(int track, const QString& path) {
    dialogs_.files.push_back(path);
    // One load handler serves all three pages; the track number decides which page and subtitle it
    // fills.
    window_->ButtonSub1Click(track);
  }

  // Three entries: a two-line entry, a one-line entry, and a longer single line. Tests refer to
  // them by row or by 1-based line number.
  QString ShortSrt(const QString& name = QStringLiteral("short.srt")) {
    return test::WriteFile(Dir(), name,
                           test::SrtText({{QStringLiteral("Good evening"), QStringLiteral("and welcome")},
                                          {QStringLiteral("One line only")},
                                          {QStringLiteral("Subtitles at the bottom of the picture")}}));
  }

  template <typename T>
  T* Find(const char* name) {
    // EXPECT_NE records a failure but still returns null, so callers assert on the result before
    // using it.
    T* w = window_->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  QTemporaryDir dir_;
  FakeDialogs dialogs_;
  std::unique_ptr<TForm1> window_;
};

TEST_F(MainWindowTest, FirstStartShowsEveryDefault) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ferlin By Morvane"));
  EXPECT_EQ(window_->size(), QSize(767, 710));
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "the window must not be resizable";
  EXPECT_FALSE(window_->CheckBoxDeleteTemp->isChecked());
  EXPECT_FALSE(window_->Timer.isActive());
  EXPECT_EQ(window_->Timer.interval(), 1000);
  // A rate of 0.0 means no video has been loaded.
  EXPECT_EQ(window_->SourceFrameRate(), 0.0);
  // No video yet: the frame is NTSC and shows the built-in picture.
  EXPECT_EQ(window_->PreviewFrame().size(), QSize(720, 480));
  EXPECT_EQ(window_->preview->size(), QSize(720, 480));
  EXPECT_EQ(window_->ProgressBar->minimum(), 0);
  EXPECT_EQ(window_->ProgressBar->maximum(), 100);
  for (int track = 1; track <= 3; ++track) {
    SCOPED_TRACE(track);
    TrackPage& p = window_->Page(track);
    EXPECT_EQ(p.ComboBoxLang->currentText(), QStringLiteral("en ENGLISH"));
    EXPECT_EQ(p.JvColorButtonText->ColorValue(), QColor(255, 255, 255));
    EXPECT_EQ(p.JvColorButtonOutline->ColorValue(), QColor(0, 0, 0));
    EXPECT_EQ(p.ComboBoxOutline->currentText(), QStringLiteral("2"));
    EXPECT_EQ(p.ComboBoxFontSize->currentText(), QStringLiteral("22"));
    EXPECT_EQ(p.ComboBoxFontstyle->currentText(), QStringLiteral("Normal"));
    EXPECT_EQ(p.ComboBoxFontCharset->currentText(), QStringLiteral("DEFAULT"));
    EXPECT_EQ(p.ComboBoxFontName->currentIndex(), 0);
    EXPECT_EQ(p.ComboBoxFontName->currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(p.offset->value(), 10);
    EXPECT_EQ(p.offset_or->value(), -4);
    EXPECT_EQ(p.LabelOffset->text(), QStringLiteral("10"));
    EXPECT_EQ(p.LabelOffset_or->text(), QStringLiteral("-4"));
    EXPECT_FALSE(window_->TrackReady(track));
    // Comparing with a default-constructed style checks every style field at once, not just the
    // controls listed above.
    EXPECT_EQ(window_->ReadTrackStyle(track), render::TrackStyle()) << "the page's style is the default style";
  }
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(MainWindowTest, ControlsHaveTheirNamesPlacesAndCaptions) {
  struct Placed {
    const char* name;
    QRect place;
    const char* caption;  // nullptr: no caption to compare
  };
  // Each place is x, y, width, height in the window's coordinates.
  const Placed top[] = {
      {"ButtonLoadAvi", {8, 4, 81, 25}, "Load Avi"},
      {"CheckBoxDeleteTemp", {104, 8, 105, 17}, "Delete Temp Files"},
      {"ProgressBar", {432, 0, 142, 12}, nullptr},
      {"Button2", {432, 10, 142, 21}, "Generate Subbed Avi"},
      {"CheckBoxFilmFrame", {216, 8, 150, 17}, "Preview on a film frame"},
      {"BitBtnChangeImage", {586, 4, 54, 25}, nullptr},
      {"BitBtnSetDefaultValues", {644, 4, 54, 25}, nullptr},
      {"Button3", {702, 4, 54, 25}, "About"},
      {"PageControl", {8, 32, 753, 100}, nullptr},
      {"preview", {24, 132, 720, 480}, nullptr},
  };
  for (const Placed& c : top) {
    SCOPED_TRACE(c.name);
    QWidget* w = Find<QWidget>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), c.place);
    if (c.caption) {
      // The caption is read through the generic "text" property, so buttons, check boxes and
      // labels are all checked the same way.
      EXPECT_EQ(w->property("text").toString(), QLatin1String(c.caption));
    }
  }
  EXPECT_EQ(Find<QPushButton>("Button2")->text(), QStringLiteral("Generate Subbed Avi"));
  EXPECT_TRUE(Find<QPushButton>("Button2")->font().bold());
  EXPECT_TRUE(Find<QPushButton>("ButtonLoadAvi")->font().bold());
  EXPECT_TRUE(Find<QLabel>("LabelImageChangedPAL")->isHidden());
  EXPECT_TRUE(Find<QLabel>("LabelImageChangedNTSC")->isHidden());

  QTabWidget* pages = window_->PageControl;
  ASSERT_EQ(pages->count(), 3);
  for (int track = 1; track <= 3; ++track) {
    SCOPED_TRACE(track);
    const QString n = QString::number(track);
    EXPECT_EQ(pages->tabText(track - 1), QStringLiteral("Subtitle ") + n);
    EXPECT_EQ(pages->widget(track - 1)->objectName(), QStringLiteral("Subtitle") + n);
    // The "tag" property carries the track number on the page and on each of its controls.
    EXPECT_EQ(pages->widget(track - 1)->property("tag").toInt(), track);
    const struct {
      QString name;
      QRect place;
    } onPage[] = {
        {QStringLiteral("ButtonSub") + n, {8, 8, 153, 25}},
        {QStringLiteral("JvColorButtonText") + n, {8, 50, 41, 22}},
        {QStringLiteral("JvColorButtonOutline") + n, {56, 50, 41, 22}},
        {QStringLiteral("ComboBoxOutline") + n, {104, 50, 41, 21}},
        {QStringLiteral("ComboBoxFontName") + n, {176, 12, 97, 21}},
        {QStringLiteral("ComboBoxFontstyle") + n, {176, 50, 97, 22}},
        {QStringLiteral("ComboBoxFontCharset") + n, {288, 12, 81, 22}},
        {QStringLiteral("ComboBoxFontSize") + n, {288, 50, 41, 21}},
        {QStringLiteral("ComboBoxLang") + n, {384, 14, 92, 21}},
        {QStringLiteral("offset") + n, {384, 56, 73, 17}},
        {QStringLiteral("offset_or") + n, {458, 32, 15, 38}},
        {QStringLiteral("ListBox") + n, {480, 8, 241, 57}},
    };
    for (const auto& c : onPage) {
      SCOPED_TRACE(c.name.toStdString());
      QWidget* w = pages->widget(track - 1)->findChild<QWidget*>(c.name);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->geometry(), c.place);
      // Every control on a page carries the same tag as its page.
      EXPECT_EQ(w->property("tag").toInt(), track);
    }
    EXPECT_EQ(window_->Page(track).ButtonSub->text(),
              track == 1 ? QStringLiteral("Load srt, txt, idx") : QStringLiteral("Load srt ,txt ,sub ,idx"));
    EXPECT_EQ(window_->Page(track).offset->orientation(), Qt::Horizontal);
    EXPECT_EQ(window_->Page(track).offset->minimum(), 0);
    EXPECT_EQ(window_->Page(track).offset->maximum(), 500);
    EXPECT_EQ(window_->Page(track).offset_or->orientation(), Qt::Vertical);
    EXPECT_EQ(window_->Page(track).offset_or->minimum(), -14);
    EXPECT_EQ(window_->Page(track).offset_or->maximum(), 10);
  }
  // Page 1 has no delete button; pages 2 and 3 have theirs with the hint "Delete Job".
  EXPECT_EQ(window_->Page(1).DeleteButton, nullptr);
  for (const char* name : {"DeleteButtonSub2", "JvSpeedButton3"}) {
    QToolButton* button = Find<QToolButton>(name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(724, 4, 19, 33));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Delete Job"));
  }
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  // The helper collects the texts in their stored order, so comparisons below check both content
  // and order.
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

TEST_F(MainWindowTest, ListsHoldTheirEntriesInOrder) {
  const TrackPage& p = window_->Page(2);
  EXPECT_EQ(Items(p.ComboBoxOutline), (QStringList{"1", "2", "3", "4"}));
  EXPECT_EQ(Items(p.ComboBoxFontstyle), (QStringList{"Normal", "Bold", "Italic", "Underline", "Bold+Italic",
                                                     "Bold+Under", "Bold+It+Und", "Italic+Under", "StrikeOut"}));
  EXPECT_EQ(Items(p.ComboBoxFontCharset),
            (QStringList{"ANSI", "ARABIC", "BALTIC", "CHINESEBIG5", "DEFAULT", "EASTEUROPE", "GB2312", "GREEK",
                         "HANGEUL", "HEBREW", "JOHAB", "MAC", "OEM", "RUSSIAN", "SHIFTJIS", "SYMBOL", "THAI",
                         "TURKISH"}));
  EXPECT_EQ(Items(p.ComboBoxFontSize), (QStringList{"10", "12", "14", "16", "18", "19", "20", "21", "22", "23", "24",
                                                    "25", "26", "28", "32", "36", "38", "40", "42", "44", "48"}));
  const QStringList languages = Items(p.ComboBoxLang);
  // There are 136 languages; index 29 is "en ENGLISH", which is the default every page starts at.
  ASSERT_EQ(languages.size(), 136);
  EXPECT_EQ(languages.first(), QStringLiteral("ab ABKHAZIAN"));
  EXPECT_EQ(languages[29], QStringLiteral("en ENGLISH"));
  EXPECT_EQ(languages.last(), QStringLiteral("zu ZULU"));
  // Some entries carry a tab and an upper-case code after the name; these three check that form is
  // kept.
  EXPECT_TRUE(languages.contains(QStringLiteral("aa AFAR\tAA")));
  EXPECT_TRUE(languages.contains(QStringLiteral("fj FIJI\tFJ")));
  EXPECT_TRUE(languages.contains(QStringLiteral("th THAI\tTH")));
  EXPECT_EQ(Items(window_->Page(1).ComboBoxLang), languages);
  EXPECT_EQ(Items(window_->Page(3).ComboBoxLang), languages);

  // Fifteen colours with swatch and name (no pure blue), then the custom entry.
  const QStringList colours = Items(p.JvColorButtonText);
  EXPECT_EQ(colours, (QStringList{"Black", "Maroon", "Green", "Olive green", "Navy blue", "Purple", "Teal", "Gray",
                                  "Silver", "Red", "Lime", "Yellow", "Fuchsia", "Aqua", "White", "Custom..."}));
  // The first 15 entries are the named colours and each has a swatch icon; index 15 is
  // "Custom...".
  for (int i = 0; i < 15; ++i) {
    EXPECT_NE(p.JvColorButtonText->itemData(i).value<QColor>(), QColor(0, 0, 255));
    EXPECT_FALSE(p.JvColorButtonText->itemIcon(i).isNull());
  }

  // "Arial" first, then every installed family.
  QStringList fonts{QStringLiteral("Arial")};
  // The font list is "Arial" followed by the families in the font database's own order, so Arial
  // can appear twice if it is installed.
  fonts << QFontDatabase::families();
  EXPECT_EQ(Items(p.ComboBoxFontName), fonts);
}

// Every setting is first moved away from its default. The defaults button is then pressed twice,
// because refilling the font list a second time must not duplicate entries.
TEST_F(MainWindowTest, DefaultsButtonTwiceKeepsOneArialAndForgetsPictures) {
  LoadPalVideo();
  LoadTrack(1, ShortSrt());
  ASSERT_TRUE(window_->TrackReady(1));
  TrackPage& p = window_->Page(1);
  p.ComboBoxFontSize->setCurrentIndex(0);
  p.ComboBoxLang->setCurrentIndex(3);
  p.offset->setValue(200);
  p.JvColorButtonText->SetColorValue(QColor(255, 0, 0));
  window_->LabelImageChangedPAL->setText(QStringLiteral("/nowhere/pal.bmp"));

  window_->BitBtnSetDefaultValues->click();
  window_->BitBtnSetDefaultValues->click();

  for (int track = 1; track <= 3; ++track) {
    const QStringList fonts = Items(window_->Page(track).ComboBoxFontName);
    EXPECT_EQ(fonts.first(), QStringLiteral("Arial"));
    EXPECT_EQ(fonts.size(), QFontDatabase::families().size() + 1);
    // The set drops repeats among the families after the first entry, so equal sizes mean no
    // family appears twice.
    EXPECT_EQ(QSet<QString>(fonts.begin() + 1, fonts.end()).size(), fonts.size() - 1) << "a font listed twice";
    EXPECT_FALSE(window_->TrackReady(track));
  }
  EXPECT_EQ(window_->ReadTrackStyle(1), render::TrackStyle());
  EXPECT_EQ(p.ComboBoxLang->currentIndex(), 29);
  // A count of 15 means only the standard colours are listed, with no custom entry added.
  EXPECT_EQ(p.JvColorButtonText->ColorCount(), 15);
  EXPECT_EQ(p.LabelOffset->text(), QStringLiteral("10"));
  EXPECT_TRUE(window_->LabelImageChangedPAL->text().isEmpty());
  // The film and the track's list stay loaded; only the style and the readiness went.
  EXPECT_EQ(window_->SourceFrameRate(), 25.0);
  EXPECT_EQ(p.ListBox->count(), 3);
  EXPECT_EQ(window_->CountTracks(), 1);
}

TEST_F(MainWindowTest, LoadingWithoutVideoAsksForOne) {
  const QString srt = ShortSrt();
  // Track 3 is loaded while no tracks are loaded yet, so the page switch itself may be refused.
  window_->PageControl->setCurrentIndex(2);
  LoadTrack(3, srt);
  EXPECT_EQ(dialogs_.messages, QStringList{QStringLiteral("Please load an avi file")});
  EXPECT_FALSE(window_->TrackReady(3));
  EXPECT_EQ(window_->Subtitle(3).Count(), 0) << "nothing may be read without a video";
  EXPECT_EQ(window_->Page(3).ListBox->count(), 0);
  // The chosen name stays, as in the dialog.
  EXPECT_EQ(window_->SubtitleFileName(3), srt);

  // With a video but no file chosen at all: the same message.
  dialogs_.messages.clear();
  LoadPalVideo();
  // No file answer is queued, so the dialog counts as cancelled and the same message appears.
  window_->ButtonSub1Click(1);
  EXPECT_EQ(dialogs_.messages, QStringList{QStringLiteral("Please load an avi file")});
}

TEST_F(MainWindowTest, TooLongLineEmptiesTheListAndLeavesTrackNotReady) {
  LoadPalVideo();
  // Eighty W's at the default 22 pt are far wider than the 720-pixel frame, so the second entry
  // fails the check.
  const QString wide(80, QLatin1Char('W'));
  const QString srt = test::WriteFile(
      Dir(), QStringLiteral("wide.srt"),
      test::SrtText({{QStringLiteral("Fine")}, {wide, QStringLiteral("second line")}, {QStringLiteral("never looked at")}}));
  LoadTrack(1, srt);
  ASSERT_EQ(dialogs_.messages.size(), 1);
  // The message puts each line of the failing entry after a \r and ends with \r. The third entry
  // is never reached, and the text is compared exactly as the window writes it.
  EXPECT_EQ(dialogs_.messages[0], QStringLiteral("The string \r") + wide + QStringLiteral("\rsecond line\r") +
                                      QStringLiteral("is too long. Please correct the srt and reload it. You can "
                                                     "just use a smaler font size."));
  EXPECT_EQ(window_->Page(1).ListBox->count(), 0);
  EXPECT_FALSE(window_->TrackReady(1));
  // The reader keeps all three entries even though the check stopped at the second.
  EXPECT_EQ(window_->Subtitle(1).Count(), 3) << "the list itself stays loaded";
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ferlin By Morvane"));

  // Not ready: the run refuses.
  window_->Button2Click();
  // Because the track is not ready, the run is refused with a request for a subtitle file.
  EXPECT_EQ(dialogs_.messages.last(), QStringLiteral("Please load an Srt/Sub/Txt file."));
}

TEST_F(MainWindowTest, LoadedTrackFillsListAndPreview) {
  LoadPalVideo();
  LoadTrack(1, ShortSrt());
  EXPECT_EQ(dialogs_.messages, QStringList{kFitsMessage});
  ASSERT_TRUE(window_->TrackReady(1));
  QListWidget* list = window_->Page(1).ListBox;
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("Good evening|and welcome"));
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("One line only"));
  EXPECT_EQ(list->currentRow(), 0);
  // 25 fps: the SRT's first entry starts at 1 s, frame 25.
  EXPECT_EQ(window_->Subtitle(1).GetLine(1).StartFrame, "25");

  // Clicking an entry draws it over the frame where the run will put it.
  list->setCurrentRow(2);
  const render::RenderResult& shown = window_->LastRender();
  const subtitles::SubtitleLine third = window_->Subtitle(1).GetLine(3);
  // The expected bitmap is rendered for a 576-line frame with the page's current style, the same
  // way the run will draw it.
  const render::RenderResult expected =
      render::RenderSubtitleBitmap(third.Line1, third.Line2, window_->ReadTrackStyle(1), 576, "", false, "");
  EXPECT_EQ(shown.W, expected.W);
  EXPECT_EQ(shown.H, expected.H);
  // The overlay sits at the preview's origin (24, 132) plus the bitmap's own left and top offsets,
  // and is as large as the bitmap.
  EXPECT_EQ(window_->preview2->geometry(), QRect(24 + expected.BitmapLeft, 132 + expected.BitmapTop, expected.W, expected.H));
  EXPECT_FALSE(window_->preview2->isHidden());
}

TEST_F(MainWindowTest, IdxOnPage2DisablesItsStyleUntilTheNextLoadClick) {
  LoadPalVideo();
  LoadTrack(1, ShortSrt());
  // The upper-case extension is still taken as an index file, and a single header line is enough
  // for it to load.
  const QString idx = test::WriteFile(Dir(), QStringLiteral("film.IDX"), "# VobSub index file, v7\n");
  window_->PageControl->setCurrentIndex(1);
  LoadTrack(2, idx);
  EXPECT_EQ(dialogs_.messages.last(), QStringLiteral("VobSub loaded successfully"));
  EXPECT_TRUE(window_->TrackReady(2));
  TrackPage& p = window_->Page(2);
  for (QWidget* w : std::initializer_list<QWidget*>{p.JvColorButtonText, p.JvColorButtonOutline, p.ComboBoxOutline,
                                                    p.ComboBoxFontName, p.ComboBoxFontstyle, p.ComboBoxFontCharset,
                                                    p.ComboBoxFontSize, p.offset, p.offset_or}) {
    // An IDX track carries its own pictures, so none of the drawing style controls apply to it.
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_TRUE(p.ComboBoxLang->isEnabled()) << "the language is still chosen for an IDX track";
  EXPECT_TRUE(window_->Page(1).ComboBoxFontName->isEnabled());

  // The next click on any load button enables them again, even when its dialog is cancelled.
  window_->ButtonSub1Click(1);
  EXPECT_TRUE(p.ComboBoxFontName->isEnabled());
  EXPECT_TRUE(p.offset_or->isEnabled());
  EXPECT_TRUE(window_->TrackReady(2));
  EXPECT_EQ(window_->SubtitleFileName(2), idx);
}

TEST_F(MainWindowTest, PageSwitchingFollowsLoadedTracks) {
  QTabWidget* pages = window_->PageControl;
  pages->setCurrentIndex(1);
  // A refused switch leaves the current page unchanged, still page 1.
  EXPECT_EQ(pages->currentIndex(), 0) << "no track loaded: page 1 only";
  pages->setCurrentIndex(2);
  EXPECT_EQ(pages->currentIndex(), 0);

  LoadPalVideo();
  LoadTrack(1, ShortSrt());
  // Page n+1 opens only once track n is loaded. With only track 1 loaded, page 3 stays shut while
  // page 2 opens.
  pages->setCurrentIndex(2);
  EXPECT_EQ(pages->currentIndex(), 0) << "page 3 opens once track 2 is loaded";
  pages->setCurrentIndex(1);
  EXPECT_EQ(pages->currentIndex(), 1);

  // A ready track's page shows its first entry, not the one selected in its list.
  window_->Page(1).ListBox->setCurrentRow(2);
  LoadTrack(2, ShortSrt(QStringLiteral("second.srt")));
  pages->setCurrentIndex(2);
  EXPECT_EQ(pages->currentIndex(), 2);
  pages->setCurrentIndex(0);
  const subtitles::SubtitleLine first = window_->Subtitle(1).GetLine(1);
  // Only widths are compared: the first and third entries differ in width, which is enough to tell
  // them apart.
  EXPECT_EQ(window_->LastRender().W,
            render::RenderSubtitleBitmap(first.Line1, first.Line2, window_->ReadTrackStyle(1), 576, "", false, "").W);
}

TEST_F(MainWindowTest, DeleteJobButtonsDropTrailingTracks) {
  LoadPalVideo();
  for (int track = 1; track <= 3; ++track) {
    window_->PageControl->setCurrentIndex(track - 1);
    LoadTrack(track, ShortSrt(QStringLiteral("t%1.srt").arg(track)));
  }
  ASSERT_EQ(window_->CountTracks(), 3);
  window_->PageControl->setCurrentIndex(2);
  // Deleting the last track removes it from the count and clears its list, and the window returns
  // to page 1.
  window_->Page(3).DeleteButton->click();
  EXPECT_EQ(window_->CountTracks(), 2);
  EXPECT_EQ(window_->Page(3).ListBox->count(), 0);
  EXPECT_EQ(window_->PageControl->currentIndex(), 0);

  LoadTrack(3, ShortSrt(QStringLiteral("t3.srt")));
  window_->PageControl->setCurrentIndex(1);
  // Deleting track 2 also drops track 3 behind it, so both lists are emptied and one track is
  // left.
  window_->Page(2).DeleteButton->click();
  EXPECT_EQ(window_->CountTracks(), 1);
  EXPECT_EQ(window_->Page(2).ListBox->count(), 0);
  EXPECT_EQ(window_->Page(3).ListBox->count(), 0);
  EXPECT_EQ(window_->PageControl->currentIndex(), 0);
  // Readiness and the lists themselves are left as they were.
  EXPECT_TRUE(window_->TrackReady(2));
  EXPECT_EQ(window_->Subtitle(2).Count(), 3);
}

TEST_F(MainWindowTest, SizeChangeOnReadyTrackRechecksAndKeepsItReady) {
  LoadPalVideo();
  LoadTrack(1, ShortSrt());
  ASSERT_TRUE(window_->TrackReady(1));
  dialogs_.messages.clear();

  // Outline width does not enter the measure, yet the whole check runs again.
  window_->Page(1).ComboBoxOutline->setCurrentIndex(3);
  window_->sizechange(1);
  EXPECT_EQ(dialogs_.messages, QStringList{kFitsMessage});

  dialogs_.messages.clear();
  QStringList captions;
  // The callback records the title at the moment each message shows, which reveals the caption
  // used during the check.
  dialogs_.onMessage = [&](const QString&) { captions << window_->windowTitle(); };
  // At 48 pt, the third entry's long line no longer fits 720 pixels.
  window_->Page(1).ComboBoxFontSize->setCurrentIndex(20);  // 48 points
  window_->sizechange(1);
  EXPECT_EQ(captions, QStringList{QStringLiteral("Ferlin By Morvane Checking Subtitle Length...")});
  // The preview was redrawn at the new size before the check.
  EXPECT_GT(window_->LastRender().H, 64);
  ASSERT_EQ(dialogs_.messages.size(), 1);
  // This check ends its message differently from the one made while loading a file.
  EXPECT_TRUE(dialogs_.messages[0].endsWith(QStringLiteral("is too long. Please use a smaler font size.")));
  EXPECT_TRUE(dialogs_.messages[0].contains(QStringLiteral("Subtitles at the bottom of the picture")));
  // A failed recheck leaves the track ready and its list full, unlike a failed load.
  EXPECT_TRUE(window_->TrackReady(1));
  EXPECT_EQ(window_->Page(1).ListBox->count(), 3);
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ferlin By Morvane"));

  // A track that is not ready ignores style changes.
  dialogs_.messages.clear();
  // Track 2 was never loaded, so sizechange returns without a check or a message.
  window_->sizechange(2);
  EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(MainWindowTest, PalVideoGivesPalFrameAndOverlayPlacement) {
  LoadPalVideo();
  EXPECT_EQ(window_->SourceFrameRate(), 25.0);
  EXPECT_EQ(window_->SourceAudioStreamCount(), 1);
  // A 25 fps film switches the preview to the 720x576 PAL size.
  EXPECT_EQ(window_->preview->size(), QSize(720, 576));
  EXPECT_EQ(window_->PreviewFrame().size(), QSize(720, 576));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ferlin By Morvane"));

  LoadTrack(1, ShortSrt());
  window_->Page(1).offset->setValue(20);
  EXPECT_EQ(window_->Page(1).LabelOffset->text(), QStringLiteral("20"));
  const QRect overlay = window_->preview2->geometry();
  // The preview's bottom edge is at 132 + 576 = 708. With offset 20, the gap is 20, or 19 when the
  // top edge is moved onto an even row.
  const int bottomGap = (132 + 576) - (overlay.y() + overlay.height());
  EXPECT_TRUE(bottomGap == 20 || bottomGap == 19) << bottomGap;
  EXPECT_EQ((overlay.y() - 132) % 2, 0) << "the top edge lies on an even row";

  const int tall = window_->LastRender().H;
  window_->Page(1).offset_or->setValue(-10);
  EXPECT_EQ(window_->Page(1).LabelOffset_or->text(), QStringLiteral("-10"));
  // Moving offset_or from -4 to -10 is a change of 6, and the two-line bitmap shrinks by exactly
  // those 6 pixels.
  EXPECT_EQ(window_->LastRender().H, tall - 6) << "a two-line entry closes up by the gap change";

  // 29.97 fps is NTSC.
  const QString ntsc = test::MakeVideo(QStringLiteral("30000/1001"));
  ASSERT_FALSE(ntsc.isEmpty());
  // LoadVideo is called directly, bypassing the file dialog.
  window_->LoadVideo(ntsc);
  EXPECT_EQ(window_->preview->size(), QSize(720, 480));
}

TEST_F(MainWindowTest, CustomColourComesFromTheColourDialog) {
  ColorBox* box = window_->Page(1).JvColorButtonText;
  // The last item is the "Custom..." entry, which opens the colour dialog.
  const int custom = box->count() - 1;
  dialogs_.colors.push_back(QColor(255, 128, 0));
  box->activated(custom);
  EXPECT_EQ(box->ColorValue(), QColor(255, 128, 0));
  // A colour outside the fifteen named ones adds a sixteenth entry.
  EXPECT_EQ(box->ColorCount(), 16);
  EXPECT_EQ(window_->ReadTrackStyle(1).TextColor, (render::Rgb{255, 128, 0}));

  // Cancelling keeps the colour; a second custom colour replaces the first entry.
  dialogs_.colors.push_back(std::nullopt);
  box->activated(box->count() - 1);
  EXPECT_EQ(box->ColorValue(), QColor(255, 128, 0));
  dialogs_.colors.push_back(QColor(60, 60, 60));
  box->activated(box->count() - 1);
  EXPECT_EQ(box->ColorValue(), QColor(60, 60, 60));
  // The second custom colour reuses the sixteenth entry rather than adding a seventeenth.
  EXPECT_EQ(box->ColorCount(), 16);
  // A standard colour picked in the dialog selects its own entry.
  dialogs_.colors.push_back(QColor(255, 255, 0));
  // Yellow is one of the named colours, so the box selects that entry instead of adding a custom
  // one.
  box->activated(box->count() - 1);
  EXPECT_EQ(box->currentText(), QStringLiteral("Yellow"));
}

TEST_F(MainWindowTest, SettingsAreWrittenAndReadBack) {
  TrackPage& p2 = window_->Page(2);
  window_->CheckBoxDeleteTemp->setChecked(true);
  window_->LabelImageChangedPAL->setText(QStringLiteral("/pictures/pal.bmp"));
  // The last font is chosen so that the read-back has to restore an index other than 0.
  p2.ComboBoxFontName->setCurrentIndex(p2.ComboBoxFontName->count() - 1);
  p2.ComboBoxFontSize->setCurrentIndex(3);
  p2.ComboBoxFontstyle->setCurrentIndex(6);
  p2.ComboBoxLang->setCurrentIndex(35);
  p2.ComboBoxOutline->setCurrentIndex(3);
  p2.offset->setValue(123);
  p2.offset_or->setValue(7);
  p2.JvColorButtonOutline->SetColorValue(QColor(12, 34, 56));
  p2.JvColorButtonText->SetColorValue(QColor(255, 255, 0));
  p2.ComboBoxFontCharset->setCurrentIndex(13);
  const render::TrackStyle style = window_->ReadTrackStyle(2);

  const QString ini = Dir().filePath(QStringLiteral("Ferlin_Settings.ini"));
  {
    QSettings settings(ini, QSettings::IniFormat);
    window_->SaveSettings(settings);
  }
  QSettings written(ini, QSettings::IniFormat);
  // True flags are written as the text "TRUE".
  EXPECT_EQ(written.value(QStringLiteral("Form1/CheckBoxDeleteTemp.Checked")).toString(), QStringLiteral("TRUE"));
  EXPECT_EQ(written.value(QStringLiteral("Form1/offset2.Position")).toInt(), 123);
  // Colours are written as upper-case hex: 12, 34, 56 become 0C, 22, 38.
  EXPECT_EQ(written.value(QStringLiteral("Form1/JvColorButtonOutline2.ColorValue")).toString(), QStringLiteral("#0C2238"));
  EXPECT_EQ(written.value(QStringLiteral("Form1/ComboBoxLang2.ItemIndex")).toInt(), 35);

  // A second window with its own dialogs shows the values come from the file, not from shared
  // state.
  FakeDialogs otherDialogs;
  TForm1 next(otherDialogs);
  {
    QSettings settings(ini, QSettings::IniFormat);
    next.LoadSettings(settings);
  }
  EXPECT_EQ(next.ReadTrackStyle(2), style);
  // Only page 2 was changed, so track 1 reads back as the default style.
  EXPECT_EQ(next.ReadTrackStyle(1), render::TrackStyle());
  EXPECT_EQ(next.Page(2).ComboBoxLang->currentIndex(), 35);
  EXPECT_EQ(next.Page(2).LabelOffset->text(), QStringLiteral("123"));
  EXPECT_TRUE(next.CheckBoxDeleteTemp->isChecked());
  EXPECT_EQ(next.LabelImageChangedPAL->text(), QStringLiteral("/pictures/pal.bmp"));
  EXPECT_FALSE(next.TrackReady(2)) << "readiness is never remembered";
  EXPECT_TRUE(otherDialogs.messages.isEmpty()) << "reading settings must not start any check";
}

TEST_F(MainWindowTest, SettingsFlagsAndBadValues) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Reading is not case-sensitive: both full words and single letters are accepted, and anything
  // unrecognised counts as false.
  const Case flags[] = {{"TRUE", true}, {"yes", true}, {"Y", true},   {"FALSE", false},
                        {"no", false},  {"n", false},  {"maybe", false}};
  for (const Case& c : flags) {
    SCOPED_TRACE(c.text);
    const QString ini = test::WriteFile(Dir(), QStringLiteral("flags.ini"),
                                        QByteArray("[Form1]\nCheckBoxDeleteTemp.Checked=") + c.text + "\n");
    FakeDialogs d;
    TForm1 w(d);
    QSettings settings(ini, QSettings::IniFormat);
    w.LoadSettings(settings);
    EXPECT_EQ(w.CheckBoxDeleteTemp->isChecked(), c.expected);
  }

  // Out-of-range positions and garbage leave the defaults; good keys beside them count.
  const QString ini = test::WriteFile(Dir(), QStringLiteral("bad.ini"),
                                      "[Form1]\nComboBoxFontSize1.ItemIndex=99\noffset1.Position=900\n"
                                      "offset_or1.Position=abc\nJvColorButtonText1.ColorValue=not a colour\n"
                                      "ComboBoxLang1.ItemIndex=-3\nComboBoxFontSize2.ItemIndex=0\n");
  FakeDialogs d;
  TForm1 w(d);
  QSettings settings(ini, QSettings::IniFormat);
  w.LoadSettings(settings);
  EXPECT_EQ(w.ReadTrackStyle(1), render::TrackStyle());
  EXPECT_EQ(w.Page(1).ComboBoxLang->currentIndex(), 29);
  EXPECT_EQ(w.ReadTrackStyle(2).FontSize, 10);

  // A file that is no INI file at all, or none at all, changes nothing.
  const QString junk = test::WriteFile(Dir(), QStringLiteral("junk.ini"), QByteArray("\x00\x01\xff[[[=\n", 8));
  for (const QString& path : {junk, Dir().filePath(QStringLiteral("missing.ini"))}) {
    FakeDialogs d2;
    TForm1 w2(d2);
    QSettings s2(path, QSettings::IniFormat);
    w2.LoadSettings(s2);
    EXPECT_EQ(w2.ReadTrackStyle(1), render::TrackStyle());
    EXPECT_FALSE(w2.CheckBoxDeleteTemp->isChecked());
  }
}

TEST_F(MainWindowTest, SettingsFileLivesInTheUserConfigUnlessBesideTheProgram) {
  // With no file beside the program, the path points into the user's configuration folder.
  const QString user = SettingsFilePath();
  EXPECT_TRUE(user.endsWith(QStringLiteral("/Ferlin_Settings.ini")));
  EXPECT_FALSE(user.startsWith(QCoreApplication::applicationDirPath() + QLatin1Char('/')));

  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Ferlin_Settings.ini"));
  // A leftover file would change the answer, so the test refuses to start on top of one.
  ASSERT_FALSE(QFile::exists(beside)) << "a settings file was left beside the test program";
  test::WriteFile(QDir(QCoreApplication::applicationDirPath()), QStringLiteral("Ferlin_Settings.ini"), "[Form1]\n");
  EXPECT_EQ(SettingsFilePath(), beside);
  // Removing the file brings back the user path, and keeps later tests unaffected.
  QFile::remove(beside);
  EXPECT_EQ(SettingsFilePath(), user);
}

TEST_F(MainWindowTest, CloseWritesTheSettingsFile) {
  const QString ini = Dir().filePath(QStringLiteral("closed.ini"));
  // Points the close handler at a file inside the test folder instead of the real settings file.
  window_->SetSettingsFile(ini);
  window_->Page(3).offset->setValue(77);
  window_->show();
  window_->close();
  QSettings settings(ini, QSettings::IniFormat);
  EXPECT_EQ(settings.value(QStringLiteral("Form1/offset3.Position")).toInt(), 77);
  // Closing also stores the window geometry alongside the controls.
  EXPECT_FALSE(settings.value(QStringLiteral("Form1/Window.Geometry")).toByteArray().isEmpty());
}

// Sends a drag-enter event and then a drop, like a real drag. A file refused at enter never gets
// the drop.
void Drop(QWidget* target, const QString& file) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

TEST_F(MainWindowTest, DroppedFilesAreLoaded) {
  const QString video = test::MakeVideo(QStringLiteral("25"));
  ASSERT_FALSE(video.isEmpty());
  // A dropped video goes through the same load as the button, setting the file name and the rate.
  Drop(window_.get(), video);
  EXPECT_EQ(window_->VideoFileName(), video);
  EXPECT_EQ(window_->SourceFrameRate(), 25.0);

  Drop(window_.get(), ShortSrt());
  EXPECT_TRUE(window_->TrackReady(1));
  EXPECT_EQ(window_->Page(1).ListBox->count(), 3);

  // Anything else is refused.
  const QString text = test::WriteFile(Dir(), QStringLiteral("notes.doc"), "x");
  Drop(window_.get(), text);
  EXPECT_EQ(window_->VideoFileName(), video);
  EXPECT_EQ(dialogs_.messages, QStringList{kFitsMessage});
}

TEST_F(MainWindowTest, FilmFramePreviewShowsTheFilm) {
  LoadPalVideo();
  const QImage still = window_->PreviewFrame();
  window_->CheckBoxFilmFrame->setChecked(true);
  const QImage film = window_->PreviewFrame();
  ASSERT_EQ(film.size(), QSize(720, 576));
  EXPECT_NE(film, still);
  // The test film's pictures are colourful bars: many distinct colours, unlike a blank frame.
  QSet<QRgb> colours;
  // Thirty samples along row 200, every 24 pixels, are enough to tell bars from a plain picture.
  for (int x = 0; x < 720; x += 24) colours.insert(film.pixel(x, 200));
  EXPECT_GT(colours.size(), 5);
  window_->CheckBoxFilmFrame->setChecked(false);
  // Unchecking the box brings back exactly the picture that was shown before.
  EXPECT_EQ(window_->PreviewFrame(), still);

  QString error;
  // A missing file gives a null image and fills in the error text.
  EXPECT_TRUE(DecodeFilmFrame(Dir().filePath(QStringLiteral("none.avi")), 1.0, QSize(720, 576), &error).isNull());
  EXPECT_FALSE(error.isEmpty());
}

// On a film frame, the selected entry is shown over the film's picture at its start time.
TEST_F(MainWindowTest, FilmFrameFollowsTheSelectedEntry) {
  LoadPalVideo();
  LoadTrack(1, ShortSrt());
  ASSERT_TRUE(window_->TrackReady(1));
  window_->CheckBoxFilmFrame->setChecked(true);
  QListWidget* list = window_->Page(1).ListBox;
  list->setCurrentRow(0);
  const QImage first = window_->PreviewFrame();
  list->setCurrentRow(2);
  const QImage third = window_->PreviewFrame();
  ASSERT_EQ(third.size(), QSize(720, 576));
  // Entry 1 starts at 1 s and entry 3 at 3 s, so the two film frames differ.
  EXPECT_NE(third, first);
  list->setCurrentRow(0);
  // Selecting the same entry again decodes the same frame, pixel for pixel.
  EXPECT_EQ(window_->PreviewFrame(), first);
}

TEST_F(MainWindowTest, ChangeImageUsesOwnPictures) {
  QImage own(720, 480, QImage::Format_RGB32);
  own.fill(QColor(10, 200, 30));
  const QString ntsc = Dir().filePath(QStringLiteral("ntsc.bmp"));
  ASSERT_TRUE(own.save(ntsc));
  const QString pal = Dir().filePath(QStringLiteral("pal.bmp"));
  QImage(720, 576, QImage::Format_RGB32).save(pal);

  // A PAL picture chosen, the NTSC dialog cancelled: only the PAL picture changes.
  dialogs_.files = {pal, QString()};
  window_->BitBtnChangeImageClick();
  EXPECT_EQ(dialogs_.fileTitles, (QStringList{"Load 720x576 PAL image", "Load 720x480 NTSC image"}));
  EXPECT_EQ(window_->LabelImageChangedPAL->text(), pal);
  EXPECT_TRUE(window_->LabelImageChangedNTSC->text().isEmpty());

  // This time the PAL dialog is cancelled and the NTSC picture is chosen.
  dialogs_.files = {QString(), ntsc};
  window_->BitBtnChangeImageClick();
  EXPECT_EQ(window_->LabelImageChangedNTSC->text(), ntsc);
  // With no video, the preview is NTSC, so it shows the chosen green picture.
  EXPECT_EQ(window_->PreviewFrame().pixel(100, 100), own.pixel(100, 100));

  // A remembered picture that is gone falls back to the built-in one silently.
  QFile::remove(ntsc);
  // The remembered path is still set but the file is gone; reloading shows no message.
  window_->LoadPreviewBackground();
  EXPECT_NE(window_->PreviewFrame().pixel(100, 100), own.pixel(100, 100));
  EXPECT_TRUE(dialogs_.messages.isEmpty());

  // One that exists but is no picture is reported.
  test::WriteFile(Dir(), QStringLiteral("ntsc.bmp"), "not a picture");
  window_->LoadPreviewBackground();
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages[0].startsWith(ntsc));
  // Once: every activation reloads the frame, and a box per activation would never end.
  window_->LoadPreviewBackground();
  EXPECT_EQ(dialogs_.messages.size(), 1);
}

// A whole run from the window: the real converter and muxer, carried inside the program.
class MainWindowRunTest : public MainWindowTest {
 protected:
  // The 6 s film is copied into the test folder, so the run writes ferlin.divx beside it, and work
  // files go to a folder of their own.
  void PrepareRun() {
    const QString video = test::MakeVideo(QStringLiteral("25"), 1, 6.0);
    ASSERT_FALSE(video.isEmpty());
    source_ = Dir().filePath(QStringLiteral("film.avi"));
    ASSERT_TRUE(QFile::copy(video, source_));
    window_->SetWorkRoot(Dir().filePath(QStringLiteral("work")));
    dialogs_.files.push_back(source_);
    window_->ButtonLoadAviClick();
    LoadTrack(1, ShortSrt());
    ASSERT_TRUE(window_->TrackReady(1));
    // Messages from loading are cleared so the run's own messages can be checked alone.
    dialogs_.messages.clear();
  }
  QString source_;
};

TEST_F(MainWindowRunTest, WholeRunProducesFerlinDivx) {
  PrepareRun();
  // Index 35 is the language the produced stream is later checked for.
  window_->Page(1).ComboBoxLang->setCurrentIndex(35);  // fr FRENCH
  bool disabledDuringRun = false;
  // A zero-delay timer fires only once the run hands control back to the event loop. It therefore
  // samples the controls while the run is still going.
  QTimer::singleShot(0, window_.get(), [&] {
    disabledDuringRun = !window_->ButtonLoadAvi->isEnabled() && !window_->PageControl->isEnabled() &&
                        window_->Button2->text() == QStringLiteral("Cancel") && window_->Running();
  });
  // Button2Click returns only after the run has ended, so every check below sees the final state.
  window_->Button2Click();
  EXPECT_TRUE(disabledDuringRun);
  const QString output = Dir().filePath(QStringLiteral("ferlin.divx"));
  ASSERT_TRUE(QFile::exists(output)) << dialogs_.messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(window_->LastJob().Status, job::JobStatus::DoneOk);
  ASSERT_FALSE(dialogs_.messages.isEmpty());
  EXPECT_TRUE(dialogs_.messages.last().startsWith(QStringLiteral("All Done !\rAvi Generated : ") + output))
      << dialogs_.messages.last().toStdString();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ferlin By Morvane"));
  EXPECT_TRUE(window_->ButtonLoadAvi->isEnabled());
  EXPECT_EQ(window_->Button2->text(), QStringLiteral("Generate Subbed Avi"));

  // The outside judge: video, audio and one XSUB subtitle stream in French.
  int status = 0;
  // ffprobe prints one comma-separated line per stream with its codec name and type.
  const QByteArray streams = test::RunProgram(
      QStringLiteral("ffprobe"),
      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
       QStringLiteral("stream=codec_type,codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), output},
      &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(streams.contains("video")) << streams.toStdString();
  EXPECT_TRUE(streams.contains("audio")) << streams.toStdString();
  EXPECT_TRUE(streams.contains("xsub,subtitle")) << streams.toStdString();
}

TEST_F(MainWindowRunTest, CancelStopsTheRunAndRestoresControls) {
  PrepareRun();
  // Cancel is pressed as soon as the run first lets the window handle its events.
  QTimer::singleShot(0, window_.get(), [&] { window_->Button2->click(); });
  // The same call that started the run returns after the cancel has taken effect.
  window_->Button2Click();
  EXPECT_EQ(window_->LastJob().Status, job::JobStatus::Cancelled);
  // A cancelled run leaves no output file behind.
  EXPECT_FALSE(QFile::exists(Dir().filePath(QStringLiteral("ferlin.divx"))));
  EXPECT_FALSE(window_->Running());
  EXPECT_TRUE(window_->ButtonLoadAvi->isEnabled());
  EXPECT_TRUE(window_->Button2->isEnabled());
  EXPECT_EQ(window_->Button2->text(), QStringLiteral("Generate Subbed Avi"));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ferlin By Morvane"));

  // The window is ready for the next run at once.
  dialogs_.messages.clear();
  // With no delayed cancel queued this time, the second run goes to the end.
  window_->Button2Click();
  EXPECT_EQ(window_->LastJob().Status, job::JobStatus::DoneOk);
}

}  // namespace
}  // namespace ferlin::app

namespace ferlin::app {
namespace {

TEST_F(MainWindowRunTest, ClosingDuringRunCancelsItThenCloses) {
  PrepareRun();
  const QString ini = Dir().filePath(QStringLiteral("at_close.ini"));
  window_->SetSettingsFile(ini);
  window_->show();
  bool closedAtOnce = true;
  // close is called while the run is still active and returns false, because the window cannot
  // close yet.
  QTimer::singleShot(0, window_.get(), [&] { closedAtOnce = window_->close(); });
  window_->Button2Click();
  EXPECT_FALSE(closedAtOnce) << "the window waits for the run to unwind";
  EXPECT_EQ(window_->LastJob().Status, job::JobStatus::Cancelled);
  // The window hides once the run has been cancelled, and the settings file is written at that
  // point.
  EXPECT_FALSE(window_->isVisible()) << "and closes once it has";
  EXPECT_TRUE(QFile::exists(ini));
}

}  // namespace
}  // namespace ferlin::app

namespace ferlin::app {
namespace {

TEST_F(MainWindowTest, ListShowsEntriesInTheTracksCharacterSet) {
  LoadPalVideo();
  // "Привет" in Windows-1251, which is not valid UTF-8.
  const QByteArray cyrillic("\xcf\xf0\xe8\xe2\xe5\xf2");
  const QString srt = test::WriteFile(Dir(), QStringLiteral("ru.srt"),
                                      "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + cyrillic + "\r\n\r\n");
  LoadTrack(1, srt);
  ASSERT_EQ(window_->Page(1).ListBox->count(), 1);
  QComboBox* charset = window_->Page(1).ComboBoxFontCharset;
  // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's choice
  // would.
  charset->setCurrentIndex(charset->findText(QStringLiteral("RUSSIAN")));
  charset->activated(charset->currentIndex());
  EXPECT_EQ(window_->Page(1).ListBox->item(0)->text(), QString::fromUtf8("Привет"));
  // The RUSSIAN entry gives charset number 204 in the track's style.
  EXPECT_EQ(window_->ReadTrackStyle(1).Charset, 204);
}

TEST_F(MainWindowTest, UnreadableSubtitleFilesAreReported) {
  LoadPalVideo();
  // Not a subtitle file at all: the reader's own message, nothing listed, not ready.
  LoadTrack(1, test::WriteFile(Dir(), QStringLiteral("notes.srt"), "hello\r\nworld\r\n"));
  // Text with no SRT structure is refused by the reader with this one message.
  EXPECT_EQ(dialogs_.messages, QStringList{QStringLiteral("Unsupported Subtitle Format !")});
  EXPECT_FALSE(window_->TrackReady(1));
  EXPECT_EQ(window_->Page(1).ListBox->count(), 0);

  // A time that is no number stops the load with the reader's error.
  dialogs_.messages.clear();
  // The "0a" in the hours field cannot be read as a number, so the reader reports an error and
  // stops.
  LoadTrack(1, test::WriteFile(Dir(), QStringLiteral("bad.srt"),
                               "1\r\n0a:00:01,000 --> 00:00:02,000\r\nText\r\n\r\n"));
  ASSERT_EQ(dialogs_.messages.size(), 1);
  EXPECT_TRUE(dialogs_.messages[0].contains(QStringLiteral("is not a valid integer value")))
      << dialogs_.messages[0].toStdString();
  EXPECT_FALSE(window_->TrackReady(1));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ferlin By Morvane"));
}

}  // namespace
}  // namespace ferlin::app
