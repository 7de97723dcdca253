// The punch comparer's reader on an arbitrary file: read as the reference and as the
// comparison file and compared with itself, then indexed (on a copy). The first byte picks the
// byte order, -desert and the listing of records as they are read.
#include "fuzz_support.h"

#include "compare.h"
#include "context.h"
#include "fatal.h"
#include "reader.h"

#include "pch/dp_buffer.h"

#include <cstdio>

namespace {

std::FILE* sink() {
    static std::FILE* const f = std::fopen("/dev/null", "w");
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    unsigned const choice = size > 0 ? data[0] : 0u;
    pch_comparer::reverse_bytes = (choice & 1u) != 0 ? 0 : 1;
    std::string const path = osprey_fuzz::input_file(data, size, "input.pun");
    {
        punchcmp::context cx(sink());
        cx.glDefaultChecking = 1;
        cx.desert = (choice & 2u) != 0 ? 1 : 0;
        cx.debug = (choice & 4u) != 0 ? 1 : 0;
        try {
            punchcmp::PF* ref = punchcmp::dp_PF_alloc(cx, path.c_str());
            punchcmp::PF* com = punchcmp::dp_PF_alloc(cx, path.c_str());
            punchcmp::readfile(cx, ref);
            punchcmp::print_signal_totals(cx);
            punchcmp::readfile(cx, com);
            if (cx.desert != 0) {
                punchcmp::convert_signal_names(ref);
                punchcmp::convert_signal_names(com);
            }
            (void)punchcmp::dp_rerun(cx, ref, com);
        } catch (punchcmp::fatal_exit const&) {
            // An unknown data format: the run ends there.
        }
    }
    std::string const copy = osprey_fuzz::input_file(data, size, "index.pun");
    punchcmp::context cx(sink());
    cx.pch_index = 1;
    try {
        punchcmp::readfile(cx, punchcmp::dp_PF_alloc(cx, copy.c_str()));
    } catch (punchcmp::fatal_exit const&) {
    }
    return 0;
}
