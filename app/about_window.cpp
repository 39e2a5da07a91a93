/*
 * Builds the About window by hand at fixed pixel positions and wires each link and button to a
 * handler that turns a web setting into a page opened through the Dialogs seam. LinkLabel supplies
 * the click signal that plain labels lack, and PageUrl decides how a setting becomes an address.
 * The form keeps a reference to the Dialogs object and its own copy of the WebAddresses, so the
 * caller's Dialogs must outlive the window. The version check builds a short-lived updater from
 * those same addresses.
 */
#include "app/about_window.h"

#include "app/dialogs.h"
#include "app/updater.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ferlin::app {

// Emits clicked only when the left button is released inside the label, so pressing on a link and
// dragging off it before releasing opens nothing. The base handler runs first, so QLabel keeps its
// own release handling.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

QUrl PageUrl(const QString& setting) {
  const QUrl url(setting.trimmed(), QUrl::StrictMode);
  if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) return url;
  return QUrl::fromUserInput(setting.trimmed());
}

// Makes a tool window that stays above the main window. The size is fixed because every child
// below sits at absolute coordinates that assume 314 by 439 pixels.
TForm2::TForm2(Dialogs& dialogs, WebAddresses web, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dialogs_(dialogs), web_(std::move(web)) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(314, 439);
  QFont base(QStringLiteral("Liberation Sans"));
  base.setPixelSize(11);
  setFont(base);
  QFont bold = base;
  bold.setBold(true);

  // Reparents each child to the form, so Qt deletes it with the window, and gives it the object
  // name and geometry the form relies on.
  auto place = [this](QWidget* w, const char* name, int x, int y, int width, int height) {
    w->setParent(this);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
  };

  Image1 = new QLabel;
  place(Image1, "Image1", 4, 4, 81, 81);
  Image1->setPixmap(QPixmap(QStringLiteral(":/ferlin/about.png")));

  Label1 = new QLabel(QStringLiteral(
      "Ferlin is an freeware tool that can add embed subtitle streams on an avi file. You can watch yours divx "
      "films with subtitles on your divx hardware player ! The operation takes only 5 minutes !!!"));
  place(Label1, "Label1", 92, 4, 216, 81);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  Label3 = new QLabel(QStringLiteral("Current version :"));
  place(Label3, "Label3", 8, 96, 100, 16);
  Label3->setFont(bold);
  // The text shown here is also the current version handed to the update check, so changing this
  // label changes what the check compares against.
  LabelVersion = new QLabel(QString::fromLatin1(kVersion));
  place(LabelVersion, "LabelVersion", 110, 96, 60, 16);
  LabelVersion->setFont(bold);

  Memo1 = new QPlainTextEdit;
  place(Memo1, "Memo1", 4, 118, 305, 137);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The nine lines of the usage text fit the memo without scrolling.
  QFont memoFont = base;
  memoFont.setPixelSize(10);
  Memo1->setFont(memoFont);
  Memo1->document()->setDocumentMargin(2);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setPlainText(QStringLiteral(
      "Usage : \n"
      "1) Load your avi\n"
      "2) Now just load your srt. At this time the program looks the\n"
      "width of every textual subtitle in order to fit it on the video \n"
      "screen.\n"
      "3) If the srt loads correctly then just press the \n"
      "Generate Subbed Avi ,otherwise try to edit the \n"
      "srt or just pick a smaller font.\n"
      "The convertion takes only 5min !!!"));

  Label4 = new QLabel(QStringLiteral("Ferlin Uses :"));
  place(Label4, "Label4", 8, 266, 80, 16);

  QFont link = bold;
  link.setUnderline(true);
  QPalette blue = palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  // Used for the two text links only; the donate image gets just the hand cursor. The blue is set
  // on the WindowText role, the one QLabel draws its text with.
  auto linkLabel = [&](LinkLabel* label) {
    label->setFont(link);
    label->setPalette(blue);
    label->setCursor(Qt::PointingHandCursor);
  };
  Label6 = new LinkLabel(QStringLiteral("DivXMux"));
  place(Label6, "Label6", 92, 266, 60, 16);
  linkLabel(Label6);
  // Tooltips show each setting as written, before PageUrl has turned it into an address.
  Label6->setToolTip(web_.DivxMuxPage);
  Label5 = new LinkLabel(QStringLiteral("Vantrel"));
  place(Label5, "Label5", 160, 266, 60, 16);
  linkLabel(Label5);
  Label5->setToolTip(web_.ForumThread);

  // The caption carries the raw OfficialSite setting, so editing that setting changes the button
  // text as well as the page it opens.
  ButtonVisitOfficialSite = new QPushButton(QStringLiteral("Visit the official site ") + web_.OfficialSite);
  place(ButtonVisitOfficialSite, "ButtonVisitOfficialSite", 4, 294, 305, 27);
  ButtonVisitOfficialSite->setCursor(Qt::PointingHandCursor);

  ButtonCheckVersion = new QPushButton(QStringLiteral("Check for new version"));
  place(ButtonCheckVersion, "ButtonCheckVersion", 4, 328, 305, 27);
  ButtonCheckVersion->setCursor(Qt::PointingHandCursor);

  ImageDonate = new LinkLabel;
  place(ImageDonate, "ImageDonate", 124, 372, 65, 33);
  ImageDonate->setPixmap(QPixmap(QStringLiteral(":/ferlin/donate.png")));
  ImageDonate->setCursor(Qt::PointingHandCursor);
  ImageDonate->setToolTip(web_.DonatePage);

  // The handlers are plain member functions, which the pointer-to-member form of connect accepts
  // without a slots section.
  connect(Label6, &LinkLabel::clicked, this, &TForm2::Label6Click);
  connect(Label5, &LinkLabel::clicked, this, &TForm2::Label5Click);
  connect(ImageDonate, &LinkLabel::clicked, this, &TForm2::ImageDonateClick);
  connect(ButtonVisitOfficialSite, &QPushButton::clicked, this, &TForm2::ButtonVisitOfficialSiteClick);
  connect(ButtonCheckVersion, &QPushButton::clicked, this, &TForm2::ButtonCheckVersionClick);
}

void TForm2::ButtonCheckVersionClick() {
  // The check waits for its answer; a second click meanwhile must not start another one.
  ButtonCheckVersion->setEnabled(false);
  {
    // The braces end the updater's life before the button is enabled again. A new updater is built
    // on every click from the current timeout and addresses.
    TUpdater updater(dialogs_, web_.TimeoutMs);
    updater.CheckVersion(LabelVersion->text(), web_.UpdateHost, web_.UpdatePort, QUrl(web_.DownloadPageUrl()),
                         web_.VersionFilePath);
  }
  ButtonCheckVersion->setEnabled(true);
}

// Each page handler resolves its setting through PageUrl at click time and leaves opening the
// address to the Dialogs implementation.
void TForm2::ButtonVisitOfficialSiteClick() { dialogs_.OpenUrl(PageUrl(web_.OfficialSite)); }
void TForm2::Label6Click() { dialogs_.OpenUrl(PageUrl(web_.DivxMuxPage)); }
void TForm2::Label5Click() { dialogs_.OpenUrl(PageUrl(web_.ForumThread)); }
void TForm2::ImageDonateClick() { dialogs_.OpenUrl(PageUrl(web_.DonatePage)); }

}  // namespace ferlin::app
