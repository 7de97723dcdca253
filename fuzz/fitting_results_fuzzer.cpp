// The fitting-results stream reader on arbitrary bytes; a record read whole is written back
// and read again, which must give the same stream.
#include <prfapi/fitting_results.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<char const*>(data), size));
    prfapi::fitting_results r;
    if (!r.read_result_stream(in)) {
        return 0;
    }
    (void)r.get_mem_usage();
    std::ostringstream out;
    if (!r.write_result_stream(out)) {
        std::abort();
    }
    std::istringstream again(out.str());
    prfapi::fitting_results copy;
    if (!copy.read_result_stream(again)) {
        std::abort(); // what the writer wrote must read back
    }
    std::ostringstream out2;
    if (!copy.write_result_stream(out2) || out2.str() != out.str()) {
        std::abort();
    }
    return 0;
}
