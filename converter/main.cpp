#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "converter_main.h"

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return ferlin::converter::run_converter(args, std::cout);
    } catch (const std::bad_alloc&) {
        // The converter's parts report failures as values; only running out of memory in
        // the middle of the standard library ends up here.
        std::cout << "Out of memory" << std::endl;
        return ferlin::converter::kExitFailure;
    }
}
