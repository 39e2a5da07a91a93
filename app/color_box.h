// A colour chooser: a drop-down list of the fifteen standard colours shown as swatches with
// their names, and a last entry that opens the colour dialog for a colour of one's own.
#pragma once

#include <QColor>
#include <QComboBox>

namespace ferlin::app {

class Dialogs;

class ColorBox : public QComboBox {
  Q_OBJECT
  Q_PROPERTY(QColor ColorValue READ ColorValue WRITE SetColorValue NOTIFY ColorChanged)

 public:
  ColorBox(Dialogs& dialogs, QWidget* parent = nullptr);

  /// Empties the list and fills it again with the fifteen standard colours (a custom
  /// colour chosen before is forgotten); selects the first.
  void FillStandardColors();
  /// The chosen colour.
  QColor ColorValue() const;
  /// Selects `color`: its standard entry, or a custom entry made for it.
  void SetColorValue(const QColor& color);

  /// Number of entries that hold a colour (the standard ones and a custom one).
  int ColorCount() const;

 signals:
  /// The user chose a colour (also a custom one), or SetColorValue changed it.
  void ColorChanged();

 private:
  void OnActivated(int index);
  int CustomEntryIndex() const;  // the "Custom..." entry, always last
  void SelectSilently(int index);

  Dialogs& dialogs_;
  int lastIndex_ = 0;
};

/// A small swatch icon of `color` with a dark frame.
QIcon ColorSwatch(const QColor& color);

}  // namespace ferlin::app
