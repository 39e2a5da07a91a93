/*
 * Tests the guard that decides whether subtitle text fits on screen, through a FakeTrack that
 * stands in for the window and logs each visible effect as a string in call order. CheckLineFits
 * measures up to two lines in a style and reports a failure through the track. CheckTrackStyle
 * walks a TSubtitle entry by entry, reading the style afresh each time, and marks the track ready
 * only when every entry fits. sizechange does something only on a ready track: it redraws the
 * selected entry's preview and then reruns the whole check between two caption changes. The tests
 * pin the exact event order, the 700-pixel limit, and how readiness and the list box react to a
 * failure.
 */
#include "render/line_fit_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ferlin::render;
using ferlin::subtitles::TSubtitle;

namespace {

// A track as the window would show it, recording every call in order.
struct FakeTrack : TrackView {
  // Returned by value on every ReadTrackStyle call, so a test can change it to alter what is
  // measured.
  TrackStyle style;
  // TrackReady reads this flag and SetTrackReady only ever sets it. A test can therefore tell
  // whether the code under test ever clears readiness.
  bool ready = false;
  bool listBoxCleared = false;
  int selected = 1;
  // Counts ReadTrackStyle calls, which is how the tests tell how many entries were measured.
  int styleReads = 0;
  std::vector<std::string> events;  // messages, captions and previews in order

  TrackStyle ReadTrackStyle() override {
    ++styleReads;
    return style;
  }
  bool TrackReady() const override { return ready; }
  void SetTrackReady() override { ready = true; }
  void ClearListBox() override {
    listBoxCleared = true;
    events.push_back("clear");
  }
  int SelectedEntry() const override { return selected; }
  // Fixed at kPalFrameHeight so that a preview rendered in a test matches the one sizechange
  // draws.
  int FrameHeight() const override { return kPalFrameHeight; }
  void ShowMessage(const QString& text) override { events.push_back("message:" + text.toStdString()); }
  void SetCaption(const QString& text) override { events.push_back("caption:" + text.toStdString()); }
  // Only the bitmap's size is logged, which is enough to compare against a RenderSubtitleBitmap
  // call made in the test.
  void ShowPreview(const RenderResult& result) override {
    events.push_back("preview:" + std::to_string(result.W) + "x" + std::to_string(result.H));
  }
};

// A text that measures exactly `width` pixels in `style`, found among runs of three
// characters of different advance widths.
std::optional<std::string> TextOfWidth(int width, const TrackStyle& style) {
  // Tries each count of 'W', then of 'e', then of 'i'. The innermost loop stops at the first
  // overshoot, since more narrow characters only add width. If no combination measures exactly the
  // wanted width, the result is nullopt.
  for (int wide = 0; wide < 40; ++wide)
    for (int mid = 0; mid < 12; ++mid)
      for (int narrow = 0; narrow < 12; ++narrow) {
        const std::string text = std::string(wide, 'W') + std::string(mid, 'e') + std::string(narrow, 'i');
        const int measured = MeasureText(text, style).Width;
        if (measured == width) return text;
        if (measured > width) break;
      }
  return std::nullopt;
}

// Closing text of the failure message when the track is not yet ready; the ready track gets the
// shorter text below. Both are compared verbatim.
const std::string kTooLongNotReady = "is too long. Please correct the srt and reload it. You can just use a smaler font size.";
const std::string kTooLongReady = "is too long. Please use a smaler font size.";

// 699 px passes and 700 px fails, on either line. A pass leaves no event. A failure on a track
// that is not ready first clears the list box, then shows the lines separated by carriage returns;
// an empty second line still gets its own separator.
TEST(CheckLineFits, LimitIsBelow700Pixels) {
  FakeTrack track;
  const auto w699 = TextOfWidth(699, track.style);
  const auto w700 = TextOfWidth(700, track.style);
  ASSERT_TRUE(w699 && w700) << "no text of the wanted width found";
  EXPECT_TRUE(CheckLineFits(*w699, "", track.style, track));
  EXPECT_TRUE(CheckLineFits("short", *w699, track.style, track));
  EXPECT_TRUE(track.events.empty());
  EXPECT_FALSE(CheckLineFits(*w700, "", track.style, track));
  EXPECT_EQ(track.events, (std::vector<std::string>{
                              "clear", "message:The string \r" + *w700 + "\r\r" + kTooLongNotReady}));
}

TEST(CheckLineFits, WideSecondLineFailsAndBothLinesAreShown) {
  FakeTrack track;
  const std::string wide(60, 'W');
  EXPECT_FALSE(CheckLineFits("fits", wide, track.style, track));
  EXPECT_EQ(track.events,
            (std::vector<std::string>{"clear", "message:The string \rfits\r" + wide + "\r" + kTooLongNotReady}));
}

// On a ready track, a failure shows the message without clearing the list box, uses the shorter
// closing text, and leaves readiness set.
TEST(CheckLineFits, ReadyTrackKeepsItsListBox) {
  FakeTrack track;
  track.ready = true;
  const std::string wide(60, 'W');
  EXPECT_FALSE(CheckLineFits(wide, "two", track.style, track));
  EXPECT_EQ(track.events, (std::vector<std::string>{"message:The string \r" + wide + "\rtwo\r" + kTooLongReady}));
  EXPECT_TRUE(track.ready);
}

// Outline width and bottom margin play no part in the width check, so a text that measures 699 px
// in the default style still passes. Raising FontSize from the default 22 to 24 pushes the same
// text past the limit.
TEST(CheckLineFits, OnlyTheFontCounts) {
  FakeTrack track;
  track.style.OutlineWidth = 4;
  track.style.BottomMargin = 500;
  const auto w699 = TextOfWidth(699, TrackStyle{});
  ASSERT_TRUE(w699);
  EXPECT_TRUE(CheckLineFits(*w699, "", track.style, track));
  track.style.FontSize = 24;
  EXPECT_FALSE(CheckLineFits(*w699, "", track.style, track));
}

// TooLongMessage decodes the raw line bytes with the charset code it is given, here 204, which
// track_style_test ties to RUSSIAN. The final true selects the ready wording.
TEST(CheckLineFits, MessageShowsTheLinesInTheTrackCharset) {
  EXPECT_EQ(TooLongMessage("\xCF\xF0\xE8", "", 204, true).toStdString(),
            "The string \rПри\r\r" + kTooLongReady);
}

// Entries are numbered from 1, with start i and end i+1. Entry wideEntry gets 60 W's and a second
// line, and the others get short text; passing 0 makes every entry fit.
TSubtitle TrackWith(int entries, int wideEntry) {
  TSubtitle list;
  for (int i = 1; i <= entries; ++i)
    list.AddLine(std::to_string(i), std::to_string(i + 1), i == wideEntry ? std::string(60, 'W') : "Entry " + std::to_string(i),
                 i == wideEntry ? "second" : "", "");
  return list;
}

TEST(CheckTrackStyle, AllFitMarksTheTrackReady) {
  FakeTrack track;
  EXPECT_TRUE(CheckTrackStyle(TrackWith(5, 0), track));
  EXPECT_TRUE(track.ready);
  EXPECT_EQ(track.styleReads, 5) << "the style is read afresh for every entry";
  EXPECT_EQ(track.events, std::vector<std::string>{"message:Subtitle Style Modified/Loaded Successfully"});
}

// With the wide entry tenth of twenty, the check stops there: ten style reads, no readiness, and
// one clear followed by one message.
TEST(CheckTrackStyle, StopsAtTheFirstWideEntry) {
  FakeTrack track;
  EXPECT_FALSE(CheckTrackStyle(TrackWith(20, 10), track));
  EXPECT_EQ(track.styleReads, 10) << "entries 11 onward are not measured";
  EXPECT_FALSE(track.ready);
  EXPECT_TRUE(track.listBoxCleared);
  EXPECT_EQ(track.events, (std::vector<std::string>{
                              "clear", "message:The string \r" + std::string(60, 'W') + "\rsecond\r" + kTooLongNotReady}));
}

// A failure on a track that is already ready neither clears readiness nor touches the list box.
TEST(CheckTrackStyle, FailureNeverClearsReadiness) {
  FakeTrack track;
  track.ready = true;
  EXPECT_FALSE(CheckTrackStyle(TrackWith(3, 2), track));
  EXPECT_TRUE(track.ready);
  EXPECT_FALSE(track.listBoxCleared);
}

// An empty list returns false without changing readiness or showing anything, whether or not the
// track was ready.
TEST(CheckTrackStyle, EmptyListChecksNothing) {
  for (bool ready : {false, true}) {
    FakeTrack track;
    track.ready = ready;
    EXPECT_FALSE(CheckTrackStyle(TSubtitle{}, track));
    EXPECT_EQ(track.ready, ready);
    EXPECT_TRUE(track.events.empty());
  }
}

// On a track that is not ready, sizechange returns before reading the style or drawing, so even a
// changed font name leaves no event.
TEST(SizeChange, NotReadyTrackDoesNothing) {
  FakeTrack track;
  track.style.FontName = "Liberation Serif";
  sizechange(TrackWith(3, 0), track);
  EXPECT_TRUE(track.events.empty());
  EXPECT_EQ(track.styleReads, 0);
}

// Expected order on a ready track: a preview of the selected entry (2 here, "Entry 2" with an
// empty second line), then the checking caption, the success message from CheckTrackStyle, and
// finally the plain caption restored.
TEST(SizeChange, ReadyTrackRedrawsAndRechecks) {
  FakeTrack track;
  track.ready = true;
  track.selected = 2;
  const TSubtitle list = TrackWith(3, 0);
  sizechange(list, track);
  const RenderResult preview = RenderSubtitleBitmap("Entry 2", "", track.style, kPalFrameHeight, "", false, "");
  EXPECT_EQ(track.events, (std::vector<std::string>{
                              "preview:" + std::to_string(preview.W) + "x" + std::to_string(preview.H),
                              "caption:Ferlin By Morvane Checking Subtitle Length...",
                              "message:Subtitle Style Modified/Loaded Successfully",
                              "caption:Ferlin By Morvane"}));
}

// A size-48 font makes 30 W's too wide. The message uses the ready wording, the track stays ready,
// the list box is untouched, and the plain caption is still restored afterwards.
TEST(SizeChange, TooLargeFontKeepsTheTrackReady) {
  FakeTrack track;
  track.ready = true;
  track.style.FontSize = 48;
  TSubtitle list;
  list.AddLine("1", "2", std::string(30, 'W'), "", "");
  sizechange(list, track);
  ASSERT_EQ(track.events.size(), 4u);
  EXPECT_EQ(track.events[1], "caption:Ferlin By Morvane Checking Subtitle Length...");
  EXPECT_NE(track.events[2].find(kTooLongReady), std::string::npos);
  EXPECT_EQ(track.events[3], "caption:Ferlin By Morvane");
  EXPECT_TRUE(track.ready);
  EXPECT_FALSE(track.listBoxCleared);
}

// Indexes 0, -1 and 4 lie outside a three-entry list, so no preview is drawn and the caption comes
// first. An empty list goes straight from one caption to the other, because CheckTrackStyle shows
// nothing for it.
TEST(SizeChange, NoPreviewForAnEntryThatDoesNotExist) {
  for (int selected : {0, -1, 4}) {
    FakeTrack track;
    track.ready = true;
    track.selected = selected;
    sizechange(TrackWith(3, 0), track);
    ASSERT_FALSE(track.events.empty());
    EXPECT_EQ(track.events.front(), "caption:Ferlin By Morvane Checking Subtitle Length...") << selected;
  }
  FakeTrack emptyTrack;
  emptyTrack.ready = true;
  sizechange(TSubtitle{}, emptyTrack);
  EXPECT_EQ(emptyTrack.events, (std::vector<std::string>{"caption:Ferlin By Morvane Checking Subtitle Length...",
                                                         "caption:Ferlin By Morvane"}));
}

}  // namespace
