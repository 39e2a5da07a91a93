#include <iostream>
#include <string>
#include <vector>

#include "converter_main.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return ferlin::converter::run_converter(args, std::cout);
}
