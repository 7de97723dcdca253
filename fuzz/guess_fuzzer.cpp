// The initial guess: the input is guess.dat, read at the first operating point of a small
// circuit when the run asks for a guess ("+ node value" lines; names the circuit lacks warned
// about).
#include "fuzz_support.h"
#include "run_support.h"

#include <osprey/options.h>

#include <cstdint>
#include <cstdlib>

#include <unistd.h>

namespace {

char const* const csNetlist = "guess\n"
                              "v1 in 0 dc 1\n"
                              "r1 in out 1k\n"
                              "d1 out 0 dmod\n"
                              ".model dmod d is=1e-14\n"
                              "x1 out 0 half\n"
                              ".subckt half a b\n"
                              "r1 a m 2k\n"
                              "r2 m b 2k\n"
                              ".ends\n"
                              ".op\n"
                              ".end\n";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (chdir(osprey_fuzz::scratch_dir().c_str()) != 0) {
        std::abort();
    }
    osprey_fuzz::init_runs();
    osprey::options::instance().set_option_as<bool>("cml::guess", true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    (void)osprey_fuzz::input_file(data, size, "guess.dat");
    osprey_fuzz::run_netlist(csNetlist, osprey_fuzz::evAllAnalyses);
    return 0;
}
