// The ASCII results import on an arbitrary text, into a repository held in memory; then the
// values of every result it made are read.
#include "ascii_to_resdb.h"

#include <resdbapi/exceptions.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<char const*>(data), size));
    resdbapi::repository repo;
    try {
        resdbtool::read_ascii(in, "input", repo, resdbtool::ascii_import_options{});
    } catch (resdbtool::ascii_error const&) {
        // A text the import cannot read: refused with its line and reason.
    } catch (resdbapi::invalid const&) {
        // A value line naming a signal the list lacks.
    }
    for (auto const& [name, s] : repo.get_sets()) {
        for (resdbapi::result const& r : s->get_results())
            (void)r.get_data();
    }
    return 0;
}
