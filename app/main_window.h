// The main window: the source video, three subtitle tracks with their styles and
// languages, the preview frame, the progress bar and the buttons that start every action.
#pragma once

#include "job/generation_job.h"
#include "render/bitmap_renderer.h"
#include "render/track_style.h"
#include "subtitles/subtitle.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSettings;
class QSlider;
class QTabWidget;
class QToolButton;

namespace ferlin::app {

class ColorBox;
class Dialogs;
class TForm2;

inline constexpr int kTrackCount = 3;
inline constexpr char kCaptionAtRest[] = "Ferlin By Morvane";

/// The controls of one track page. Every control carries the track number (1 to 3) as its
/// "tag" property, so one handler serves all three pages.
struct TrackPage {
  QWidget* Page = nullptr;
  QPushButton* ButtonSub = nullptr;
  ColorBox* JvColorButtonText = nullptr;
  ColorBox* JvColorButtonOutline = nullptr;
  QComboBox* ComboBoxOutline = nullptr;
  QComboBox* ComboBoxFontName = nullptr;
  QComboBox* ComboBoxFontstyle = nullptr;
  QComboBox* ComboBoxFontCharset = nullptr;
  QComboBox* ComboBoxFontSize = nullptr;
  QComboBox* ComboBoxLang = nullptr;
  QSlider* offset = nullptr;
  QSlider* offset_or = nullptr;
  QLabel* LabelOffset = nullptr;
  QLabel* LabelOffset_or = nullptr;
  QListWidget* ListBox = nullptr;
  QToolButton* DeleteButton = nullptr;  ///< none on page 1
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  /// `dialogs` receives every message and answers every dialog; `about` is the About
  /// window that "About" shows (may be null).
  explicit TForm1(Dialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  void SetAboutWindow(TForm2* about);
  /// The settings file written when the window closes (none: nothing is written).
  void SetSettingsFile(const QString& path) { settingsPath_ = path; }
  /// The folder the runs work in; empty means the per-user default.
  void SetWorkRoot(const QString& root) { workRoot_ = root; }

  // ---- Handlers (public so that the headless tests can drive them like clicks) ----

  /// The defaults; `fromDefaultsButton` also forgets the user's preview pictures.
  void FormCreate(bool fromDefaultsButton = false);
  /// "Load Avi": asks for a video, then analyses it.
  void ButtonLoadAviClick();
  /// Analyses `path` as the source video (also used by drag and drop).
  void LoadVideo(const QString& path);
  /// A track's load button: asks for a subtitle file, then loads it.
  void ButtonSub1Click(int track);
  /// Loads `path` into `track` as if it had been chosen in the track's dialog.
  void LoadSubtitleFile(int track, const QString& path);
  /// "Delete Job" on page 2 (tracks 2 and 3) and page 3 (track 3).
  void DeleteButtonSub2Click();
  void JvSpeedButton3Click();
  /// The user selected another track page.
  void PageControlChange();
  /// A colour, the charset, a position or the selected entry of `track` changed.
  void offset1Change(int track);
  /// The font name, style, size or outline width of `track` changed.
  void sizechange(int track);
  /// Lets the user choose a PAL picture and an NTSC picture for the preview.
  void BitBtnChangeImageClick();
  /// Sizes the preview frame for the video standard and loads its picture.
  void LoadPreviewBackground();
  /// "Generate Subbed Avi" (and "Cancel" while a run is under way).
  void Button2Click();

  // ---- State ----

  /// The track's current style, read from its page.
  render::TrackStyle ReadTrackStyle(int track) const;
  void EnableStyleControls(int track);
  void DisableStyleControls(int track);
  /// Number of leading tracks with a subtitle file (0 to 3).
  int CountTracks() const;
  bool TrackReady(int track) const { return trackReady_[Index(track)]; }
  void SetTrackReady(int track, bool ready) { trackReady_[Index(track)] = ready; }
  const subtitles::TSubtitle& Subtitle(int track) const { return subtitles_[Index(track)]; }
  QString SubtitleFileName(int track) const { return subFileNames_[Index(track)]; }
  QString VideoFileName() const { return aviFileName_; }
  double SourceFrameRate() const { return sourceFrameRate_; }
  int SourceAudioStreamCount() const { return sourceAudioStreamCount_; }
  /// 576 for PAL (exactly 25.0 frames per second), else 480.
  int FrameHeight() const;
  bool Running() const { return running_; }
  /// How the last run from the window ended.
  const job::JobResult& LastJob() const { return lastJob_; }

  /// The preview: the frame picture as shown and the last rendered subtitle picture with
  /// its place relative to the frame.
  QImage PreviewFrame() const { return frame_; }
  const render::RenderResult& LastRender() const { return lastRender_; }

  /// Uses a frame of the loaded film as the preview background instead of the still.
  void SetFilmFramePreview(bool on);

  /// The remembered settings: read after the defaults, written at close.
  void LoadSettings(QSettings& settings);
  void SaveSettings(QSettings& settings) const;

  TrackPage& Page(int track) { return pages_[Index(track)]; }

  // Controls outside the track pages, named as the window always named them.
  QPushButton* ButtonLoadAvi = nullptr;
  QCheckBox* CheckBoxDeleteTemp = nullptr;
  QCheckBox* CheckBoxFilmFrame = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* Button2 = nullptr;
  QToolButton* BitBtnChangeImage = nullptr;
  QToolButton* BitBtnSetDefaultValues = nullptr;
  QPushButton* Button3 = nullptr;
  QTabWidget* PageControl = nullptr;
  QLabel* preview = nullptr;
  QLabel* preview2 = nullptr;
  QLabel* LabelImageChangedPAL = nullptr;
  QLabel* LabelImageChangedNTSC = nullptr;
  /// The poll timer of a running tool; disabled at rest.
  QTimer Timer;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class PageView;
  class RunReporter;
  friend class PageView;
  friend class RunReporter;

  static int Index(int track) { return track - 1; }
  int TrackOfSender() const;
  void BuildWindow();
  void ChooseFramePicture(const QString& title, const QString& filterName, QString& fileName, QLabel* label);
  void BuildTrackPage(int track);
  void FillFontList(QComboBox* box) const;
  void ShowPositionLabels(int track);
  void RenderPreview(int track, int entry);
  void ShowRender(const render::RenderResult& result);
  void ClearOverlay();
  void SetCaption(const QString& text);
  void SetRunning(bool running);
  void ReportError(const QString& text);
  QImage FilmFrame();

  Dialogs& dialogs_;
  QPointer<TForm2> about_;
  std::array<TrackPage, kTrackCount> pages_;
  std::array<subtitles::TSubtitle, kTrackCount> subtitles_;
  std::array<bool, kTrackCount> trackReady_{};
  std::array<QString, kTrackCount> subFileNames_;
  QString aviFileName_;
  QString imagePalFileName_;
  QString imageNtscFileName_;
  double sourceFrameRate_ = 0.0;
  int sourceAudioStreamCount_ = 0;
  QImage frame_;
  render::RenderResult lastRender_;
  bool running_ = false;
  bool cancelRequested_ = false;
  bool closeAfterRun_ = false;
  QString settingsPath_;
  QString workRoot_;
  job::JobResult lastJob_;
  bool filmFramePreview_ = false;
  QString filmFrameSource_;
  double filmFrameSeconds_ = -1.0;         // where the film frame is taken; -1: the middle
  double filmFrameDecodedSeconds_ = -1.0;  // where filmFrame_ was taken
  QString badPicture_;  // a user picture that could not be read, already reported
  QImage filmFrame_;
};

}  // namespace ferlin::app
