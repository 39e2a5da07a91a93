// The generation run: from the source video and up to three subtitle tracks to
// "ferlin.divx" in the source video's folder.
#pragma once

#include "job/job_reporter.h"
#include "render/track_style.h"
#include "subtitles/subtitle.h"

#include <QString>

#include <array>
#include <functional>

namespace ferlin::job {

/// Texts of the run.
inline constexpr char kCaptionAtRest[] = "Ferlin By Morvane";
inline constexpr char kCaptionProcessing[] = "Ferlin By Morvane ...Processing avi";
inline constexpr char kNotReadyMessage[] = "Please load an Srt/Sub/Txt file.";
inline constexpr char kZeroFpsMessage[] = "0 Fps !!!";
inline constexpr char kMuxFailedMessage[] = "Seems that DivxMux Cannot handle this avi... Sorry!";
inline constexpr char kOutputName[] = "ferlin.divx";

/// One track as the run reads it.
struct TrackInput {
  /// The subtitle file; empty when the track has none.
  QString SubtitlePath;
  /// The chosen entry of the track's language list, such as "en ENGLISH" (its first two
  /// characters are the code).
  QString Language = QStringLiteral("en ENGLISH");
  /// The entries of a text track (not read for an IDX track).
  const subtitles::TSubtitle* Subtitles = nullptr;
  /// Reads the track's style; called afresh for every entry. Unset means the defaults.
  std::function<render::TrackStyle()> ReadTrackStyle;
};

/// Everything a run takes.
struct JobInputs {
  QString SourcePath;
  std::array<TrackInput, 3> Tracks;
  /// `TrackReady` of track 1: the run is refused without it.
  bool Track1Ready = false;
  /// "Delete Temp Files": remove the work folders after the mux.
  bool DeleteTempFiles = false;
  /// The work root (ends with "/" or is made to).
  QString WorkRoot;
  /// Writes the two tools into track folder 1 (with its final "/") under the names
  /// "vantrel" and "divxmux". Unset means the ones `ferlin` carries.
  std::function<bool(const QString& folder, QString* error)> WriteTools;
};

/// How a run ended.
enum class JobStatus {
  DoneOk,    ///< the output was made by this run
  Refused,   ///< stopped before anything was rendered (not ready, empty track, 0 fps, ...)
  Failed,    ///< a file, a tool or the output failed
  Cancelled  ///< the user stopped it
};

/// Seconds spent in each stage of a run.
struct StageTimes {
  double Render = 0;    ///< bitmaps of every entry
  double Timecode = 0;  ///< times, list lines and the timecode files
  double Convert = 0;   ///< the converter runs
  double Mux = 0;       ///< the muxer run
};

struct JobResult {
  JobStatus Status = JobStatus::Failed;
  /// The last message shown (the result message or the reason of the stop).
  QString Message;
  /// source folder + "ferlin.divx".
  QString OutputPath;
  StageTimes Times;
};

/// The number of leading tracks with a subtitle file: 0 when track 1 has none, 1 when
/// track 1 has one and track 2 none, and so on. A file on track 3 without one on track 2
/// does not count.
int CountTracks(const std::array<QString, 3>& subtitlePaths);

/// True when `path`'s extension, upper-cased, is ".IDX": a VobSub index handed to the muxer.
bool IsIdxTrack(const QString& path);

/// Performs the run, reporting through `reporter`: renders every entry of every text
/// track, writes its timecode file and "vantrel.sh", converts each text track with
/// `vantrel`, writes "divxmux.sh", muxes, optionally deletes the work folders and shows
/// the result. Nothing from the subtitles or the paths ever passes through a shell.
JobResult RunGenerationJob(const JobInputs& inputs, JobReporter& reporter);

}  // namespace ferlin::job
