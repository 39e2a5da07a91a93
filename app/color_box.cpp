#include "app/color_box.h"

#include "app/dialogs.h"

#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

#include <array>

namespace ferlin::app {

namespace {

struct StandardColor {
  const char* name;
  QRgb rgb;
};

// The colours a subtitle may take. Pure blue is missing on purpose: it is the background
// of every subtitle bitmap, so text in it would vanish.
const std::array<StandardColor, 15> kColors = {{
    {"Black", qRgb(0, 0, 0)},
    {"Maroon", qRgb(128, 0, 0)},
    {"Green", qRgb(0, 128, 0)},
    {"Olive green", qRgb(128, 128, 0)},
    {"Navy blue", qRgb(0, 0, 128)},
    {"Purple", qRgb(128, 0, 128)},
    {"Teal", qRgb(0, 128, 128)},
    {"Gray", qRgb(128, 128, 128)},
    {"Silver", qRgb(192, 192, 192)},
    {"Red", qRgb(255, 0, 0)},
    {"Lime", qRgb(0, 255, 0)},
    {"Yellow", qRgb(255, 255, 0)},
    {"Fuchsia", qRgb(255, 0, 255)},
    {"Aqua", qRgb(0, 255, 255)},
    {"White", qRgb(255, 255, 255)},
}};

const char* const kCustomEntry = "Custom...";

}  // namespace

QIcon ColorSwatch(const QColor& color) {
  QPixmap pixmap(14, 14);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(QColor(64, 64, 64));
  painter.setBrush(color);
  painter.drawRect(0, 0, 13, 13);
  return QIcon(pixmap);
}

ColorBox::ColorBox(Dialogs& dialogs, QWidget* parent) : QComboBox(parent), dialogs_(dialogs) {
  setIconSize(QSize(14, 14));
  FillStandardColors();
  connect(this, &QComboBox::activated, this, &ColorBox::OnActivated);
}

void ColorBox::FillStandardColors() {
  const QSignalBlocker block(this);
  clear();
  for (const StandardColor& c : kColors) {
    addItem(ColorSwatch(QColor(c.rgb)), QString::fromLatin1(c.name), QColor(c.rgb));
  }
  addItem(QString::fromLatin1(kCustomEntry));
  SelectSilently(0);
}

int ColorBox::CustomEntryIndex() const { return count() - 1; }

int ColorBox::ColorCount() const { return count() - 1; }

void ColorBox::SelectSilently(int index) {
  const QSignalBlocker block(this);
  setCurrentIndex(index);
  lastIndex_ = index;
}

QColor ColorBox::ColorValue() const { return itemData(lastIndex_).value<QColor>(); }

void ColorBox::SetColorValue(const QColor& color) {
  const QRgb wanted = color.rgb() & 0xFFFFFFu;
  for (int i = 0; i < ColorCount(); ++i) {
    if ((itemData(i).value<QColor>().rgb() & 0xFFFFFFu) == wanted) {
      const bool changed = i != lastIndex_;
      SelectSilently(i);
      if (changed) emit ColorChanged();
      return;
    }
  }
  // One custom colour at a time: it takes the place of the previous custom entry.
  const QColor opaque = QColor::fromRgb(wanted | 0xFF000000u);
  const QString name = opaque.name(QColor::HexRgb).toUpper();
  int at = CustomEntryIndex();
  if (ColorCount() > static_cast<int>(kColors.size())) {
    at = static_cast<int>(kColors.size());
    const QSignalBlocker block(this);
    removeItem(at);
  }
  {
    const QSignalBlocker block(this);
    insertItem(at, ColorSwatch(opaque), name, opaque);
  }
  SelectSilently(at);
  emit ColorChanged();
}

void ColorBox::OnActivated(int index) {
  if (index != CustomEntryIndex()) {
    if (index != lastIndex_) {
      lastIndex_ = index;
      emit ColorChanged();
    } else {
      lastIndex_ = index;
    }
    return;
  }
  // The custom entry is an action, never a colour: go back to the colour shown before
  // while the dialog is open, and take the new one only when the user confirms it.
  const QColor before = ColorValue();
  SelectSilently(lastIndex_);
  if (const std::optional<QColor> chosen = dialogs_.PickColor(before)) SetColorValue(*chosen);
}

}  // namespace ferlin::app
