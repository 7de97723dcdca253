// punchcmp: compares a regression punch file with a golden one and grades the differences.
#include "context.h"
#include "run.h"

#include <cstdio>

int main(int argc, char** argv) {
    punchcmp::context cx(stderr);
    int const code = punchcmp::run(cx, argc, argv);
    std::fflush(stderr);
    return code;
}
