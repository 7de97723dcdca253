// The SDF waveform reader on an arbitrary file.
#include "fuzz_support.h"

#include <sgdfapi/file.h>

#include <boost/lexical_cast.hpp>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const path = osprey_fuzz::input_file(data, size, "input.sdf");
    try {
        sgdfapi::file f(path, sgdfapi::file::em_read);
    } catch (sgdfapi::invalid const&) {
        // A point count the file cannot hold.
    } catch (boost::bad_lexical_cast const&) {
        // A count that is not a number.
    }
    return 0;
}
