// A whole run of the native dialect: the input is the netlist, taken through the parse, the
// tree walk, the expansion, the topology checks, the set-up and its operating points (other
// analyses dropped, iterations capped). The run happens in an empty scratch directory, so the
// files a netlist names are missing unless another target's input left one there.
#include "fuzz_support.h"
#include "run_support.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (chdir(osprey_fuzz::scratch_dir().c_str()) != 0) {
        std::abort();
    }
    osprey_fuzz::init_runs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    osprey_fuzz::run_netlist(std::string(reinterpret_cast<char const*>(data), size),
                             osprey_fuzz::evOperatingPoints);
    return 0;
}
