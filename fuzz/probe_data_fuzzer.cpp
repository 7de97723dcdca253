// The probe-data reader on an arbitrary file: every analysis block, its headers and every
// signal's values.
#include "fuzz_support.h"

#include <psdatapi/file.h>

#include <boost/lexical_cast.hpp>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const path = osprey_fuzz::input_file(data, size, "input.dat");
    try {
        psdatapi::file f(path, psdatapi::file::em_read);
        for (auto& a : f.analyses) {
            try {
                (void)a.get_header_num_points();
                (void)a.get_header_num_signals();
                (void)a.get_header_data_size();
                (void)a.get_header_end_sweep();
            } catch (psdatapi::invalid const&) {
            } catch (boost::bad_lexical_cast const&) {
            }
            for (auto& s : a.signals) {
                (void)s.get_sweep_values();
                (void)s.get_y_values();
                (void)s.get_imag_values();
            }
        }
    } catch (psdatapi::invalid const&) {
        // An unreadable block or a section it does not hold: refused with its reason.
    } catch (boost::bad_lexical_cast const&) {
        // A header that should hold a number does not.
    }
    return 0;
}
