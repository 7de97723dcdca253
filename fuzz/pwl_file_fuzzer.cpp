// PWL point files: the input is the text file of a voltage source's "pwl file=", read when
// the source is set up and followed through a short transient of a small RC circuit. The
// transient's error check is absolute by default, so points of terravolts made it cut the step
// towards the rounding limit, millions of points in 10 ns: the smallest step of 1 ps bounds a
// run to 10^4 points, and only a reader or a run out of proportion to that is a finding.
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
                              ".tran 1n 10n tmin=1p\n"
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
