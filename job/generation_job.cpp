/*
 * Runs one generation from source video to muxed output through a private Run object. Execute
 * calls its steps in a fixed order: PrepareFolders, PlanTracks, RenderTrack for every text track,
 * ConvertTrack for every text track, then Mux. Each step returns an empty optional to go on, or
 * the JobResult made by Stop, which resets the caption and records the status and message. The
 * steps share tracks_, frameRate_, frameHeight_ and result_. PlanTracks must run before
 * RenderTrack, because it fills each track's Times and sets the frame height.
 */
#include "job/generation_job.h"

#include "job/carried_tools.h"
#include "job/shell_script.h"
#include "job/source_analysis.h"
#include "job/timecode_writer.h"
#include "job/tool_launcher.h"
#include "job/work_folder.h"
#include "render/bitmap_renderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

namespace ferlin::job {
namespace {

constexpr char kTimecodeName[] = "Converted.sub";
constexpr char kXsubName[] = "t.xsub";
// These two names serve both as the names of the carried resources and as the file names the tools
// get in track folder 1.
constexpr char kConverterName[] = "vantrel";
constexpr char kMuxerName[] = "divxmux";

// Passes the size explicitly, so the view needs no terminating zero.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// What one text or IDX track of the run needs.
struct TrackPlan {
  // Runs from 1 to 3; Number - 1 indexes in_.Tracks.
  int Number = 0;
  // Ends with "/", since file names are appended to it directly.
  QString Folder;
  QString SubtitlePath;
  bool Idx = false;
  QString LanguageCode;
  const subtitles::TSubtitle* Subtitles = nullptr;
  // Called once for the timecode header and again for every entry.
  std::function<render::TrackStyle()> ReadStyle;
  // Entry k of the track sits at index k - 1; PlanTracks fills it and RenderTrack reads it.
  std::vector<std::pair<std::string, std::string>> Times;  // start, end of each entry
};

// The identity of a file, to tell a file this run made from one left by an earlier run.
struct FileStamp {
  bool Exists = false;
  ino_t Inode = 0;
  dev_t Device = 0;
  timespec Modified{};
  off_t Size = 0;

  static FileStamp Of(const QString& path) {
    FileStamp stamp;
    struct stat info {};
    // A missing path or a path that is not a regular file leaves Exists false, so SameFileAs is
    // false for it.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return stamp;
    stamp.Exists = true;
    stamp.Inode = info.st_ino;
    stamp.Device = info.st_dev;
    stamp.Modified = info.st_mtim;
    stamp.Size = info.st_size;
    return stamp;
  }
  // Example: with no output before the mux, `before` does not exist, so any file present
  // afterwards counts as different.
  bool SameFileAs(const FileStamp& other) const {
    return Exists && other.Exists && Inode == other.Inode && Device == other.Device &&
           Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec &&
           Size == other.Size;
  }
};

// What the converter said about its failure: its output without the six lines of settings
// it prints at every start.
QString ConverterMessage(const ToolRun& run) {
  static const char* const kSettingsLines[] = {"Timecode file:", "Subtitle file:", "Bitmap file path:",
                                               "PAL Mode:",      "SRT2SUP Mode:",  "REPOS Mode:"};
  QStringList lines;
  // Splits and rejoins on "\r", the line break of the reporter's messages. If only settings lines
  // remain, the result is empty and the caller falls back to the exit status.
  for (const QString& line : run.Message().split(QLatin1Char('\r'))) {
    bool setting = false;
    for (const char* prefix : kSettingsLines) setting = setting || line.startsWith(QLatin1String(prefix));
    if (!setting) lines << line;
  }
  return lines.join(QLatin1Char('\r'));
}

class Run {
 public:
  // Holds references only: the inputs and the reporter must outlive the Run.
  Run(const JobInputs& inputs, JobReporter& reporter) : in_(inputs), out_(reporter) {}

  JobResult Execute();

 private:
  // Ends the run: shows `message` (unless it was shown already), sets the caption back.
  JobResult Stop(JobStatus status, const QString& message, bool show = true) {
    // Cancellation and start failures pass show = false; their text is still stored in
    // result_.Message.
    if (show) out_.ShowMessage(message, status == JobStatus::DoneOk ? MessageKind::Information : MessageKind::Warning);
    out_.SetCaption(Q(kCaptionAtRest));
    result_.Status = status;
    result_.Message = message;
    return result_;
  }
  std::optional<JobResult> PrepareFolders();
  std::optional<JobResult> PlanTracks();
  std::optional<JobResult> RenderTrack(TrackPlan& track);
  std::optional<JobResult> ConvertTrack(const TrackPlan& track);
  JobResult Mux();
  void Cleanup();

  const JobInputs& in_;
  JobReporter& out_;
  JobResult result_;
  // The work root, with a trailing "/".
  QString root_;
  QString sourcePath_;
  QString sourceFolder_;
  std::vector<TrackPlan> tracks_;
  // Stays 0 when every track is IDX, since the rate is then never read.
  double frameRate_ = 0.0;
  // Keeps this default when no text track exists.
  int frameHeight_ = kNtscHeight;
};

std::optional<JobResult> Run::PrepareFolders() {
  std::array<QString, 3> paths;
  for (int i = 0; i < 3; ++i) paths[i] = in_.Tracks[i].SubtitlePath;
  // Counts only leading tracks: with paths {"a.srt", "", "c.srt"} the count is 1.
  const int count = CountTracks(paths);
  QString error;
  for (int n = 1; n <= count; ++n) {
    TrackPlan track;
    track.Number = n;
    // An empty folder means failure, and `error` then says why.
    track.Folder = TrackFolder(root_, n, &error);
    if (track.Folder.isEmpty()) return Stop(JobStatus::Failed, error);
    tracks_.push_back(std::move(track));
  }
  if (count >= 1) {
    const QString folder1 = tracks_.front().Folder;
    // The WriteTools hook replaces extraction. Otherwise && stops at the first extraction that
    // fails, leaving that failure in `error`.
    const bool written =
        in_.WriteTools ? in_.WriteTools(folder1, &error)
                       : ExtractResourceToFile(kExeResourceType, kConverterName, folder1 + kConverterName, &error) &&
                             ExtractResourceToFile(kExeResourceType, kMuxerName, folder1 + kMuxerName, &error);
    if (!written) return Stop(JobStatus::Failed, error);
  }
  // Checked only after the folders and tools are made, so a refused run has still created them.
  if (!in_.Track1Ready || count == 0) return Stop(JobStatus::Refused, Q(kNotReadyMessage));
  return std::nullopt;
}

std::optional<JobResult> Run::PlanTracks() {
  bool anyText = false;
  for (TrackPlan& track : tracks_) {
    const TrackInput& input = in_.Tracks[track.Number - 1];
    // Made absolute, because the muxer receives this path as given.
    track.SubtitlePath = QFileInfo(input.SubtitlePath).absoluteFilePath();
    track.Idx = IsIdxTrack(input.SubtitlePath);
    // For example, "en ENGLISH" gives "en".
    track.LanguageCode = input.Language.left(2);
    track.Subtitles = input.Subtitles;
    track.ReadStyle = input.ReadTrackStyle ? input.ReadTrackStyle : [] { return render::TrackStyle{}; };
    // An IDX track needs no entries or times; it goes straight to the muxer.
    if (track.Idx) continue;
    anyText = true;
    if (track.Subtitles == nullptr || track.Subtitles->Count() == 0) {
      return Stop(JobStatus::Refused, QStringLiteral("Track %1 has no subtitle entries (%2). Load a subtitle "
                                                     "file with entries, or remove the track.")
                                          .arg(track.Number)
                                          .arg(input.SubtitlePath));
    }
  }
  // With no text track the source is never read, so frameRate_ stays 0 and nothing below runs.
  if (!anyText) return std::nullopt;

  // The frame rate decides the FRAMERATE line, the frame height and every time below; it is
  // read once so that they all agree.
  QElapsedTimer timer;
  timer.start();
  frameRate_ = ReadSourceFrameRate(sourcePath_.toStdString());
  frameHeight_ = FrameHeightFor(frameRate_);
  // The frame height has already been derived at this point, even though a zero rate then refuses
  // the run.
  if (frameRate_ == 0.0) return Stop(JobStatus::Refused, Q(kZeroFpsMessage));

  for (TrackPlan& track : tracks_) {
    if (track.Idx) continue;
    const int count = track.Subtitles->Count();
    track.Times.reserve(static_cast<std::size_t>(count));
    for (int k = 1; k <= count; ++k) {
      const subtitles::SubtitleLine entry = track.Subtitles->GetLine(k);
      const std::optional<std::string> start = FramesToTimecode(entry.StartFrame, ".", frameRate_);
      const std::optional<std::string> end = FramesToTimecode(entry.EndFrame, ":", frameRate_);
      // Start is checked before end, and the first failing value stops the run. An empty optional
      // means that entry's frame text was not a number.
      for (const auto& [time, frames] : {std::pair{start, entry.StartFrame}, std::pair{end, entry.EndFrame}}) {
        if (!time) {
          return Stop(JobStatus::Refused, QStringLiteral("Track %1, entry %2: the frame number \"%3\" is not a number.")
                                              .arg(track.Number)
                                              .arg(k)
                                              .arg(Q(frames)));
        }
        if (!FitsTimecodeColumns(*time)) {
          return Stop(JobStatus::Refused,
                      QStringLiteral("Track %1, entry %2: the time %3 (frame %4) cannot be written; subtitle "
                                     "times must lie between 00:00:00.000 and 09:59:59.999.")
                          .arg(track.Number)
                          .arg(k)
                          .arg(Q(*time), Q(frames)));
        }
      }
      // Reached only when both times passed both checks.
      track.Times.emplace_back(*start, *end);
    }
  }
  // Covers the frame-rate read as well as every conversion.
  result_.Times.Timecode += static_cast<double>(timer.nsecsElapsed()) / 1e9;
  return std::nullopt;
}

std::optional<JobResult> Run::RenderTrack(TrackPlan& track) {
  // The progress bar runs from 0 to count and advances by one per finished entry.
  const int count = track.Subtitles->Count();
  out_.StageStarted(QStringLiteral("Track %1: rendering %2 entries").arg(track.Number).arg(count));
  out_.SetProgressRange(0, count);
  out_.SetProgress(0);

  QElapsedTimer timer;
  // The header takes the style as read now. Entries re-read the style, so a style changed mid-run
  // affects only later entries.
  const render::TrackStyle headerStyle = track.ReadStyle();
  std::string text = TimecodeHeader(frameRate_, headerStyle.OutlineColor, headerStyle.TextColor);
  const std::string folder = track.Folder.toStdString();
  for (int k = 1; k <= count; ++k) {
    out_.PumpEvents();
    // Checked before every entry, after events are handled, so a cancel click stops at the next
    // entry.
    if (out_.IsCancelled()) return Stop(JobStatus::Cancelled, QStringLiteral("Generation cancelled."), false);
    const subtitles::SubtitleLine entry = track.Subtitles->GetLine(k);
    const std::string number = EntryNumberText(k);
    const render::TrackStyle style = track.ReadStyle();

    timer.start();
    const render::RenderResult picture =
        render::RenderSubtitleBitmap(entry.Line1, entry.Line2, style, frameHeight_, number, true, folder);
    // Only the rendering itself is charged to Render; the checks and list lines below go to
    // Timecode.
    result_.Times.Render += static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (!picture.Ok) {
      return Stop(JobStatus::Failed,
                  QStringLiteral("Track %1, entry %2: %3").arg(track.Number).arg(k).arg(Q(picture.Error)));
    }
    out_.ShowPreview(picture);

    timer.start();
    // The list line takes the exact top edge; the even rounding of BitmapTop is for the
    // preview only.
    const int y = frameHeight_ - style.BottomMargin - picture.H;
    // All four numbers must pass FitsThreeDigits before a list line is written.
    if (!FitsThreeDigits(picture.W) || !FitsThreeDigits(picture.H) || !FitsThreeDigits(picture.BitmapLeft) ||
        !FitsThreeDigits(y)) {
      return Stop(JobStatus::Refused,
                  QStringLiteral("Track %1, entry %2: its bitmap (%3 x %4 pixels at %5, %6) does not fit the "
                                 "720 x %7 frame. Use a smaller bottom margin or a smaller font.")
                      .arg(track.Number)
                      .arg(k)
                      .arg(picture.W)
                      .arg(picture.H)
                      .arg(picture.BitmapLeft)
                      .arg(y)
                      .arg(frameHeight_));
    }
    const auto& [start, end] = track.Times[static_cast<std::size_t>(k - 1)];
    text += TimecodeListLine(number, start, end, picture.W, picture.H, picture.BitmapLeft, y);
    result_.Times.Timecode += static_cast<double>(timer.nsecsElapsed()) / 1e9;
    out_.SetProgress(k);
  }

  timer.start();
  QString error;
  // Passes false where WriteShellScript passes true, so the timecode file is not made executable.
  if (!WriteWholeFile(track.Folder + kTimecodeName, text.data(), static_cast<std::int64_t>(text.size()), false,
                      &error)) {
    return Stop(JobStatus::Failed, error);
  }
  // Every track uses the single converter stored in track folder 1.
  const QString converter = tracks_.front().Folder + kConverterName;
  // Mirrors the direct launch in ConvertTrack: the same working folder and the same two files.
  const std::vector<std::string> script = {
      "cd " + ShellQuote(folder),
      ShellCommandLine({converter, track.Folder + kTimecodeName, track.Folder + kXsubName}),
  };
  if (!WriteShellScript(track.Folder + "vantrel.sh", script, &error)) return Stop(JobStatus::Failed, error);
  result_.Times.Timecode += static_cast<double>(timer.nsecsElapsed()) / 1e9;
  return std::nullopt;
}

std::optional<JobResult> Run::ConvertTrack(const TrackPlan& track) {
  out_.StageStarted(QStringLiteral("Track %1: converting").arg(track.Number));
  const QString output = track.Folder + kXsubName;
  // Only a file that this run's converter writes may count as its result.
  QFile::remove(output);
  QElapsedTimer timer;
  timer.start();
  const ToolRun run = RunToolAndWait(
      {tracks_.front().Folder + kConverterName, {track.Folder + kTimecodeName, output}, track.Folder}, out_);
  result_.Times.Convert += static_cast<double>(timer.nsecsElapsed()) / 1e9;
  // A start failure or a cancellation stops silently; every other status goes on to the success
  // check.
  switch (run.status) {
    case ToolRun::Status::StartFailed:
      return Stop(JobStatus::Failed, Q(kStartFailureMessage) + QStringLiteral(": ") + run.startError, false);
    case ToolRun::Status::Cancelled:
      return Stop(JobStatus::Cancelled, QStringLiteral("Generation cancelled."), false);
    default:
      break;
  }
  // Both a successful status and an existing output file are required.
  if (!run.Succeeded() || !QFileInfo(output).isFile()) {
    QString detail = ConverterMessage(run);
    if (detail.isEmpty()) detail = QStringLiteral("vantrel ended with status %1").arg(run.exitCode);
    return Stop(JobStatus::Failed,
                Q(kMuxFailedMessage) + QStringLiteral("\rvantrel, track %1: ").arg(track.Number) + detail);
  }
  return std::nullopt;
}

JobResult Run::Mux() {
  const QString folder1 = tracks_.front().Folder;
  QStringList arguments = {QStringLiteral("-v"), sourcePath_};
  // Gives -1 when the source cannot be opened, and then the loop adds no "-a" arguments.
  const int audioStreams = CountSourceAudioStreams(sourcePath_.toStdString());
  for (int k = 1; k <= audioStreams; ++k) arguments << QStringLiteral("-a") << QStringLiteral("#%1").arg(k) << sourcePath_;
  for (const TrackPlan& track : tracks_) {
    arguments << QStringLiteral("-s") << QStringLiteral("(Subtitle") << QStringLiteral("-")
              << track.LanguageCode + QStringLiteral(";02)") << (track.Idx ? track.SubtitlePath : track.Folder + kXsubName);
  }
  arguments << QStringLiteral("-o") << result_.OutputPath;

  QString error;
  const QString muxer = folder1 + kMuxerName;
  // The script only records the command; the muxer is started directly below with the same
  // arguments.
  if (!WriteShellScript(folder1 + "divxmux.sh", {ShellCommandLine(QStringList{muxer} + arguments)}, &error)) {
    return Stop(JobStatus::Failed, error);
  }

  out_.StageStarted(QStringLiteral("Muxing %1").arg(result_.OutputPath));
  out_.SetProgressRange(0, 100);
  out_.SetProgress(0);
  // Taken before the muxer starts, so the result can be told apart from a file left by an earlier
  // run.
  const FileStamp before = FileStamp::Of(result_.OutputPath);
  // Matches lines such as "PROGRESS 42%", which set the bar to 42; values above 100 are clamped to
  // 100.
  static const QRegularExpression progressLine(QStringLiteral("^PROGRESS\\s+(\\d+)%"));
  QElapsedTimer timer;
  timer.start();
  const ToolRun run = RunToolAndWait({muxer, arguments, folder1}, out_, {}, [this](const QByteArray& line) {
    const QRegularExpressionMatch match = progressLine.match(QString::fromLatin1(line));
    if (match.hasMatch()) out_.SetProgress(std::min(100, match.captured(1).toInt()));
  });
  result_.Times.Mux += static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (run.status == ToolRun::Status::StartFailed) {
    return Stop(JobStatus::Failed, Q(kStartFailureMessage) + QStringLiteral(": ") + run.startError, false);
  }
  if (run.status == ToolRun::Status::Cancelled) {
    return Stop(JobStatus::Cancelled, QStringLiteral("Generation cancelled."), false);
  }

  // The output lies in the source folder, so cleanup runs before the output is checked.
  if (in_.DeleteTempFiles) Cleanup();
  out_.SetCaption(Q(kCaptionAtRest));

  // The output counts only when the muxer says it succeeded and the file is not the one an
  // earlier run left there.
  const FileStamp after = FileStamp::Of(result_.OutputPath);
  if (run.Succeeded() && after.Exists && !after.SameFileAs(before)) {
    QString root = root_;
    // Drops the trailing "/" so that only the folder name is shown.
    root.chop(1);
    return Stop(JobStatus::DoneOk, QStringLiteral("All Done !\rAvi Generated : ") + result_.OutputPath +
                                       QStringLiteral("\rTemp Folder Used : ") + root);
  }
  QString detail = run.Message();
  // A reported success with no new file, and no output text, is described as such.
  if (run.Succeeded() && detail.isEmpty()) detail = QStringLiteral("divxmux wrote no %1").arg(result_.OutputPath);
  if (detail.isEmpty()) detail = QStringLiteral("divxmux ended with status %1").arg(run.exitCode);
  return Stop(JobStatus::Failed, Q(kMuxFailedMessage) + QStringLiteral("\r") + detail);
}

void Run::Cleanup() {
  // Track folders first: a folder that still holds one is not removed. All three go,
  // whatever this run's track count. The root itself is only removed when it is empty,
  // since a root chosen by the user may hold files of theirs.
  for (int n = 1; n <= 3; ++n) DeleteFolderFiles(root_ + QString::number(n));
  QString root = root_;
  root.chop(1);
  ::rmdir(QFile::encodeName(root).constData());
}

JobResult Run::Execute() {
  out_.SetCaption(Q(kCaptionProcessing));
  // An empty WorkRoot falls back to DefaultWorkRoot(); either way a trailing "/" is added.
  root_ = WithTrailingSlash(in_.WorkRoot.isEmpty() ? DefaultWorkRoot() : QFileInfo(in_.WorkRoot).absoluteFilePath());
  const QFileInfo source(in_.SourcePath);
  sourcePath_ = source.absoluteFilePath();
  sourceFolder_ = WithTrailingSlash(source.absolutePath());
  // The output always goes beside the source video, whatever the work root is.
  result_.OutputPath = sourceFolder_ + kOutputName;

  if (auto stop = PrepareFolders()) return *stop;
  if (auto stop = PlanTracks()) return *stop;
  // Every text track is rendered and checked before the first tool starts, so a bitmap
  // that does not fit stops the run before anything is converted.
  for (TrackPlan& track : tracks_) {
    if (track.Idx) continue;
    if (auto stop = RenderTrack(track)) return *stop;
  }
  for (const TrackPlan& track : tracks_) {
    if (track.Idx) continue;
    if (auto stop = ConvertTrack(track)) return *stop;
  }
  return Mux();
}

}  // namespace

int CountTracks(const std::array<QString, 3>& subtitlePaths) {
  int count = 0;
  while (count < 3 && !subtitlePaths[static_cast<std::size_t>(count)].isEmpty()) ++count;
  return count;
}

bool IsIdxTrack(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // The dot must lie after the last "/", so "/a.idx/b" is false and "x.idx" is true. With no dot,
  // dot = -1 is not greater than slash, so the result is false.
  return dot > slash && path.mid(dot).toUpper() == QStringLiteral(".IDX");
}

// The Run is a temporary that lives only for this one Execute call.
JobResult RunGenerationJob(const JobInputs& inputs, JobReporter& reporter) { return Run(inputs, reporter).Execute(); }

}  // namespace ferlin::job
