// Draws the pictures the window program carries: the two built-in preview frames (a dusk
// landscape over a lake, dark at the bottom where subtitles sit), the window icon, the
// About picture, the donation badge and the button pictures. Run it once after a change:
//   ferlin_make_pictures <resources folder>
// The pictures are committed; the program is not part of the normal build.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

// A ridge line made of a few sines, so every run draws the same picture.
double Ridge(double x, double base, double amplitude, double seed) {
  // The weights 0.55, 0.3 and 0.15 sum to 1, so the line stays within base ± amplitude; the seed
  // shifts each sine's phase by a different multiple, so ridges with different seeds do not line
  // up.
  return base - amplitude * (0.55 * std::sin(x * 0.011 + seed) + 0.3 * std::sin(x * 0.027 + seed * 2.1) +
                             0.15 * std::sin(x * 0.071 + seed * 3.7));
}

// Builds a closed fillable shape: from the bottom-left corner along the ridge in 4-pixel steps,
// then to the bottom-right corner; when width is not a multiple of 4 (162 ends its samples at 160)
// the closing edge runs from the last sample straight to that corner.
QPainterPath RidgePath(int width, int height, double base, double amplitude, double seed) {
  QPainterPath path;
  path.moveTo(0, height);
  for (int x = 0; x <= width; x += 4) path.lineTo(x, Ridge(x, base, amplitude, seed));
  path.lineTo(width, height);
  path.closeSubpath();
  return path;
}

QImage Landscape(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The sky fills above this line and the lake below it; for 576 rows it lies at 357.12.
  const double horizon = height * 0.62;

  QLinearGradient sky(0, 0, 0, horizon);
  sky.setColorAt(0.0, QColor(18, 24, 68));
  sky.setColorAt(0.45, QColor(84, 62, 132));
  sky.setColorAt(0.78, QColor(226, 116, 96));
  sky.setColorAt(1.0, QColor(252, 188, 112));
  p.fillRect(QRectF(0, 0, width, horizon), sky);

  // The fixed seed repeats the same stars on every run; the same generator later sets the
  // reflection widths, so any extra draw before them changes the reflection too.
  std::mt19937 random(1977);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 140; ++i) {
    const double x = unit(random) * width;
    const double y = unit(random) * horizon * 0.45;
    // Stars sit in the top 45% of the sky, and alpha falls from up to 240 at the top to 90 at the
    // band's lower edge.
    const int alpha = static_cast<int>(90 + 150 * unit(random) * (1.0 - y / (horizon * 0.45)));
    // NoPen stays set for the rest of the function, so the glow, ridges, reflection and shore are
    // drawn without outlines.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 240, alpha));
    const double r = 0.6 + unit(random) * 0.9;
    p.drawEllipse(QPointF(x, y), r, r);
  }

  const QPointF sun(width * 0.68, horizon - height * 0.2);
  QRadialGradient glow(sun, height * 0.32);
  glow.setColorAt(0.0, QColor(255, 236, 180, 200));
  glow.setColorAt(0.25, QColor(255, 190, 120, 90));
  glow.setColorAt(1.0, QColor(255, 160, 100, 0));
  p.setBrush(glow);
  // The glow rectangle covers only the sky, and the gradient reaches alpha 0 at a radius of 32% of
  // the height.
  p.drawRect(QRectF(0, 0, width, horizon));
  p.setBrush(QColor(255, 240, 200));
  p.drawEllipse(sun, height * 0.055, height * 0.055);

  const struct {
    double base, amplitude, seed;
    QColor color;
  } ridges[] = {
      {horizon - height * 0.16, height * 0.10, 0.4, QColor(122, 84, 138)},
      {horizon - height * 0.09, height * 0.08, 2.3, QColor(86, 58, 112)},
      {horizon - height * 0.03, height * 0.05, 4.1, QColor(52, 38, 82)},
  };
  for (const auto& r : ridges) {
    p.setBrush(r.color);
    // Ridges are drawn farthest first, with lighter colours behind; the bottom at the truncated
    // horizon plus one (358 for 357.12) reaches past the fractional horizon where the lake begins.
    p.drawPath(RidgePath(width, static_cast<int>(horizon) + 1, r.base, r.amplitude, r.seed));
  }

  QLinearGradient lake(0, horizon, 0, height);
  lake.setColorAt(0.0, QColor(96, 70, 110));
  lake.setColorAt(0.3, QColor(44, 40, 78));
  lake.setColorAt(1.0, QColor(10, 14, 32));
  p.fillRect(QRectF(0, horizon, width, height - horizon), lake);

  // The sun's path on the water.
  for (int i = 0; i < 26; ++i) {
    // The 26 streaks are spaced by a thirtieth of the water's depth, so they cover about 26/30 of
    // it.
    const double y = horizon + 4 + i * (height - horizon) / 30.0;
    // The half-width grows from 1.2% toward 6.2% of the image width, scaled by a random 60–100%.
    const double half = width * (0.012 + 0.05 * i / 26.0) * (0.6 + 0.4 * unit(random));
    // Alpha drops by 5 per streak, from 150 to 25 at the last one.
    p.setBrush(QColor(255, 214, 150, 150 - i * 5));
    p.drawRoundedRect(QRectF(sun.x() - half, y, 2 * half, 2.2), 1.1, 1.1);
  }
  // A shore line in the foreground.
  p.setBrush(QColor(6, 8, 18));
  // With base at 98.5% and amplitude 2% of the height, the shore tops out at 96.5% and can dip
  // 0.5% below the bottom, where it is clipped.
  p.drawPath(RidgePath(width, height, height * 0.985, height * 0.02, 5.5));
  return image;
}

QImage Icon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF screen(size * 0.06, size * 0.12, size * 0.88, size * 0.7);
  QLinearGradient sky(screen.topLeft(), screen.bottomLeft());
  sky.setColorAt(0, QColor(40, 44, 110));
  sky.setColorAt(1, QColor(236, 130, 96));
  p.setPen(QPen(QColor(30, 30, 40), size / 24.0));
  p.setBrush(sky);
  p.drawRoundedRect(screen, size * 0.08, size * 0.08);
  // Two subtitle lines.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // Each black bar is 0.02*size larger on every side than the white bar drawn over it, leaving a
  // dark border.
  p.drawRoundedRect(QRectF(size * 0.2, size * 0.52, size * 0.6, size * 0.1), size * 0.04, size * 0.04);
  p.drawRoundedRect(QRectF(size * 0.28, size * 0.65, size * 0.44, size * 0.1), size * 0.04, size * 0.04);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(size * 0.22, size * 0.54, size * 0.56, size * 0.06), size * 0.03, size * 0.03);
  p.drawRoundedRect(QRectF(size * 0.3, size * 0.67, size * 0.4, size * 0.06), size * 0.03, size * 0.03);
  p.setBrush(QColor(30, 30, 40));
  // The stand's neck and foot below the screen.
  p.drawRect(QRectF(size * 0.42, size * 0.82, size * 0.16, size * 0.08));
  p.drawRoundedRect(QRectF(size * 0.28, size * 0.88, size * 0.44, size * 0.06), size * 0.02, size * 0.02);
  return image;
}

QImage About() {
  QImage image(81, 81, QImage::Format_RGB32);
  image.fill(QColor(240, 240, 240));
  QPainter p(&image);
  // Both parts are drawn at twice their target size and scaled down by drawImage.
  p.drawImage(QRect(0, 0, 81, 81), Landscape(162, 162));
  p.drawImage(QRect(12, 16, 57, 57), Icon(114));
  return image;
}

QImage Donate() {
  QImage image(65, 33, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, 33);
  fill.setColorAt(0, QColor(255, 214, 110));
  fill.setColorAt(1, QColor(236, 160, 40));
  p.setPen(QPen(QColor(170, 110, 20), 1));
  p.setBrush(fill);
  // The half-pixel offset centres the 1-pixel pen on pixel rows and columns, so the 64×32 shape
  // with its pen fits 65×33.
  p.drawRoundedRect(QRectF(0.5, 0.5, 64, 32), 9, 9);
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(13);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(40, 40, 90));
  p.drawText(QRect(0, 0, 65, 33), Qt::AlignCenter, QStringLiteral("Donate"));
  return image;
}

QImage ChangeImage() {
  QImage image(40, 19, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // An 88×68 landscape scaled by a quarter into 22×17.
  p.drawImage(QRect(4, 1, 22, 17), Landscape(88, 68));
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(4.5, 1.5, 21, 16));
  // A small arrow: swap the picture.
  p.setPen(QPen(QColor(20, 110, 40), 2));
  p.drawLine(QPointF(29, 9.5), QPointF(37, 9.5));
  p.drawLine(QPointF(34, 6), QPointF(37.5, 9.5));
  p.drawLine(QPointF(34, 13), QPointF(37.5, 9.5));
  return image;
}

QImage Defaults() {
  QImage image(40, 19, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A circular arrow: back to the defaults.
  p.setPen(QPen(QColor(30, 80, 170), 2.4));
  // Qt angles are in sixteenths of a degree: the arc starts at 60° and sweeps 280°
  // counter-clockwise, leaving an 80° gap where the arrowhead sits.
  p.drawArc(QRectF(12, 2, 15, 15), 60 * 16, 280 * 16);
  p.setBrush(QColor(30, 80, 170));
  p.setPen(Qt::NoPen);
  QPolygonF head;
  head << QPointF(21, 0.5) << QPointF(27, 4.5) << QPointF(20.5, 7.5);
  p.drawPolygon(head);
  return image;
}

QImage Delete() {
  QImage image(15, 15, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(190, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3, 3), QPointF(12, 12));
  p.drawLine(QPointF(12, 3), QPointF(3, 12));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // Created before the argument check because QFont text rendering in Donate requires a
  // QGuiApplication.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: ferlin_make_pictures <resources folder>\n");
    // Exit codes: 2 for bad usage, 1 for a failed write, 0 for success.
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
  // Every picture is rendered before any is saved; a failed save stops at that file and leaves the
  // ones before it written.
  const struct {
    const char* name;
    QImage image;
  } pictures[] = {
      {"PreviewPal720x576.png", Landscape(720, 576)},
      {"PreviewNtsc720x480.png", Landscape(720, 480)},
      {"ferlin.png", Icon(64)},
      {"about.png", About()},
      {"donate.png", Donate()},
      {"change_image.png", ChangeImage()},
      {"defaults.png", Defaults()},
      {"delete.png", Delete()},
  };
  for (const auto& picture : pictures) {
    const QString path = folder + QLatin1String(picture.name);
    // The preview frames are plain 24-bit colour pictures.
    const QImage image = picture.image.hasAlphaChannel() ? picture.image : picture.image.convertToFormat(QImage::Format_RGB888);
    if (!image.save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
