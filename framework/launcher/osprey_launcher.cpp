// The launcher: hands the command line to the framework and exits with its result.
#include "osprey/main.h"

int main(int argc, char** argv) {
    return osprey::main::run(argc, argv);
}
