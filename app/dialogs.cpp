/*
 * Implements the Dialogs seam with Qt's standard dialogs, all parented to the widget given to
 * QtDialogs. Every message box goes through ShowBox, which converts the program's carriage-return
 * line breaks and forces plain text.
 */
#include "app/dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace ferlin::app {

namespace {

// Message texts carry file names and subtitle lines, so they are always shown as plain
// text: a line that happens to look like markup must not be interpreted.
int ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, DisplayText(text), buttons, parent);
  box.setTextFormat(Qt::PlainText);
  // Returns the standard button that closed the box, which Question compares with Yes.
  return box.exec();
}

QString AppCaption() {
  const QString name = QApplication::applicationDisplayName();
  // Falls back to the program name when no display name has been set on the application.
  return name.isEmpty() ? QStringLiteral("Ferlin") : name;
}

}  // namespace

QString DisplayText(const QString& text) {
  QString shown = text;
  // Pairs are replaced first so that a\r\nb becomes a single break, a\nb. Replacing lone returns
  // first would turn it into a\n\nb.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

void QtDialogs::ShowMessage(const QString& text) {
  ShowBox(parent_, QMessageBox::NoIcon, AppCaption(), text, QMessageBox::Ok);
}

void QtDialogs::Information(const QString& text) {
  ShowBox(parent_, QMessageBox::Information, AppCaption(), text, QMessageBox::Ok);
}

void QtDialogs::Warning(const QString& caption, const QString& text) {
  ShowBox(parent_, QMessageBox::Warning, caption, text, QMessageBox::Ok);
}

bool QtDialogs::Question(const QString& text) {
  return ShowBox(parent_, QMessageBox::Question, AppCaption(), text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

QString QtDialogs::OpenFile(const QString& title, const QString& filter, const QString& current) {
  return QFileDialog::getOpenFileName(parent_, title, current, filter);
}

std::optional<QColor> QtDialogs::PickColor(const QColor& initial) {
  const QColor chosen = QColorDialog::getColor(initial, parent_);
  // QColorDialog reports a cancel as an invalid colour, which is mapped here to nullopt.
  if (!chosen.isValid()) return std::nullopt;
  return chosen;
}

// Whether the browser could be started is not passed back to the caller.
void QtDialogs::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

}  // namespace ferlin::app
