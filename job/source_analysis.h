// What the job needs to know about the source video: its frame rate (which also decides
// between PAL and NTSC) and how many streams it has besides the first.
#pragma once

#include <string>
#include <vector>

namespace ferlin::job {

/// Frame heights of the two video standards.
inline constexpr int kPalHeight = 576;
inline constexpr int kNtscHeight = 480;

/// PAL is a rate of exactly 25.0 frames per second; every other rate, 0 included, is NTSC.
inline bool IsPal(double frameRate) { return frameRate == 25.0; }
inline int FrameHeightFor(double frameRate) { return IsPal(frameRate) ? kPalHeight : kNtscHeight; }

/// `rate` rounded to three decimals: rate x 1000 to the nearest whole number, a half going
/// to the even neighbour, divided by 1000.
double RoundToThreeDecimals(double rate);

/// The mode rule of the rate measurement: the value at the latest position that is
/// followed by at least two more equal values, or 0 when no value occurs three times.
int SampleMode(const std::vector<int>& samples);

/// The measured mode as a rate: 23 or 24 give 23.976, 29 or 30 give 29.97, 25 gives 25.0,
/// anything else 0.0.
double MapMeasuredRate(int mode);

/// Frames of the first video stream per second of its first ten seconds, read from the
/// packet timestamps (ten values; seconds past the end of the video count 0). Empty when
/// the file cannot be opened or has no video stream.
std::vector<int> MeasureFrameSamples(const std::string& path);

/// The rate measured from the packet timestamps: MapMeasuredRate(SampleMode(samples)).
double MeasurePlaybackFrameRate(const std::string& path);

/// The rate stream 0 declares, rounded to three decimals; when that is 0 (no rate in the
/// header, or stream 0 is no video), the measured rate. 0.0 for a file that cannot be opened.
double ReadSourceFrameRate(const std::string& path);

/// The number of streams besides the first; -1 when the file cannot be opened or has none.
int CountSourceAudioStreams(const std::string& path);

}  // namespace ferlin::job
