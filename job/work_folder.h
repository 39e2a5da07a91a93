// The work folders in which a generation run makes its files, and small file helpers.
//
// The work root is a private per-user folder; track folder n is the root + n + "/". Every
// folder path handed out ends with "/".
#pragma once

#include <QString>

#include <cstdint>

namespace ferlin::job {

/// The default work root: the per-user cache folder + "/tmp99/".
QString DefaultWorkRoot();

/// `root` with exactly one "/" at its end ("" stays "").
QString WithTrailingSlash(const QString& root);

/// Makes the work root (mode 0700 when it is created here) and track folder `n` inside it,
/// and returns the track folder with its final "/". An existing folder is used as it is,
/// provided the track folder is a real folder of the current user that nobody else may
/// write to. Returns an empty text and sets `error` otherwise or when a folder cannot be
/// made.
QString TrackFolder(const QString& workRoot, int n, QString* error = nullptr);

/// Deletes every entry directly inside `folder` (given without its final "/") that is not
/// a folder, then removes `folder` itself. Sub-folders are not entered, so a folder that
/// still holds one is not removed. True when every deletion and the removal succeeded;
/// a folder that does not exist, or is a symbolic link, gives false and nothing changes.
bool DeleteFolderFiles(const QString& folder);

/// Writes `size` bytes to `path` as a whole: into a new file beside it, renamed over the
/// old one when complete (so a file that is still open or running is replaced, not
/// changed). With `executable` the file is made runnable by its owner. False with `error`
/// set when it cannot be written.
bool WriteWholeFile(const QString& path, const char* bytes, std::int64_t size, bool executable,
                    QString* error = nullptr);

/// The size of the file at `path` in bytes, or -1 when there is no such file.
std::int64_t FileSize64(const QString& path);

}  // namespace ferlin::job
