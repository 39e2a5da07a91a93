// Start-up of the window program. With the sub-command "generate" the whole job runs
// without a window, so no widget (and no display connection) is made in that case.
#include <QApplication>
#include <QLabel>

#include <cstdio>
#include <cstring>

#ifdef FERLIN_HAVE_GENERATE_COMMAND
#include "generate_command.h"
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
  QApplication::setApplicationName(QStringLiteral("Ferlin"));
  QLabel placeholder(QStringLiteral("Ferlin By Morvane"));
  placeholder.show();
  return app.exec();
}
