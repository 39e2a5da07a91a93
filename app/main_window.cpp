/*
 * The program's main window: a fixed-size form with one tab page per subtitle track, where the
 * user loads a video and subtitle files, previews a rendered subtitle over a frame picture and
 * starts or cancels the generation run. Every control on a page carries its track number in a
 * "tag" property, so one set of slots serves all pages through TrackOfSender. Track styles are
 * read back from the controls by ReadTrackStyle and reach the render code through PageView and the
 * run through JobInputs and RunReporter. The constructor builds the controls and sets defaults;
 * LoadSettings then overrides them with remembered values, and closeEvent writes them back through
 * SaveSettings under the "Form1" group.
 */
#include "app/main_window.h"

#include "app/about_window.h"
#include "app/app_settings.h"
#include "app/color_box.h"
#include "app/dialogs.h"
#include "app/film_frame.h"
#include "job/languages.h"
#include "job/source_analysis.h"
#include "job/work_folder.h"
#include "render/charset.h"
#include "render/line_fit_check.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

// The pictures are compiled into the window library; a static library needs its resources
// registered by name, from outside any namespace.
static void InitFerlinResources() { Q_INIT_RESOURCE(ferlin); }

namespace ferlin::app {

namespace {

// The window cannot be resized; every control below is placed at fixed coordinates inside this
// area.
constexpr int kClientWidth = 767;
constexpr int kClientHeight = 710;
// Origin of the frame picture; ShowRender adds the bitmap's own offsets to it, so the overlay
// lands on the same spot as on the frame.
constexpr int kPreviewLeft = 24;
constexpr int kPreviewTop = 132;
// These three are positions in the lists filled from render::kFontSizes, kOutlineWidths and
// kCharsets, so they must move with those tables.
constexpr int kDefaultFontSizeIndex = 8;   // "22"
constexpr int kDefaultOutlineIndex = 1;    // "2"
constexpr int kDefaultCharsetIndex = 4;    // "DEFAULT"
// Default slider positions; QSlider clamps a value outside the ranges set in BuildTrackPage.
constexpr int kDefaultBottomMargin = 10;
constexpr int kDefaultLineGap = -4;

// Qt filter syntax, "name (patterns);;name (patterns)"; the upper-case patterns matter where file
// name matching is case-sensitive.
const char* const kSubtitleFilter =
    ".srt;.txt;.sub;.idx (*.srt *.txt *.sub *.idx *.SRT *.TXT *.SUB *.IDX);;All files (*)";
const char* const kAviFilter = "*.avi (*.avi *.AVI);;All files (*)";

// Resource paths that only resolve once InitFerlinResources has run.
const char* const kPalPicture = ":/ferlin/PreviewPal720x576.png";
const char* const kNtscPicture = ":/ferlin/PreviewNtsc720x480.png";

// Uses the view's size, so the text needs no terminating zero and may hold embedded zeros.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Takes the font by value, so the caller's font is left unchanged.
QFont BoldFont(QFont font) {
  font.setBold(true);
  return font;
}

// The subtitle reader's messages go to the same message boxes as the window's own.
class DialogSink final : public subtitles::MessageSink {
 public:
  // Keeps only a reference: the sink must not outlive the Dialogs it was made with, which holds
  // for its local use in LoadSubtitleFile.
  explicit DialogSink(Dialogs& dialogs) : dialogs_(dialogs) {}
  void ShowMessage(const std::string& text) override { dialogs_.ShowMessage(QString::fromStdString(text)); }

 private:
  Dialogs& dialogs_;
};

// Only the part after the last dot counts, compared in upper case, so "a.Idx" matches but
// "a.idx.bak" does not.
bool IsIdx(const QString& path) { return QFileInfo(path).suffix().toUpper() == QLatin1String("IDX"); }

// The same four suffixes as kSubtitleFilter.
bool IsSubtitleFile(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toUpper();
  return suffix == QLatin1String("SRT") || suffix == QLatin1String("TXT") || suffix == QLatin1String("SUB") ||
         suffix == QLatin1String("IDX");
}

bool IsVideoFile(const QString& path) { return QFileInfo(path).suffix().toUpper() == QLatin1String("AVI"); }

}  // namespace

// One track as the line fitting check sees it: its page, its list box, its readiness, and
// the window's message boxes, caption and preview.
class TForm1::PageView final : public render::TrackView {
 public:
  // Holds references only; each PageView lives for one call into the render code and is never
  // stored.
  PageView(TForm1& window, int track) : window_(window), track_(track) {}
  render::TrackStyle ReadTrackStyle() override { return window_.ReadTrackStyle(track_); }
  bool TrackReady() const override { return window_.TrackReady(track_); }
  void SetTrackReady() override { window_.SetTrackReady(track_, true); }
  void ClearListBox() override { window_.Page(track_).ListBox->clear(); }
  // List rows count from 0 and entries from 1, so no selection (row -1) gives entry 0.
  int SelectedEntry() const override { return window_.Page(track_).ListBox->currentRow() + 1; }
  int FrameHeight() const override { return window_.FrameHeight(); }
  void ShowMessage(const QString& text) override { window_.dialogs_.ShowMessage(text); }
  void SetCaption(const QString& text) override { window_.SetCaption(text); }
  void ShowPreview(const render::RenderResult& result) override { window_.ShowRender(result); }

 private:
  TForm1& window_;
  int track_;
};

// Resources must be registered before BuildWindow loads icons, the controls must exist before
// FormCreate sets them, and the background needs the frame height and picture labels, so it comes
// last.
TForm1::TForm1(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  InitFerlinResources();
  setObjectName(QStringLiteral("Form1"));
  BuildWindow();
  FormCreate(false);
  LoadPreviewBackground();
}

TForm1::~TForm1() = default;

// Not owned; a null pointer makes the About button do nothing and is skipped on close.
void TForm1::SetAboutWindow(TForm2* about) { about_ = about; }

// ---- Layout ----

void TForm1::BuildWindow() {
  setWindowTitle(QString::fromLatin1(kCaptionAtRest));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);
  setWindowIcon(QIcon(QStringLiteral(":/ferlin/ferlin.png")));
  setAcceptDrops(true);

  // A small sans face at the size of the classic dialog font keeps every caption inside
  // the fixed places of the controls.
  QFont base(QStringLiteral("Liberation Sans"));
  // A pixel size rather than a point size, so the text keeps its size on screens of any
  // resolution.
  base.setPixelSize(11);
  setFont(base);

  // The object names set here and in BuildTrackPage are the keys of the remembered settings and
  // the names that LoadSettings uses to find the focused control again.
  auto place = [](QWidget* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
  };

  // The frame picture goes first so that every other control lies above it.
  preview = new QLabel(this);
  // The size here is only a start; LoadPreviewBackground resizes the label to the PAL or NTSC
  // frame.
  place(preview, "preview", kPreviewLeft, kPreviewTop, 721, 577);
  preview->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  preview2 = new QLabel(this);
  // The subtitle overlay; stays hidden until ShowRender gives it a picture and its place.
  place(preview2, "preview2", 32, 576, 700, 121);
  preview2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  preview2->hide();

  ButtonLoadAvi = new QPushButton(QStringLiteral("Load Avi"), this);
  place(ButtonLoadAvi, "ButtonLoadAvi", 8, 4, 81, 25);
  ButtonLoadAvi->setFont(BoldFont(font()));
  connect(ButtonLoadAvi, &QPushButton::clicked, this, &TForm1::ButtonLoadAviClick);

  CheckBoxDeleteTemp = new QCheckBox(QStringLiteral("Delete Temp Files"), this);
  place(CheckBoxDeleteTemp, "CheckBoxDeleteTemp", 104, 8, 105, 17);
  CheckBoxDeleteTemp->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));

  CheckBoxFilmFrame = new QCheckBox(QStringLiteral("Preview on a film frame"), this);
  place(CheckBoxFilmFrame, "CheckBoxFilmFrame", 216, 8, 150, 17);
  CheckBoxFilmFrame->setToolTip(QStringLiteral("Show the subtitle on a picture of the loaded film"));
  // SetFilmFramePreview is also called from LoadSettings, and it keeps this box in step without a
  // second signal.
  connect(CheckBoxFilmFrame, &QCheckBox::toggled, this, &TForm1::SetFilmFramePreview);

  ProgressBar = new QProgressBar(this);
  place(ProgressBar, "ProgressBar", 432, 0, 142, 12);
  // The run changes this range through RunReporter; at rest it shows 0 of 100.
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  Button2 = new QPushButton(QStringLiteral("Generate Subbed Avi"), this);
  place(Button2, "Button2", 432, 10, 142, 21);
  Button2->setFont(BoldFont(font()));
  // The same button cancels a running job; Button2Click tells the two cases apart by running_.
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

  BitBtnChangeImage = new QToolButton(this);
  place(BitBtnChangeImage, "BitBtnChangeImage", 586, 4, 54, 25);
  BitBtnChangeImage->setIcon(QIcon(QStringLiteral(":/ferlin/change_image.png")));
  BitBtnChangeImage->setIconSize(QSize(40, 19));
  BitBtnChangeImage->setToolTip(QStringLiteral("Use your own PAL and NTSC preview pictures"));
  connect(BitBtnChangeImage, &QToolButton::clicked, this, &TForm1::BitBtnChangeImageClick);

  BitBtnSetDefaultValues = new QToolButton(this);
  place(BitBtnSetDefaultValues, "BitBtnSetDefaultValues", 644, 4, 54, 25);
  BitBtnSetDefaultValues->setIcon(QIcon(QStringLiteral(":/ferlin/defaults.png")));
  BitBtnSetDefaultValues->setIconSize(QSize(40, 19));
  BitBtnSetDefaultValues->setToolTip(QStringLiteral("Restore the default values"));
  // The defaults button passes true so that the user's own frame pictures are dropped as well.
  connect(BitBtnSetDefaultValues, &QToolButton::clicked, this, [this] { FormCreate(true); });

  Button3 = new QPushButton(QStringLiteral("About"), this);
  place(Button3, "Button3", 702, 4, 54, 25);
  connect(Button3, &QPushButton::clicked, this, [this] {
    if (!about_) return;
    about_->show();
    about_->raise();
    about_->activateWindow();
  });

  PageControl = new QTabWidget(this);
  place(PageControl, "PageControl", 8, 32, 753, 100);
  // Pages are added in track order, so tab index plus one is the track number; PageControlChange,
  // SetFilmFramePreview and dropEvent rely on this.
  for (int track = 1; track <= kTrackCount; ++track) BuildTrackPage(track);
  connect(PageControl, &QTabWidget::currentChanged, this, &TForm1::PageControlChange);

  // These labels are never shown: their text is the path of the user's own PAL or NTSC picture,
  // read by LoadPreviewBackground and kept in the settings.
  LabelImageChangedPAL = new QLabel(this);
  place(LabelImageChangedPAL, "LabelImageChangedPAL", 51, 456, 200, 13);
  LabelImageChangedPAL->hide();
  LabelImageChangedNTSC = new QLabel(this);
  place(LabelImageChangedNTSC, "LabelImageChangedNTSC", 51, 488, 200, 13);
  LabelImageChangedNTSC->hide();

  // Only configured here; changeEvent stops it whenever no run is going.
  Timer.setObjectName(QStringLiteral("Timer"));
  Timer.setInterval(1000);
}

void TForm1::BuildTrackPage(int track) {
  TrackPage& p = Page(track);
  const QString n = QString::number(track);
  p.Page = new QWidget;
  p.Page->setObjectName(QStringLiteral("Subtitle") + n);
  // TrackOfSender reads this property to find the page a signal came from.
  p.Page->setProperty("tag", track);
  PageControl->addTab(p.Page, QStringLiteral("Subtitle ") + n);

  // Every control built through this lambda is moved onto the page and tagged with the track;
  // plain captions are not, since they emit no signals.
  auto place = [&](QWidget* w, const QString& name, int x, int y, int width, int height) {
    w->setParent(p.Page);
    w->setObjectName(name);
    w->setProperty("tag", track);
    w->setGeometry(x, y, width, height);
  };
  auto caption = [&](const char* text, int x, int y, int width) {
    auto* label = new QLabel(QLatin1String(text), p.Page);
    label->setGeometry(x, y, width, 13);
    return label;
  };
  // Lists are not editable, so ReadTrackStyle only ever parses texts that came from the tables.
  auto list = [&](const QString& name, int x, int y, int width, int height) {
    auto* box = new QComboBox;
    place(box, name, x, y, width, height);
    box->setEditable(false);
    return box;
  };

  p.ButtonSub = new QPushButton(track == 1 ? QStringLiteral("Load srt, txt, idx") : QStringLiteral("Load srt ,txt ,sub ,idx"));
  place(p.ButtonSub, QStringLiteral("ButtonSub") + n, 8, 8, 153, 25);
  p.ButtonSub->setFont(BoldFont(font()));
  connect(p.ButtonSub, &QPushButton::clicked, this, [this] { ButtonSub1Click(TrackOfSender()); });

  caption("Text", 8, 36, 41);
  p.JvColorButtonText = new ColorBox(dialogs_);
  place(p.JvColorButtonText, QStringLiteral("JvColorButtonText") + n, 8, 50, 41, 22);
  caption("Outline", 56, 36, 45);
  p.JvColorButtonOutline = new ColorBox(dialogs_);
  place(p.JvColorButtonOutline, QStringLiteral("JvColorButtonOutline") + n, 56, 50, 41, 22);
  // A colour change redraws the preview through offset1Change without a new fitting check.
  for (ColorBox* box : {p.JvColorButtonText, p.JvColorButtonOutline}) {
    // The colour shows as the swatch; the drop-down list carries the names.
    box->view()->setMinimumWidth(120);
    connect(box, &ColorBox::ColorChanged, this, [this] { offset1Change(TrackOfSender()); });
  }

  caption("Outline Width", 104, 36, 70);
  p.ComboBoxOutline = list(QStringLiteral("ComboBoxOutline") + n, 104, 50, 41, 21);
  // ReadTrackStyle turns the shown number back into the width with toInt.
  for (int width : render::kOutlineWidths) p.ComboBoxOutline->addItem(QString::number(width));

  caption("Font Name", 176, 0, 97);
  p.ComboBoxFontName = list(QStringLiteral("ComboBoxFontName") + n, 176, 12, 97, 21);
  p.ComboBoxFontName->view()->setMinimumWidth(200);

  caption("Font Style", 176, 37, 97);
  p.ComboBoxFontstyle = list(QStringLiteral("ComboBoxFontstyle") + n, 176, 50, 97, 22);
  // The shown name is mapped back by FontStyleFromName; an unknown name falls back to style 0.
  for (const render::NamedStyle& style : render::kFontStyles) p.ComboBoxFontstyle->addItem(Q(style.Name));

  caption("Font Charset", 288, 0, 81);
  p.ComboBoxFontCharset = list(QStringLiteral("ComboBoxFontCharset") + n, 288, 12, 81, 22);
  for (const render::NamedCharset& charset : render::kCharsets) p.ComboBoxFontCharset->addItem(Q(charset.Name));
  p.ComboBoxFontCharset->view()->setMinimumWidth(110);

  caption("Font Size", 288, 37, 60);
  p.ComboBoxFontSize = list(QStringLiteral("ComboBoxFontSize") + n, 288, 50, 41, 21);
  for (int size : render::kFontSizes) p.ComboBoxFontSize->addItem(QString::number(size));

  caption("Language  ", 384, 1, 92);
  p.ComboBoxLang = list(QStringLiteral("ComboBoxLang") + n, 384, 14, 92, 21);
  for (std::string_view language : job::kLanguages) p.ComboBoxLang->addItem(Q(language));
  p.ComboBoxLang->view()->setMinimumWidth(170);

  caption("Offsets", 384, 40, 40);
  p.offset = new QSlider(Qt::Horizontal);
  place(p.offset, QStringLiteral("offset") + n, 384, 56, 73, 17);
  // ReadPosition uses these same bounds to reject remembered positions outside them.
  p.offset->setRange(render::kBottomMarginMin, render::kBottomMarginMax);
  p.offset->setSingleStep(1);
  p.offset->setToolTip(QStringLiteral("Distance from the bottom of the picture"));
  p.offset_or = new QSlider(Qt::Vertical);
  place(p.offset_or, QStringLiteral("offset_or") + n, 458, 32, 15, 38);
  p.offset_or->setRange(render::kLineGapMin, render::kLineGapMax);
  p.offset_or->setSingleStep(1);
  // The smallest gap at the top, as the bar has always been drawn.
  p.offset_or->setInvertedAppearance(true);
  // Inverting the controls as well keeps the arrow keys and wheel moving the same way as the drawn
  // handle.
  p.offset_or->setInvertedControls(true);
  p.offset_or->setToolTip(QStringLiteral("Space between the two lines"));

  p.LabelOffset = new QLabel;
  place(p.LabelOffset, QStringLiteral("LabelOffset") + n, 425, 40, 20, 13);
  p.LabelOffset_or = new QLabel;
  place(p.LabelOffset_or, QStringLiteral("LabelOffset_or") + n, 443, 40, 16, 13);
  // Disabled labels are drawn greyed; ShowPositionLabels keeps their numbers equal to the sliders.
  for (QLabel* label : {p.LabelOffset, p.LabelOffset_or}) label->setEnabled(false);

  p.ListBox = new QListWidget;
  place(p.ListBox, QStringLiteral("ListBox") + n, 480, 8, 241, 57);

  // Only tracks 2 and 3 get a delete button; track 1 has none, and the check below relies on
  // DeleteButton staying null then.
  if (track == 2) {
    p.DeleteButton = new QToolButton;
    place(p.DeleteButton, QStringLiteral("DeleteButtonSub2"), 724, 4, 19, 33);
    connect(p.DeleteButton, &QToolButton::clicked, this, &TForm1::DeleteButtonSub2Click);
  } else if (track == 3) {
    p.DeleteButton = new QToolButton;
    place(p.DeleteButton, QStringLiteral("JvSpeedButton3"), 724, 4, 19, 33);
    connect(p.DeleteButton, &QToolButton::clicked, this, &TForm1::JvSpeedButton3Click);
  }
  if (p.DeleteButton) {
    p.DeleteButton->setAutoRaise(true);
    p.DeleteButton->setIcon(QIcon(QStringLiteral(":/ferlin/delete.png")));
    p.DeleteButton->setIconSize(QSize(15, 15));
    p.DeleteButton->setToolTip(QStringLiteral("Delete Job"));
  }

  // Only a user's choice counts as a change of these lists ("activated"); the defaults and
  // the remembered settings set them without starting a check.
  for (QComboBox* box : {p.ComboBoxFontName, p.ComboBoxFontstyle, p.ComboBoxFontSize, p.ComboBoxOutline}) {
    connect(box, &QComboBox::activated, this, [this] { sizechange(TrackOfSender()); });
  }
  // When the charset changes, the rows are decoded again with the new one.
  connect(p.ComboBoxFontCharset, &QComboBox::activated, this, [this] {
    const int t = TrackOfSender();
    // The list shows the entries as the new character set reads them.
    const std::uint8_t charset = ReadTrackStyle(t).Charset;
    QListWidget* box = Page(t).ListBox;
    const subtitles::TSubtitle& list = Subtitle(t);
    // Rows are rewritten only when their count equals the entries, so row k-1 holds entry k; with
    // 3 entries and 3 rows each row is replaced, while an emptied list box is left alone.
    if (box->count() == list.Count()) {
      for (int k = 1; k <= list.Count(); ++k) {
        const subtitles::SubtitleLine line = list.GetLine(k);
        QString row = render::DecodeText(line.Line1, charset);
        // A two-line entry shows as one row with the lines joined by '|'.
        if (!line.Line2.empty()) row += QLatin1Char('|') + render::DecodeText(line.Line2, charset);
        box->item(k - 1)->setText(row);
      }
    }
    // The preview is redrawn with the new charset, but no fitting check runs, unlike the other
    // lists.
    offset1Change(t);
  });
  for (QSlider* bar : {p.offset, p.offset_or}) {
    // valueChanged fires for every change, including those from FormCreate and ReadPosition, which
    // keeps the number labels in step.
    connect(bar, &QSlider::valueChanged, this, [this] { offset1Change(TrackOfSender()); });
  }
  // LoadSubtitleFile blocks this signal while filling the list, so only a user's pick or a later
  // change redraws.
  connect(p.ListBox, &QListWidget::currentRowChanged, this, [this] { offset1Change(TrackOfSender()); });
}

// A missing sender or a tag outside 1..kTrackCount gives track 1, so a call that does not come
// from a tagged control works on the first page.
int TForm1::TrackOfSender() const {
  const QObject* from = sender();
  const int track = from ? from->property("tag").toInt() : 0;
  return track >= 1 && track <= kTrackCount ? track : 1;
}

// Blocks the list's signals so clearing and refilling it does not look like a choice.
void TForm1::FillFontList(QComboBox* box) const {
  const QSignalBlocker block(box);
  box->clear();
  // "Arial" always comes first, before all installed families, so index 0 (the default FormCreate
  // picks) is the same on every system; the remembered index, by contrast, points into this list
  // as the installed fonts make it.
  box->addItem(QStringLiteral("Arial"));
  box->addItems(QFontDatabase::families());
}

// ---- Defaults ----

void TForm1::FormCreate(bool fromDefaultsButton) {
  // Same interval as set in BuildWindow; FormCreate is also the defaults button's handler.
  Timer.stop();
  Timer.setInterval(1000);
  for (TrackPage& p : pages_) p.ComboBoxLang->setCurrentIndex(job::kDefaultLanguageIndex);
  for (TrackPage& p : pages_) {
    // The standard colours are filled before a value is chosen from them.
    p.JvColorButtonText->FillStandardColors();
    p.JvColorButtonOutline->FillStandardColors();
    p.JvColorButtonText->SetColorValue(Qt::white);
    p.JvColorButtonOutline->SetColorValue(Qt::black);
  }
  for (TrackPage& p : pages_) {
    p.ComboBoxFontstyle->setCurrentIndex(0);
    p.ComboBoxOutline->setCurrentIndex(kDefaultOutlineIndex);
    p.ComboBoxFontSize->setCurrentIndex(kDefaultFontSizeIndex);
  }
  for (TrackPage& p : pages_) {
    // Moving the sliders runs offset1Change, which redraws a track still marked ready before
    // readiness is cleared below.
    p.offset->setValue(kDefaultBottomMargin);
    p.offset_or->setValue(kDefaultLineGap);
  }
  for (TrackPage& p : pages_) {
    FillFontList(p.ComboBoxFontName);
    p.ComboBoxFontName->setCurrentIndex(0);
    p.ComboBoxFontCharset->setCurrentIndex(kDefaultCharsetIndex);
  }
  for (int track = 1; track <= kTrackCount; ++track) ShowPositionLabels(track);
  // After new defaults every track needs a fresh check before it is previewed again.
  trackReady_.fill(false);
  // The constructor loads the background itself afterwards, and its picture labels are still empty
  // then, so this is needed only for the defaults button.
  if (fromDefaultsButton) {
    LabelImageChangedPAL->clear();
    LabelImageChangedNTSC->clear();
    LoadPreviewBackground();
  }
}

// ---- Track style ----

render::TrackStyle TForm1::ReadTrackStyle(int track) const {
  const TrackPage& p = pages_[Index(track)];
  render::TrackStyle style;
  style.FontName = p.ComboBoxFontName->currentText().toStdString();
  // The shown size text is parsed back; a text that is not a number gives 0.
  style.FontSize = p.ComboBoxFontSize->currentText().toInt();
  style.FontStyle = render::FontStyleFromName(p.ComboBoxFontstyle->currentText().toStdString()).value_or(0);
  // An unknown charset name falls back to render::kCharsetDefault.
  style.Charset = render::CharsetFromName(p.ComboBoxFontCharset->currentText().toStdString())
                      .value_or(render::kCharsetDefault);
  // Only red, green and blue are passed on; any alpha of the chosen colour is dropped.
  auto rgb = [](const QColor& c) {
    return render::Rgb{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                       static_cast<std::uint8_t>(c.blue())};
  };
  style.TextColor = rgb(p.JvColorButtonText->ColorValue());
  style.OutlineColor = rgb(p.JvColorButtonOutline->ColorValue());
  style.OutlineWidth = p.ComboBoxOutline->currentText().toInt();
  style.BottomMargin = p.offset->value();
  style.LineGap = p.offset_or->value();
  return style;
}

// The nine controls that make up a track's style; the language list, the list box and the load
// button are not among them, so they stay usable when a VobSub track disables its style.
static std::array<QWidget*, 9> StyleControls(const TrackPage& p) {
  return {p.JvColorButtonText, p.JvColorButtonOutline, p.ComboBoxOutline, p.ComboBoxFontName, p.ComboBoxFontstyle,
          p.ComboBoxFontCharset, p.ComboBoxFontSize, p.offset, p.offset_or};
}

void TForm1::EnableStyleControls(int track) {
  for (QWidget* w : StyleControls(Page(track))) w->setEnabled(true);
}

void TForm1::DisableStyleControls(int track) {
  for (QWidget* w : StyleControls(Page(track))) w->setEnabled(false);
}

// Counts loaded tracks from the first one up to the first empty file name: with files for tracks 1
// and 3 only, the count is 1.
int TForm1::CountTracks() const {
  int count = 0;
  while (count < kTrackCount && !subFileNames_[count].isEmpty()) ++count;
  return count;
}

// The frame height follows from the source frame rate; before a video is loaded it uses whatever
// sourceFrameRate_ starts with.
int TForm1::FrameHeight() const { return job::FrameHeightFor(sourceFrameRate_); }

// ---- Loading ----

void TForm1::ButtonLoadAviClick() {
  // A cancelled dialog keeps the earlier file, which is then loaded again; with no file at all
  // nothing happens.
  const QString chosen = dialogs_.OpenFile(QString(), QLatin1String(kAviFilter), aviFileName_);
  if (!chosen.isEmpty()) aviFileName_ = chosen;
  if (aviFileName_.isEmpty()) return;
  LoadVideo(aviFileName_);
}

void TForm1::LoadVideo(const QString& path) {
  if (path.isEmpty()) return;
  aviFileName_ = path;
  // The analysis blocks, so the caption shows while it runs and is reset at the end.
  SetCaption(QStringLiteral("Ferlin By Morvane Analysing avi source..."));
  const std::string file = QFile::encodeName(path).toStdString();
  sourceFrameRate_ = job::ReadSourceFrameRate(file);
  sourceAudioStreamCount_ = job::CountSourceAudioStreams(file);
  // The cached film frame belongs to the old video; -1 seconds marks that no entry time has been
  // chosen yet.
  filmFrame_ = QImage();
  filmFrameSeconds_ = -1.0;
  LoadPreviewBackground();
  SetCaption(QString::fromLatin1(kCaptionAtRest));
}

void TForm1::ButtonSub1Click(int track) {
  // Loading any file enables the style controls of every track again, undoing what an earlier
  // VobSub load disabled.
  for (int t = 1; t <= kTrackCount; ++t) EnableStyleControls(t);
  const QString chosen = dialogs_.OpenFile(QString(), QLatin1String(kSubtitleFilter), subFileNames_[Index(track)]);
  if (!chosen.isEmpty()) subFileNames_[Index(track)] = chosen;
  LoadSubtitleFile(track, subFileNames_[Index(track)]);
}

void TForm1::LoadSubtitleFile(int track, const QString& path) {
  const int i = Index(track);
  for (int t = 1; t <= kTrackCount; ++t) EnableStyleControls(t);
  if (!path.isEmpty()) subFileNames_[i] = path;
  // Both a subtitle and a video are needed, because the text formats are read at the video's frame
  // rate.
  if (subFileNames_[i].isEmpty() || aviFileName_.isEmpty()) {
    dialogs_.ShowMessage(QStringLiteral("Please load an avi file"));
    return;
  }
  QListWidget* box = Page(track).ListBox;
  {
    // Clearing under a blocker keeps currentRowChanged from redrawing an entry of the old list.
    const QSignalBlocker block(box);
    box->clear();
  }
  const QString file = subFileNames_[i];
  // Only the text formats are read and checked here; a VobSub file is marked ready at once.
  if (!IsIdx(file)) {
    subtitles_[i] = subtitles::TSubtitle();
    // The rate goes to the reader as its shortest text, e.g. 25.0 becomes "25" and 23.976 stays
    // "23.976".
    const double rate = job::ReadSourceFrameRate(QFile::encodeName(aviFileName_).toStdString());
    const QString rateText = QString::number(rate, 'g', QLocale::FloatingPointShortest);
    DialogSink sink(dialogs_);
    const subtitles::LoadResult loaded =
        subtitles_[i].LoadFromFile(QFile::encodeName(file).toStdString(), rateText.toStdString(), true, 0.0, sink);
    // On failure the track keeps the emptied subtitle and the caption returns to its resting text.
    if (loaded.Status == subtitles::LoadStatus::Failed) {
      ReportError(QString::fromStdString(loaded.Error));
      SetCaption(QString::fromLatin1(kCaptionAtRest));
      return;
    }
    const subtitles::TSubtitle& list = subtitles_[i];
    if (list.Count() > 0) {
      // Rows are decoded with the charset currently chosen on the page; changing it later
      // re-decodes them.
      const std::uint8_t charset = ReadTrackStyle(track).Charset;
      const QSignalBlocker block(box);
      for (int k = 1; k <= list.Count(); ++k) {
        const subtitles::SubtitleLine line = list.GetLine(k);
        QString row = render::DecodeText(line.Line1, charset);
        if (!line.Line2.empty()) row += QLatin1Char('|') + render::DecodeText(line.Line2, charset);
        box->addItem(row);
      }
      // The first row is selected under the blocker, so nothing is drawn until the check has run.
      box->setCurrentRow(0);
    }
    PageView view(*this, track);
    // The check talks back through PageView: it may mark the track ready, clear the list box, show
    // messages or a preview.
    render::CheckTrackStyle(list, view);
    // A track that passed shows its first entry on the frame at once.
    offset1Change(track);
  } else {
    // A VobSub track carries its own pictures, so its style controls are disabled and it counts as
    // ready without a check.
    trackReady_[i] = true;
    DisableStyleControls(track);
    dialogs_.ShowMessage(QStringLiteral("VobSub loaded successfully"));
  }
  SetCaption(QString::fromLatin1(kCaptionAtRest));
}

// Clears tracks 2 and 3 together: with track 2 gone CountTracks would stop before track 3 anyway.
void TForm1::DeleteButtonSub2Click() {
  subFileNames_[1].clear();
  subFileNames_[2].clear();
  Page(2).ListBox->clear();
  Page(3).ListBox->clear();
  // Returns to the first page, which always exists.
  PageControl->setCurrentIndex(0);
}

void TForm1::JvSpeedButton3Click() {
  subFileNames_[2].clear();
  Page(3).ListBox->clear();
  PageControl->setCurrentIndex(0);
}

// ---- Preview ----

void TForm1::ShowPositionLabels(int track) {
  TrackPage& p = Page(track);
  p.LabelOffset->setText(QString::number(p.offset->value()));
  p.LabelOffset_or->setText(QString::number(p.offset_or->value()));
}

// Both the bitmap and, for a film frame, the background come from this one entry.
void TForm1::RenderPreview(int track, int entry) {
  const subtitles::TSubtitle& list = Subtitle(track);
  // A ready track may hold no entries (a later load of an unrecognised file): nothing to show.
  if (entry < 1 || entry > list.Count()) return;
  const subtitles::SubtitleLine line = list.GetLine(entry);
  // On a film frame the entry is shown over the picture at its own start time.
  if (filmFramePreview_ && sourceFrameRate_ > 0.0) {
    bool ok = false;
    const double startFrame = QString::fromStdString(line.StartFrame).toDouble(&ok);
    if (ok && startFrame >= 0.0 && startFrame / sourceFrameRate_ != filmFrameSeconds_) {
      filmFrameSeconds_ = startFrame / sourceFrameRate_;
      LoadPreviewBackground();
    }
  }
  ShowRender(render::RenderSubtitleBitmap(line.Line1, line.Line2, ReadTrackStyle(track), FrameHeight(), "", false, ""));
}

void TForm1::ShowRender(const render::RenderResult& result) {
  // The last result is kept so the overlay's picture is at hand after the preview is drawn.
  lastRender_ = result;
  // The player shows palette entry 0 (the blue background) fully transparent, so the
  // preview does too: the subtitle is judged over the picture, as it will be seen.
  QImage shown = result.Picture.convertToFormat(QImage::Format_ARGB32);
  // Any pixel of exactly this blue becomes transparent, whichever palette entry it came from, so a
  // text or outline colour of 0,0,255 also vanishes from the preview.
  const QRgb background = qRgb(0, 0, 255);
  for (int y = 0; y < shown.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
    for (int x = 0; x < shown.width(); ++x) {
      if (row[x] == background) row[x] = qRgba(0, 0, 0, 0);
    }
  }
  preview2->setPixmap(QPixmap::fromImage(shown));
  // The overlay is placed at the frame's origin plus the bitmap's offsets and sized to the bitmap.
  preview2->setGeometry(kPreviewLeft + result.BitmapLeft, kPreviewTop + result.BitmapTop, result.W, result.H);
  preview2->show();
  // Raised so it stays above the frame label, which was created first.
  preview2->raise();
}

// Drops both the stored result and the overlay picture.
void TForm1::ClearOverlay() {
  lastRender_ = render::RenderResult();
  preview2->clear();
  preview2->hide();
}

void TForm1::offset1Change(int track) {
  // Only a ready track is drawn; the number labels update either way.
  if (TrackReady(track)) RenderPreview(track, Page(track).ListBox->currentRow() + 1);
  ShowPositionLabels(track);
}

// Changes of font, style, size or outline run the full fitting check again, not just a redraw.
void TForm1::sizechange(int track) {
  PageView view(*this, track);
  render::sizechange(Subtitle(track), view);
}

void TForm1::PageControlChange() {
  const int count = CountTracks();
  {
    const QSignalBlocker block(PageControl);
    // With no track loaded the first page is forced; with one track, page 3 is sent back to page
    // 1, while page 2 stays reachable for loading the second file. The blocker keeps this change
    // from calling the handler again.
    if (count == 0 || (count == 1 && PageControl->currentIndex() == 2)) PageControl->setCurrentIndex(0);
  }
  const int track = PageControl->currentIndex() + 1;
  // A page change always previews entry 1, not the row selected on that page.
  if (TrackReady(track)) RenderPreview(track, 1);
  ShowPositionLabels(track);
}

void TForm1::BitBtnChangeImageClick() {
  // Cleared so that a broken picture chosen again is reported again.
  badPicture_.clear();
  // Both dialogs open one after the other; cancelling one does not skip the other.
  ChooseFramePicture(QStringLiteral("Load 720x576 PAL image"), QStringLiteral("Load your PAL 720x576 BMP"),
                     imagePalFileName_, LabelImageChangedPAL);
  ChooseFramePicture(QStringLiteral("Load 720x480 NTSC image"), QStringLiteral("Load your NTSC 720x480 BMP"),
                     imageNtscFileName_, LabelImageChangedNTSC);
}

// One of the two open dialogs of the change-image button. A cancelled dialog keeps the
// file chosen in an earlier use, which is then shown again as the picture.
void TForm1::ChooseFramePicture(const QString& title, const QString& filterName, QString& fileName, QLabel* label) {
  const QString chosen = dialogs_.OpenFile(
      title, filterName + QStringLiteral(" (*.bmp *.BMP);;Pictures (*.bmp *.png *.jpg *.jpeg)"), fileName);
  if (!chosen.isEmpty()) fileName = chosen;
  if (fileName.isEmpty()) return;
  label->setText(fileName);
  LoadPreviewBackground();
}

void TForm1::SetFilmFramePreview(bool on) {
  // Keeps the check box in step when called from LoadSettings, without a second toggled signal.
  if (CheckBoxFilmFrame->isChecked() != on) {
    const QSignalBlocker block(CheckBoxFilmFrame);
    CheckBoxFilmFrame->setChecked(on);
  }
  filmFramePreview_ = on;
  // The film's picture is taken at the start of the entry shown, when there is one.
  const int track = PageControl->currentIndex() + 1;
  // Rendering first sets filmFrameSeconds_ from the current entry, so the background below shows
  // that moment.
  if (on && TrackReady(track)) RenderPreview(track, Page(track).ListBox->currentRow() + 1);
  LoadPreviewBackground();
}

QImage TForm1::FilmFrame() {
  const QSize size(render::kFrameWidth, FrameHeight());
  // The decoded frame is reused until the video, the frame size or the requested time changes.
  if (filmFrame_.isNull() || filmFrameSource_ != aviFileName_ || filmFrame_.size() != size ||
      filmFrameDecodedSeconds_ != filmFrameSeconds_) {
    QString error;
    // The error text is not used; a null picture makes LoadPreviewBackground fall back to the
    // other pictures.
    filmFrame_ = DecodeFilmFrame(aviFileName_, filmFrameSeconds_, size, &error);
    filmFrameSource_ = aviFileName_;
    filmFrameDecodedSeconds_ = filmFrameSeconds_;
  }
  return filmFrame_;
}

void TForm1::LoadPreviewBackground() {
  // The frame is PAL when its height equals kPalFrameHeight and NTSC otherwise, which picks both
  // the user's picture and the built-in one.
  const bool pal = FrameHeight() == render::kPalFrameHeight;
  const QSize size(render::kFrameWidth, FrameHeight());
  preview->resize(size);
  QImage picture;
  // Order of choice: the film frame, then the user's picture for this norm when its file exists,
  // then the built-in picture.
  if (filmFramePreview_ && !aviFileName_.isEmpty()) picture = FilmFrame();
  if (picture.isNull()) {
    const QString own = (pal ? LabelImageChangedPAL : LabelImageChangedNTSC)->text();
    if (!own.isEmpty() && QFileInfo(own).isFile()) {
      QImageReader reader(own);
      picture = reader.read();
      if (picture.isNull()) {
        // The frame keeps its new size; the picture it showed before stays. Each broken
        // file is reported once: the frame is reloaded whenever the window becomes active,
        // and closing the message box activates it again.
        if (own != badPicture_) ReportError(QStringLiteral("%1: %2").arg(own, reader.errorString()));
        badPicture_ = own;
        return;
      }
      badPicture_.clear();
    } else {
      picture = QImage(QLatin1String(pal ? kPalPicture : kNtscPicture));
    }
  }
  // frame_ keeps the picture now on screen.
  frame_ = picture;
  preview->setPixmap(QPixmap::fromImage(frame_));
}

// ---- The run ----

// The run's face in the window: message boxes, caption, progress bar and preview. The
// events handled while the run waits are those of a window whose controls are disabled,
// so only Cancel, the About window and repainting get through.
class TForm1::RunReporter final : public job::JobReporter {
 public:
  explicit RunReporter(TForm1& window) : window_(window) {}
  void ShowMessage(const QString& text, job::MessageKind kind, const QString& caption) override {
    if (kind == job::MessageKind::Information) {
      window_.dialogs_.ShowMessage(text);
    } else {
      // Warnings and errors without a caption get "Error" as the box title.
      window_.dialogs_.Warning(caption.isEmpty() ? QStringLiteral("Error") : caption, text);
    }
  }
  void SetCaption(const QString& text) override { window_.SetCaption(text); }
  void StageStarted(const QString& description) override { window_.ProgressBar->setToolTip(description); }
  void SetProgressRange(int minimum, int maximum) override { window_.ProgressBar->setRange(minimum, maximum); }
  void SetProgress(int value) override { window_.ProgressBar->setValue(value); }
  void ShowPreview(const render::RenderResult& result) override { window_.ShowRender(result); }
  // The run is synchronous: this is what keeps the window painting and the Cancel button clickable
  // while it works.
  void PumpEvents() override { QApplication::processEvents(); }
  // Read at each step of the run; set by Button2Click and closeEvent.
  bool IsCancelled() override { return window_.cancelRequested_; }

 private:
  TForm1& window_;
};

void TForm1::Button2Click() {
  if (running_) {
    // Cancel: the run notices it at its next step and stops its tool.
    cancelRequested_ = true;
    // Disabled so that cancelling is asked only once; SetRunning(false) enables it again.
    Button2->setEnabled(false);
    return;
  }
  job::JobInputs inputs;
  inputs.SourcePath = aviFileName_;
  for (int track = 1; track <= kTrackCount; ++track) {
    job::TrackInput& in = inputs.Tracks[Index(track)];
    in.SubtitlePath = subFileNames_[Index(track)];
    in.Language = Page(track).ComboBoxLang->currentText();
    in.Subtitles = &subtitles_[Index(track)];
    // Styles are read when the run asks for them; SetRunning disables the page control, and with
    // it every style control, so they cannot change meanwhile.
    in.ReadTrackStyle = [this, track] { return ReadTrackStyle(track); };
  }
  // Of the readiness flags only track 1's is handed to the run.
  inputs.Track1Ready = trackReady_[0];
  inputs.DeleteTempFiles = CheckBoxDeleteTemp->isChecked();
  // An empty work root from the settings means the job's default.
  inputs.WorkRoot = workRoot_.isEmpty() ? job::DefaultWorkRoot() : workRoot_;

  cancelRequested_ = false;
  SetRunning(true);
  RunReporter reporter(*this);
  // Returns only when the run has finished, failed or been cancelled; events are pumped inside it
  // through RunReporter.
  lastJob_ = job::RunGenerationJob(inputs, reporter);
  SetRunning(false);
  SetCaption(QString::fromLatin1(kCaptionAtRest));
  // A close asked for during the run is carried out here, and closeEvent then saves the settings
  // as usual.
  if (closeAfterRun_) close();
}

void TForm1::SetRunning(bool running) {
  running_ = running;
  // The page control is disabled as a whole, which disables every page's controls during a run.
  for (QWidget* w : std::initializer_list<QWidget*>{ButtonLoadAvi, CheckBoxDeleteTemp, CheckBoxFilmFrame,
                                                    BitBtnChangeImage, BitBtnSetDefaultValues, PageControl}) {
    w->setEnabled(!running);
  }
  Button2->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Generate Subbed Avi"));
  // Stays enabled in both states: while running it is the Cancel button.
  Button2->setEnabled(true);
  // Drops are refused during a run, and dragEnterEvent and dropEvent check running_ as well.
  setAcceptDrops(!running);
}

// ---- Window ----

void TForm1::SetCaption(const QString& text) {
  setWindowTitle(text);
}

void TForm1::ReportError(const QString& text) { dialogs_.ShowMessage(text); }

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Each activation reloads the background, which is why LoadPreviewBackground reports a broken
  // picture only once.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // The poll of a running tool must go on whatever the window does meanwhile.
    Timer.setInterval(1000);
    if (!running_) Timer.stop();
    LoadPreviewBackground();
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // A close during a run is refused for now; Button2Click closes the window once the run has
  // unwound.
  if (running_) {
    // A run stops cleanly first; the window closes when it has unwound.
    cancelRequested_ = true;
    closeAfterRun_ = true;
    event->ignore();
    return;
  }
  // Without a settings file set through SetSettingsFile nothing is saved.
  if (!settingsPath_.isEmpty()) {
    QSettings settings(settingsPath_, QSettings::IniFormat);
    SaveSettings(settings);
  }
  if (about_) about_->close();
  event->accept();
}

// Only the first dropped URL counts, and only when it is a local file.
static QString DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().isEmpty()) return QString();
  const QUrl url = data->urls().first();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  // The drag is accepted only while idle and for a file with a video or subtitle suffix.
  if (!running_ && !file.isEmpty() && (IsVideoFile(file) || IsSubtitleFile(file))) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString file = DroppedFile(event->mimeData());
  if (running_ || file.isEmpty()) return;
  event->acceptProposedAction();
  // A video replaces the loaded one; a subtitle is loaded into the track of the page being shown.
  if (IsVideoFile(file)) {
    LoadVideo(file);
  } else if (IsSubtitleFile(file)) {
    LoadSubtitleFile(PageControl->currentIndex() + 1, file);
  }
}

// ---- Remembered settings ----

namespace {

// Builds keys such as "ComboBoxFontSize2.ItemIndex" from a control's object name and property.
QString Key(const QString& component, const char* property) { return component + QLatin1Char('.') + QLatin1String(property); }

void ReadIndex(QSettings& s, QComboBox* box) {
  bool ok = false;
  const int index = s.value(Key(box->objectName(), "ItemIndex")).toInt(&ok);
  // A missing, non-numeric or out-of-range index leaves the default in place.
  if (ok && index >= 0 && index < box->count()) {
    const QSignalBlocker block(box);
    box->setCurrentIndex(index);
  }
}

void ReadPosition(QSettings& s, QSlider* bar) {
  bool ok = false;
  const int position = s.value(Key(bar->objectName(), "Position")).toInt(&ok);
  // Not blocked: a remembered position runs offset1Change like a user's move, which keeps the
  // labels in step.
  if (ok && position >= bar->minimum() && position <= bar->maximum()) bar->setValue(position);
}

void ReadColor(QSettings& s, ColorBox* box) {
  // Colours are stored as hex text such as "#FFFFFF"; an invalid or missing value keeps the
  // default colour.
  const QColor color(s.value(Key(box->objectName(), "ColorValue")).toString());
  if (color.isValid()) box->SetColorValue(color);
}

}  // namespace

// Meant to run after the constructor's defaults; every value missing from the file keeps its
// default.
void TForm1::LoadSettings(QSettings& s) {
  s.beginGroup(QStringLiteral("Form1"));
  if (s.contains(QStringLiteral("LabelImageChangedPAL.Caption")))
    LabelImageChangedPAL->setText(s.value(QStringLiteral("LabelImageChangedPAL.Caption")).toString());
  if (s.contains(QStringLiteral("LabelImageChangedNTSC.Caption")))
    LabelImageChangedNTSC->setText(s.value(QStringLiteral("LabelImageChangedNTSC.Caption")).toString());
  // The current state of the box is the fallback when the key is missing.
  CheckBoxDeleteTemp->setChecked(ReadFlag(s.value(QStringLiteral("CheckBoxDeleteTemp.Checked")), CheckBoxDeleteTemp->isChecked()));
  for (TrackPage& p : pages_) ReadIndex(s, p.ComboBoxFontName);
  for (TrackPage& p : pages_) ReadIndex(s, p.ComboBoxFontSize);
  for (TrackPage& p : pages_) ReadIndex(s, p.ComboBoxFontstyle);
  for (TrackPage& p : pages_) ReadIndex(s, p.ComboBoxLang);
  for (TrackPage& p : pages_) ReadIndex(s, p.ComboBoxOutline);
  for (TrackPage& p : pages_) ReadPosition(s, p.offset_or);
  for (TrackPage& p : pages_) ReadPosition(s, p.offset);
  for (TrackPage& p : pages_) ReadColor(s, p.JvColorButtonOutline);
  for (TrackPage& p : pages_) ReadColor(s, p.JvColorButtonText);
  for (TrackPage& p : pages_) ReadIndex(s, p.ComboBoxFontCharset);
  // Only read here; it is applied at the end, after the window's geometry and the labels are in
  // place.
  const bool film = ReadFlag(s.value(QStringLiteral("CheckBoxFilmFrame.Checked")), filmFramePreview_);

  const QByteArray geometry = s.value(QStringLiteral("Window.Geometry")).toByteArray();
  // An empty value means no geometry was saved, and the window keeps the centred place set by its
  // caller.
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  if (s.value(QStringLiteral("Window.State")).toString() == QLatin1String("Minimized"))
    setWindowState(windowState() | Qt::WindowMinimized);
  const QString active = s.value(QStringLiteral("Window.ActiveControl")).toString();
  s.endGroup();

  for (int track = 1; track <= kTrackCount; ++track) ShowPositionLabels(track);
  if (!active.isEmpty()) {
    // Focus is given back only to a named child that can take focus.
    if (QWidget* w = findChild<QWidget*>(active); w && w->focusPolicy() != Qt::NoFocus) w->setFocus();
  }
  // Applying the flag last loads the right background once, and also keeps the check box in step.
  SetFilmFramePreview(film);
}

// Writes the same keys in the same group as LoadSettings reads, so the two must change together.
void TForm1::SaveSettings(QSettings& s) const {
  s.beginGroup(QStringLiteral("Form1"));
  s.setValue(QStringLiteral("LabelImageChangedPAL.Caption"), LabelImageChangedPAL->text());
  s.setValue(QStringLiteral("LabelImageChangedNTSC.Caption"), LabelImageChangedNTSC->text());
  // Flags are stored as "TRUE" or "FALSE" text.
  auto flag = [](bool on) { return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); };
  s.setValue(QStringLiteral("CheckBoxDeleteTemp.Checked"), flag(CheckBoxDeleteTemp->isChecked()));
  auto index = [&](const QComboBox* box) { s.setValue(Key(box->objectName(), "ItemIndex"), box->currentIndex()); };
  auto position = [&](const QSlider* bar) { s.setValue(Key(bar->objectName(), "Position"), bar->value()); };
  auto color = [&](const ColorBox* box) {
    // Colours are written as upper-case hex, e.g. white becomes "#FFFFFF", which ReadColor parses
    // back.
    s.setValue(Key(box->objectName(), "ColorValue"), box->ColorValue().name(QColor::HexRgb).toUpper());
  };
  for (const TrackPage& p : pages_) index(p.ComboBoxFontName);
  for (const TrackPage& p : pages_) index(p.ComboBoxFontSize);
  for (const TrackPage& p : pages_) index(p.ComboBoxFontstyle);
  for (const TrackPage& p : pages_) index(p.ComboBoxLang);
  for (const TrackPage& p : pages_) index(p.ComboBoxOutline);
  for (const TrackPage& p : pages_) position(p.offset_or);
  for (const TrackPage& p : pages_) position(p.offset);
  for (const TrackPage& p : pages_) color(p.JvColorButtonOutline);
  for (const TrackPage& p : pages_) color(p.JvColorButtonText);
  for (const TrackPage& p : pages_) index(p.ComboBoxFontCharset);
  s.setValue(QStringLiteral("CheckBoxFilmFrame.Checked"), flag(filmFramePreview_));
  s.setValue(QStringLiteral("Window.Geometry"), saveGeometry());
  s.setValue(QStringLiteral("Window.State"),
             isMinimized() ? QStringLiteral("Minimized") : QStringLiteral("Normal"));
  const QWidget* focused = focusWidget();
  // An empty name is written when nothing has focus, and LoadSettings then sets no focus.
  s.setValue(QStringLiteral("Window.ActiveControl"), focused ? focused->objectName() : QString());
  s.endGroup();
  // Flushed at once, since the settings object is destroyed straight after on close.
  s.sync();
}

}  // namespace ferlin::app
