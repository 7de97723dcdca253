// PWL point files: the input is the text file of a voltage source's "pwl file=", read when
// the source is set up and followed through a short transient of a small RC circuit.
#include "fuzz_support.h"
#include "run_support.h"

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

char const* const csNetlist = "pwl file\n"
                              "v1 in 0 pwl file=\"input.pwl\"\n"
                              "r1 in out 1k\n"
                              "c1 out 0 1p\n"
                              ".tran 1n 10n\n"
                              ".end\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (chdir(osprey_fuzz::scratch_dir().c_str()) != 0) {
        std::abort();
    }
    osprey_fuzz::init_runs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    (void)osprey_fuzz::input_file(data, size, "input.pwl");
    osprey_fuzz::run_netlist(csNetlist, osprey_fuzz::evAllAnalyses);
    return 0;
}
