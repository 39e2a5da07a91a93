// `ferlin generate` without the window program around it: the same command code, linked
// into a small program so the end-to-end tests do not depend on the window's build.
#include "app/generate_command.h"

#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "generate") == 0) return ferlin::app::RunGenerateCommand(argc, argv);
  return 2;
}
