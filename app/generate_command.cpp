/*
 * Implements the generate command, which runs without the window. It parses the options,
 * optionally seeds styles, languages, the delete flag and the work folder from the window's
 * settings file, and then lets per-track options override them. Generate checks the video, loads
 * and style-checks each leading subtitle track the way the window does, fills a JobInputs and runs
 * the generation job. ConsoleReporter, ConsoleTrackView and StderrSink stand in for the window's
 * reporting, style view and message sink, writing to stdout and stderr. RunGenerateCommand
 * prepares an offscreen GUI application, which rendering needs, before any of this runs.
 */
#include "app/generate_command.h"

#include "job/generation_job.h"
#include "job/languages.h"
#include "job/source_analysis.h"
#include "job/work_folder.h"
#include "render/line_fit_check.h"
#include "render/track_style.h"
#include "subtitles/subtitle.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSettings>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace ferlin::app {
namespace {

// Usage mistakes exit with 2 before any work starts; a run that starts and then fails exits with
// 1.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Printed unchanged for --help. The names and ranges it lists are the ones ApplyTrackOptions
// accepts.
const char kHelp[] = R"(Usage: ferlin generate --avi FILE --sub1 FILE [options]

Adds up to three DivX subtitle tracks to an AVI video without opening the window.
The result is "ferlin.divx" in the video's folder. Progress goes to standard output,
the window's messages to standard error; the exit status is 0 only when the file
was made.

Input:
  --avi FILE               the source video
  --subN FILE              the subtitle file of track N (1 to 3): SubRip .srt,
                           MicroDVD .txt or .sub, or a VobSub .idx (handed to the
                           muxer as it is). Only leading tracks count: --sub3
                           without --sub2 is left out.
  --langN CODE             the track's two-letter language code (default: en)

Style of track N, as on the window's track page (defaults in brackets):
  --fontN NAME             font name [Arial]
  --sizeN POINTS           font size: 10 12 14 16 18 19 20 21 22 23 24 25 26 28 32
                           36 38 40 42 44 48 [22]
  --styleN NAME            Normal Bold Italic Underline Bold+Italic Bold+Under
                           Bold+It+Und Italic+Under StrikeOut [Normal]
  --charsetN NAME          ANSI ARABIC BALTIC CHINESEBIG5 DEFAULT EASTEUROPE GB2312
                           GREEK HANGEUL HEBREW JOHAB MAC OEM RUSSIAN SHIFTJIS SYMBOL
                           THAI TURKISH [DEFAULT]
  --text-colorN COLOUR     text colour [White]
  --outline-colorN COLOUR  outline colour [Black]
  --outline-widthN W       outline width in pixels, 1 to 4 [2]
  --marginN PIXELS         bottom margin: pixels between the subtitle and the
                           bottom of the picture, 0 to 500 [10]
  --gapN PIXELS            added to the space between the two lines, -14 to 10 [-4]
  A COLOUR is one of Black Maroon Green Olive Navy Purple Teal Gray Silver Red
  Lime Yellow Fuchsia Aqua White, or #RRGGBB.

Run:
  --delete-temp            delete the work folders after the run
  --work-root DIR          the folder for the work files
                           [the per-user cache folder + /tmp99]
  --settings FILE          take styles, languages, "Delete Temp Files" and the work
                           folder from the window's settings file
                           (~/.config/ferlin/Ferlin_Settings.ini); options given
                           here win
  -h, --help               show this text

Example:
  ferlin generate --avi film.avi --sub1 film.en.srt --sub2 film.fr.srt --lang2 fr \
      --size2 20 --text-color2 Yellow
)";

// Each carriage return becomes a line feed, since the program's texts break lines with \r, and a
// newline ends the message.
void PrintError(const QString& text) {
  QString shown = text;
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  std::fprintf(stderr, "%s\n", qPrintable(shown));
}

// One track as the command line and the settings file describe it.
struct TrackOptions {
  QString SubtitlePath;
  // Copied by data and size, the same way every language entry in this file is turned into text.
  QString Language = QString::fromUtf8(job::kLanguages[job::kDefaultLanguageIndex].data(),
                                       static_cast<qsizetype>(job::kLanguages[job::kDefaultLanguageIndex].size()));
  render::TrackStyle Style;
};

// The terminal side of a run: stages and progress on stdout, messages on stderr.
class ConsoleReporter final : public job::JobReporter {
 public:
  // Kind and caption are dropped; every message of the job goes to stderr.
  void ShowMessage(const QString& text, job::MessageKind, const QString&) override { PrintError(text); }
  void SetCaption(const QString&) override {}
  // Finishes any half-written progress line before printing the stage. It also resets lastShown_,
  // so the first progress value of the new stage is always printed.
  void StageStarted(const QString& description) override {
    EndProgressLine();
    std::printf("%s\n", qPrintable(description));
    std::fflush(stdout);
    lastShown_ = -1;
  }
  void SetProgressRange(int minimum, int maximum) override {
    minimum_ = minimum;
    maximum_ = maximum;
  }
  void SetProgress(int value) override {
    // An empty or inverted range shows nothing, which also avoids a division by zero.
    if (maximum_ <= minimum_) return;
    // 64-bit arithmetic keeps the product with 100 from overflowing. For a range of 0 to 200, a
    // value of 50 gives 25.
    const int percent = static_cast<int>(100LL * (value - minimum_) / (maximum_ - minimum_));
    // On a terminal the line is rewritten in place after a carriage return, and repeats of the
    // same value are skipped. open_ records that the cursor sits at the end of that line.
    if (tty_) {
      if (value == lastShown_) return;
      std::printf("\r  %d/%d (%d%%)", value - minimum_, maximum_ - minimum_, percent);
      open_ = true;
    } else {
      // Into a file or a pipe: a line each time another tenth is reached.
      if (percent / 10 == lastShown_) return;
      std::printf("  %d%%\n", percent);
      // In this mode lastShown_ holds the tenth, not the value. All percentages from 20 to 29
      // therefore print once, showing whichever one first reached that tenth.
      lastShown_ = percent / 10;
    }
    if (tty_) lastShown_ = value;
    std::fflush(stdout);
  }
  void EndProgressLine() {
    if (open_) std::printf("\n");
    open_ = false;
  }

 private:
  // Decided once, when the reporter is made, from whether standard output is a terminal.
  bool tty_ = ::isatty(STDOUT_FILENO) != 0;
  bool open_ = false;
  int minimum_ = 0;
  int maximum_ = 0;
  int lastShown_ = -1;
};

// The style check's view of a track in the terminal: fixed style, messages on stderr.
class ConsoleTrackView final : public render::TrackView {
 public:
  // Feeds the style check a fixed style and frame height. The check marks the track ready through
  // SetTrackReady, and Generate reads that flag afterwards.
  ConsoleTrackView(const render::TrackStyle& style, int frameHeight) : style_(style), frameHeight_(frameHeight) {}
  render::TrackStyle ReadTrackStyle() override { return style_; }
  bool TrackReady() const override { return ready_; }
  void SetTrackReady() override { ready_ = true; }
  // The list, selection, caption and preview belong to the window; here they do nothing, and
  // SelectedEntry reports entry 0.
  void ClearListBox() override {}
  int SelectedEntry() const override { return 0; }
  int FrameHeight() const override { return frameHeight_; }
  void ShowMessage(const QString& text) override { PrintError(text); }
  void SetCaption(const QString&) override {}
  void ShowPreview(const render::RenderResult&) override {}

 private:
  render::TrackStyle style_;
  int frameHeight_;
  bool ready_ = false;
};

// Sends the subtitle loader's messages to stderr.
class StderrSink final : public subtitles::MessageSink {
 public:
  void ShowMessage(const std::string& text) override { PrintError(QString::fromStdString(text)); }
};

// Looks up a stored ItemIndex. A value that is not an integer or lies outside the table gives
// nothing, e.g. index 3 of a three-entry table. The template works for std::array and QStringList
// alike through value_type.
template <typename Table>
auto TableEntry(const Table& table, const QVariant& index) -> std::optional<typename Table::value_type> {
  bool ok = false;
  const int i = index.toInt(&ok);
  if (!ok || i < 0 || i >= static_cast<int>(table.size())) return std::nullopt;
  return table[static_cast<std::size_t>(i)];
}

// Accepts the same words as ReadFlag but returns nothing for any other text, so the caller keeps
// its current value.
std::optional<bool> FlagFromText(const QString& text) {
  const QString t = text.trimmed().toUpper();
  if (t == QLatin1String("TRUE") || t == QLatin1String("YES") || t == QLatin1String("Y")) return true;
  if (t == QLatin1String("FALSE") || t == QLatin1String("NO") || t == QLatin1String("N")) return false;
  return std::nullopt;
}

// Applies what the window stored in its settings file; a missing or unusable value keeps
// what was there.
void ApplySettings(QSettings& settings, std::array<TrackOptions, 3>& tracks, bool& deleteTemp, QString& workRoot) {
  // WorkRoot is read at the top level of the file, before the Form1 group is entered. An empty
  // value keeps the default.
  const QString storedRoot = settings.value(QStringLiteral("WorkRoot")).toString();
  if (!storedRoot.isEmpty()) workRoot = storedRoot;
  settings.beginGroup(QStringLiteral("Form1"));
  // Builds keys such as "ComboBoxFontSize2.ItemIndex" inside Form1, one for each control of track
  // n.
  auto value = [&](const char* component, int n, const char* property) {
    return settings.value(QStringLiteral("%1%2.%3").arg(QLatin1String(component)).arg(n).arg(QLatin1String(property)));
  };
  // Index 0 is Arial, and any index i above that is installed family i-1. A stored font index is
  // resolved against this list.
  QStringList fonts{QStringLiteral("Arial")};
  fonts += QFontDatabase::families();
  for (int n = 1; n <= 3; ++n) {
    TrackOptions& track = tracks[static_cast<std::size_t>(n - 1)];
    render::TrackStyle& style = track.Style;
    if (auto font = TableEntry(fonts, value("ComboBoxFontName", n, "ItemIndex"))) style.FontName = font->toStdString();
    if (auto size = TableEntry(render::kFontSizes, value("ComboBoxFontSize", n, "ItemIndex"))) style.FontSize = *size;
    if (auto s = TableEntry(render::kFontStyles, value("ComboBoxFontstyle", n, "ItemIndex"))) style.FontStyle = s->Style;
    if (auto lang = TableEntry(job::kLanguages, value("ComboBoxLang", n, "ItemIndex"))) {
      track.Language = QString::fromUtf8(lang->data(), static_cast<qsizetype>(lang->size()));
    }
    if (auto w = TableEntry(render::kOutlineWidths, value("ComboBoxOutline", n, "ItemIndex"))) style.OutlineWidth = *w;
    if (auto c = TableEntry(render::kCharsets, value("ComboBoxFontCharset", n, "ItemIndex"))) style.Charset = c->Code;
    // Gap and margin are stored as positions and range-checked like the command-line options;
    // values outside the range keep the defaults.
    bool ok = false;
    const int gap = value("offset_or", n, "Position").toInt(&ok);
    if (ok && gap >= render::kLineGapMin && gap <= render::kLineGapMax) style.LineGap = gap;
    const int margin = value("offset", n, "Position").toInt(&ok);
    if (ok && margin >= render::kBottomMarginMin && margin <= render::kBottomMarginMax) style.BottomMargin = margin;
    // Colours are parsed by the same text rules as --text-colorN, and unreadable text keeps the
    // current colour.
    if (auto c = render::ColorFromText(value("JvColorButtonOutline", n, "ColorValue").toString().toStdString())) {
      style.OutlineColor = *c;
    }
    if (auto c = render::ColorFromText(value("JvColorButtonText", n, "ColorValue").toString().toStdString())) {
      style.TextColor = *c;
    }
  }
  // The stored flag can switch deletion on or off, whereas the --delete-temp option can later only
  // switch it on.
  if (auto flag = FlagFromText(settings.value(QStringLiteral("CheckBoxDeleteTemp.Checked")).toString())) {
    deleteTemp = *flag;
  }
  settings.endGroup();
}

// Joins a table's names with spaces for error texts, e.g. the sizes as "10 12 14" and so on.
QString Joined(const auto& table, auto name) {
  QStringList names;
  for (const auto& entry : table) names << name(entry);
  return names.join(QLatin1Char(' '));
}

// Reads an integer option that must lie in [low, high].
bool IntegerOption(const QString& text, int low, int high, int& out) {
  bool ok = false;
  const int value = text.toInt(&ok);
  // out is written only when the text is an integer inside [low, high]. Otherwise it keeps its
  // value and false is returned.
  if (!ok || value < low || value > high) return false;
  out = value;
  return true;
}

// Applies the per-track options of the command line; returns an error text or nothing.
std::optional<QString> ApplyTrackOptions(const QCommandLineParser& parser, int n, TrackOptions& track) {
  // Option names carry the track number, e.g. "size2", matching the names AddOptions registers.
  auto name = [n](const char* option) { return QStringLiteral("%1%2").arg(QLatin1String(option)).arg(n); };
  auto given = [&](const char* option) { return parser.isSet(name(option)); };
  auto text = [&](const char* option) { return parser.value(name(option)); };
  // Yields texts such as --size2: "15" is not valid; use, followed by the list of allowed values.
  auto bad = [&](const char* option, const QString& allowed) {
    return QStringLiteral("--%1: \"%2\" is not valid; use %3").arg(name(option), text(option), allowed);
  };
  render::TrackStyle& style = track.Style;

  // Options are applied in order, and the first invalid one returns at once. Later options of this
  // track stay unapplied, and the caller stops on that error.
  if (given("sub")) track.SubtitlePath = text("sub");
  if (given("lang")) {
    const std::string code = text("lang").toStdString();
    // An unknown code gives an empty entry, which is rejected.
    const std::string_view entry = job::LanguageEntryForCode(code);
    if (entry.empty()) return bad("lang", QStringLiteral("a two-letter code of the window's language list, such as en"));
    track.Language = QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
  }
  if (given("font")) {
    // A font given as an empty string is refused rather than clearing the name.
    if (text("font").isEmpty()) return bad("font", QStringLiteral("a font name"));
    style.FontName = text("font").toStdString();
  }
  if (given("size")) {
    bool ok = false;
    const int size = text("size").toInt(&ok);
    if (!ok || std::find(render::kFontSizes.begin(), render::kFontSizes.end(), size) == render::kFontSizes.end()) {
      return bad("size", Joined(render::kFontSizes, [](int s) { return QString::number(s); }));
    }
    style.FontSize = size;
  }
  if (given("style")) {
    const auto bits = render::FontStyleFromName(text("style").toStdString());
    if (!bits) return bad("style", Joined(render::kFontStyles, [](const auto& s) { return QString::fromUtf8(s.Name.data(), s.Name.size()); }));
    style.FontStyle = *bits;
  }
  if (given("charset")) {
    // The name is upper-cased first, so "greek" finds GREEK.
    const auto code = render::CharsetFromName(text("charset").toUpper().toStdString());
    if (!code) return bad("charset", Joined(render::kCharsets, [](const auto& c) { return QString::fromUtf8(c.Name.data(), c.Name.size()); }));
    style.Charset = *code;
  }
  const QString colours = QStringLiteral("a colour name (see --help) or #RRGGBB");
  if (given("text-color")) {
    const auto c = render::ColorFromText(text("text-color").toStdString());
    if (!c) return bad("text-color", colours);
    style.TextColor = *c;
  }
  if (given("outline-color")) {
    const auto c = render::ColorFromText(text("outline-color").toStdString());
    if (!c) return bad("outline-color", colours);
    style.OutlineColor = *c;
  }
  // IntegerOption writes straight into the style, and only when the value is valid.
  if (given("outline-width") && !IntegerOption(text("outline-width"), 1, 4, style.OutlineWidth)) {
    return bad("outline-width", QStringLiteral("1 to 4"));
  }
  if (given("margin") &&
      !IntegerOption(text("margin"), render::kBottomMarginMin, render::kBottomMarginMax, style.BottomMargin)) {
    return bad("margin", QStringLiteral("0 to 500"));
  }
  if (given("gap") && !IntegerOption(text("gap"), render::kLineGapMin, render::kLineGapMax, style.LineGap)) {
    return bad("gap", QStringLiteral("-14 to 10"));
  }
  return std::nullopt;
}

void AddOptions(QCommandLineParser& parser) {
  // Every per-track option takes a value; help and delete-temp are the only switches.
  parser.addOption({QStringLiteral("avi"), QString(), QStringLiteral("FILE")});
  parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QString()});
  parser.addOption({QStringLiteral("delete-temp"), QString()});
  parser.addOption({QStringLiteral("work-root"), QString(), QStringLiteral("DIR")});
  parser.addOption({QStringLiteral("settings"), QString(), QStringLiteral("FILE")});
  for (int n = 1; n <= 3; ++n) {
    for (const char* option : {"sub", "lang", "font", "size", "style", "charset", "text-color", "outline-color",
                               "outline-width", "margin", "gap"}) {
      parser.addOption({QStringLiteral("%1%2").arg(QLatin1String(option)).arg(n), QString(), QStringLiteral("VALUE")});
    }
  }
}

int Generate(const QStringList& arguments) {
  QCommandLineParser parser;
  // Lets single-dash words such as -avi mean --avi instead of a cluster of one-letter options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  AddOptions(parser);
  if (!parser.parse(arguments)) {
    PrintError(QStringLiteral("ferlin generate: %1\nTry 'ferlin generate --help'.").arg(parser.errorText()));
    return kExitUsage;
  }
  // Help is checked before the required options, so --help on its own succeeds.
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parser.positionalArguments().isEmpty()) {
    PrintError(QStringLiteral("ferlin generate: unexpected argument \"%1\"\nTry 'ferlin generate --help'.")
                   .arg(parser.positionalArguments().first()));
    return kExitUsage;
  }
  const QString avi = parser.value(QStringLiteral("avi"));
  // Here --sub1 only has to be given; whether its file exists is checked after the video.
  if (avi.isEmpty() || !parser.isSet(QStringLiteral("sub1"))) {
    PrintError(QStringLiteral("ferlin generate: --avi and --sub1 are required\nTry 'ferlin generate --help'."));
    return kExitUsage;
  }

  std::array<TrackOptions, 3> tracks;
  bool deleteTemp = false;
  // The work folder starts at the default, is replaced by the settings file when it names one, and
  // finally by --work-root.
  QString workRoot = job::DefaultWorkRoot();
  if (parser.isSet(QStringLiteral("settings"))) {
    const QString file = parser.value(QStringLiteral("settings"));
    if (!QFileInfo(file).isFile()) {
      PrintError(QStringLiteral("ferlin generate: settings file %1 not found").arg(file));
      return kExitUsage;
    }
    QSettings settings(file, QSettings::IniFormat);
    ApplySettings(settings, tracks, deleteTemp, workRoot);
  }
  // Runs after ApplySettings, so options given on the command line win over stored values.
  for (int n = 1; n <= 3; ++n) {
    if (auto error = ApplyTrackOptions(parser, n, tracks[static_cast<std::size_t>(n - 1)])) {
      PrintError(QStringLiteral("ferlin generate: ") + *error);
      return kExitUsage;
    }
  }
  if (parser.isSet(QStringLiteral("delete-temp"))) deleteTemp = true;

  // The video, as the window analyses it when it is loaded.
  if (!QFileInfo(avi).isFile()) {
    PrintError(QStringLiteral("ferlin generate: the video %1 does not exist").arg(avi));
    return kExitFailed;
  }
  const std::string aviPath = QFileInfo(avi).absoluteFilePath().toStdString();
  // A negative audio-stream count is taken to mean the file cannot be read as a video.
  if (job::CountSourceAudioStreams(aviPath) < 0) {
    PrintError(QStringLiteral("ferlin generate: %1 cannot be read as a video").arg(avi));
    return kExitFailed;
  }
  const double frameRate = job::ReadSourceFrameRate(aviPath);
  // Prints up to 15 significant digits without trailing zeros, so 25 prints as "25". The same text
  // is passed to the subtitle loader.
  std::printf("Source: %s, %s fps (%s)\n", qPrintable(avi), qPrintable(QString::number(frameRate, 'g', 15)),
              job::IsPal(frameRate) ? "PAL" : "NTSC");

  // The subtitle files, as the window loads them into its tracks.
  std::array<QString, 3> paths;
  for (int n = 0; n < 3; ++n) paths[static_cast<std::size_t>(n)] = tracks[static_cast<std::size_t>(n)].SubtitlePath;
  // Only leading tracks with a file count, as the help text states. With files for tracks 1 and 3
  // but not 2, track 3 is dropped and the notice below is printed.
  const int trackCount = job::CountTracks(paths);
  if (trackCount < 3 && !paths[2].isEmpty()) std::printf("Track 3 is left out: track 2 has no subtitle file\n");
  std::array<subtitles::TSubtitle, 3> lists;
  StderrSink sink;
  bool track1Ready = false;
  for (int n = 1; n <= trackCount; ++n) {
    const TrackOptions& track = tracks[static_cast<std::size_t>(n - 1)];
    if (!QFileInfo(track.SubtitlePath).isFile()) {
      PrintError(QStringLiteral("ferlin generate: the subtitle file %1 does not exist").arg(track.SubtitlePath));
      return kExitFailed;
    }
    // VobSub tracks are neither loaded nor style-checked. A track 1 of that kind counts as ready
    // straight away.
    if (job::IsIdxTrack(track.SubtitlePath)) {
      std::printf("Track %d: %s (VobSub)\n", n, qPrintable(track.SubtitlePath));
      if (n == 1) track1Ready = true;
      continue;
    }
    subtitles::TSubtitle& list = lists[static_cast<std::size_t>(n - 1)];
    const subtitles::LoadResult loaded = list.LoadFromFile(track.SubtitlePath.toStdString(),
                                                           QString::number(frameRate, 'g', 15).toStdString(), true,
                                                           0.0, sink);
    // A failed load exits with 1, and its message is printed only when the loader supplied one.
    if (!loaded.ok()) {
      if (!loaded.Error.empty()) PrintError(QString::fromStdString(loaded.Error));
      return kExitFailed;
    }
    std::printf("Track %d: %s, %d entries\n", n, qPrintable(track.SubtitlePath), list.Count());
    // Every line must fit the frame in the track's style, as the window checks at load.
    ConsoleTrackView view(track.Style, job::FrameHeightFor(frameRate));
    // An empty list skips the check, in which case TrackReady stays false for track 1.
    if (list.Count() > 0 && !render::CheckTrackStyle(list, view)) return kExitFailed;
    if (n == 1) track1Ready = view.TrackReady();
  }
  // Flushes the track summary before the job writes its own progress.
  std::fflush(stdout);

  job::JobInputs inputs;
  inputs.SourcePath = avi;
  inputs.Track1Ready = track1Ready;
  inputs.DeleteTempFiles = deleteTemp;
  inputs.WorkRoot = parser.isSet(QStringLiteral("work-root")) ? parser.value(QStringLiteral("work-root")) : workRoot;
  for (int n = 0; n < trackCount; ++n) {
    const TrackOptions& track = tracks[static_cast<std::size_t>(n)];
    job::TrackInput& input = inputs.Tracks[static_cast<std::size_t>(n)];
    input.SubtitlePath = track.SubtitlePath;
    input.Language = track.Language;
    // Points into lists, which lives in this function until RunGenerationJob has returned.
    input.Subtitles = &lists[static_cast<std::size_t>(n)];
    const render::TrackStyle style = track.Style;
    // The lambda holds its own copy of the style, so later changes to tracks do not reach the job.
    input.ReadTrackStyle = [style] { return style; };
  }
  ConsoleReporter reporter;
  const job::JobResult result = job::RunGenerationJob(inputs, reporter);
  // Ends a progress line left open on a terminal before the exit status is returned.
  reporter.EndProgressLine();
  std::fflush(stdout);
  return result.Status == job::JobStatus::DoneOk ? kExitOk : kExitFailed;
}

}  // namespace

int RunGenerateCommand(int argc, char** argv) {
  // Rendering needs a GUI application but no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Outside a desktop session Qt notes that it has no runtime folder; the command never
  // uses one, so that note would only hide the messages that matter.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
    // Drops only this one note; every other Qt message goes to stderr. The handler is installed
    // before the application exists, so messages from its construction are handled too.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  // The platform variable must be set before this point, because the application picks its
  // platform plugin when it is constructed. A value already set in the environment is left alone.
  QGuiApplication application(argc, argv);
  // The window's name, so that both find the same work and settings folders.
  QCoreApplication::setApplicationName(QStringLiteral("ferlin"));
  QStringList arguments = QCoreApplication::arguments();
  // Removes the subcommand but keeps the program name at index 0, which the parser skips. For
  // example, "ferlin generate --avi a.avi" becomes "ferlin --avi a.avi".
  if (arguments.size() > 1) arguments.removeAt(1);  // "generate"
  return Generate(arguments);
}

}  // namespace ferlin::app
