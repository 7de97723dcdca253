// Init and force files: the input is the file that an operating point's rdinit and a short
// transient's rdinit and rdforce name, read through the native dialect into the node sets and
// initial conditions of a small RC circuit that is then set up and run. Forced values of any
// size drive the transient's absolute error check, so its smallest step of 1 ps bounds a run
// to 4000 points.
#include "fuzz_support.h"
#include "run_support.h"

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

char const* const csNetlist = "init file\n"
                              "v1 in 0 dc 1\n"
                              "r1 in out 1k\n"
                              "c1 out 0 1p\n"
                              "r2 out mid 1k\n"
                              "d1 mid 0 dmod\n"
                              ".model dmod d is=1e-14\n"
                              ".op rdinit=\"input.ic\"\n"
                              ".tran 1n 4n tmin=1p rdinit=\"input.ic\" rdforce=\"input.ic\"\n"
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
    (void)osprey_fuzz::input_file(data, size, "input.ic");
    osprey_fuzz::run_netlist(csNetlist, osprey_fuzz::evAllAnalyses);
    return 0;
}
