// The S-parameter readers (Touchstone and Spectre, chosen by the first character) on an
// arbitrary file, then the preprocessing and the admittance conversion of what they read.
#include "fuzz_support.h"

#include <polefit/fatal_error.h>
#include <polefit/s_parameter_data.h>
#include <polefit/y_parameter_data.h>

#include <iostream>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static bool const quiet = [] {
        std::cerr.setstate(std::ios::failbit);
        std::cout.setstate(std::ios::failbit);
        return true;
    }();
    (void)quiet;
    std::string const path = osprey_fuzz::input_file(data, size, "input.s2p");
    try {
        polefit::y_parameter_data y;
        y.file_name = path;
        y.precond_factor = size % 2 == 0 ? 0.0 : 0.5;
        (void)y.generate_yparams();
    } catch (polefit::fatal_error const&) {
        // Bad input: the message and the exit code are the reader's.
    }
    return 0;
}
