// Net-assertion rule files: the input is the file of the command line's net assertions, read
// into a rule set that is then asked for the assertions of a few net names (patterns compiled
// and matched). A number that cannot be read and a pattern that does not compile are reported
// with their lines and skipped.
#include "fuzz_support.h"

#include <voltaic/assertions/assert_minmax.h>
#include <voltaic/assertions/net_assertions.h>

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const path = osprey_fuzz::input_file(data, size, "rules.txt");
    voltaic::output::net_assertions rules;
    static_cast<void>(rules.read_file(path));
    for (char const* net : {"vdd", "x1.out", "gnd!", "", "a.b.c.vdd_core"}) {
        std::unique_ptr<voltaic::output::assert_minmax> const a(rules.create_assert(net));
        (void)a;
    }
    return 0;
}
