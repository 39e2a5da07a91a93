// One picture of the loaded film, for judging a subtitle on the real picture.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace ferlin::app {

/// Decodes the first picture of the film's first video stream at or after `atSeconds`
/// (clamped to the film's length; the middle of the film when negative) and scales it
/// to `size`, the preview frame. A null image when the file has no decodable video;
/// `error` then says why.
QImage DecodeFilmFrame(const QString& path, double atSeconds, QSize size, QString* error = nullptr);

}  // namespace ferlin::app
