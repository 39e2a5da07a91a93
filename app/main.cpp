// Start-up of the window program. With the sub-command "generate" the whole job runs
// without a window, so no widget (and no display connection) is made in that case.
#include <QApplication>

#include <cstdio>
#include <cstring>

#ifdef FERLIN_HAVE_WINDOW
#include "app/about_window.h"
#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/main_window.h"

#include <QScreen>
#include <QStyle>
#else
#include <QLabel>
#endif

#ifdef FERLIN_HAVE_GENERATE_COMMAND
#include "app/generate_command.h"
#endif

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "generate") == 0) {
#ifdef FERLIN_HAVE_GENERATE_COMMAND
    return ferlin::app::RunGenerateCommand(argc, argv);
#else
    std::fprintf(stderr, "ferlin: the generate command is not available in this build\n");
    return 1;
#endif
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ferlin"));
  QApplication::setApplicationDisplayName(QStringLiteral("Ferlin"));
  QApplication::setApplicationVersion(QStringLiteral("1.9"));

#ifdef FERLIN_HAVE_WINDOW
  using namespace ferlin::app;
  // Qt's own style, the same on every desktop, so the fixed layout looks as designed.
  QApplication::setStyle(QStringLiteral("Fusion"));

  QtDialogs dialogs;
  const QString settingsPath = SettingsFilePath();
  QSettings settings(settingsPath, QSettings::IniFormat);
  const WebAddresses web = ReadWebAddresses(settings);

  TForm1 window(dialogs);
  dialogs.SetParent(&window);
  window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                         QGuiApplication::primaryScreen()->availableGeometry()));
  TForm2 about(dialogs, web);
  about.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, about.size(),
                                        QGuiApplication::primaryScreen()->availableGeometry()));
  window.SetAboutWindow(&about);
  window.SetWorkRoot(settings.value(QStringLiteral("WorkRoot")).toString());
  // The remembered values win over the defaults that the window has just set.
  window.LoadSettings(settings);
  window.SetSettingsFile(settingsPath);
  window.show();
  const int status = app.exec();
  // Every address stays in the file, so a user finds each one there to change it.
  QSettings after(settingsPath, QSettings::IniFormat);
  WriteWebAddresses(after, web);
  return status;
#else
  QLabel placeholder(QStringLiteral("Ferlin By Morvane"));
  placeholder.show();
  return app.exec();
#endif
}
