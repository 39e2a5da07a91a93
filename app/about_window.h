// The About window: what the program does, how to use it, its version, a few links and the
// check for a newer version.
#pragma once

#include "app/app_settings.h"

#include <QLabel>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace ferlin::app {

class Dialogs;

inline constexpr char kVersion[] = "1.9";

/// A label that acts as a link: blue, bold, underlined, with a hand cursor.
class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  TForm2(Dialogs& dialogs, WebAddresses web, QWidget* parent = nullptr);

  const WebAddresses& Web() const { return web_; }

  void ButtonCheckVersionClick();
  void ButtonVisitOfficialSiteClick();
  void Label6Click();
  void Label5Click();
  void ImageDonateClick();

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* LabelVersion = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Label4 = nullptr;
  LinkLabel* Label6 = nullptr;
  LinkLabel* Label5 = nullptr;
  QPushButton* ButtonVisitOfficialSite = nullptr;
  QPushButton* ButtonCheckVersion = nullptr;
  LinkLabel* ImageDonate = nullptr;

 private:
  Dialogs& dialogs_;
  WebAddresses web_;
};

/// The address of a page setting: taken as it stands when it names a scheme, otherwise as
/// a web host or page ("example.org/x" becomes "http://example.org/x").
QUrl PageUrl(const QString& setting);

}  // namespace ferlin::app
