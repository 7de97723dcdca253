// The results repository reader on an arbitrary directory tree: the input is unpacked into a
// scratch repository (resdb_archive.h), which is opened read-only (reading every set), and the
// values of every result are read.
#include "fuzz_support.h"
#include "resdb_archive.h"

#include <resdbapi/exceptions.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <filesystem>

namespace {

void read_values(resdbapi::set_container const& container) {
    for (auto const& [name, s] : container.get_sets()) {
        for (resdbapi::result const& r : s->get_results())
            (void)r.get_data();
        read_values(*s);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::filesystem::path const root =
        std::filesystem::path(osprey_fuzz::scratch_dir()) / "repository";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    resdb_archive::unpack(std::string_view(reinterpret_cast<char const*>(data), size), root);
    try {
        resdbapi::repository repo(root.string(), resdbapi::repository::et_access::read_only);
        read_values(repo);
    } catch (resdbapi::invalid const&) {
        // A file that is no repository file (corrupt_file), or a name it refers to that is missing.
    } catch (resdbapi::duplicate const&) {
        // A result name listed twice.
    } catch (resdbapi::filesystem_error const&) {
        // A path that cannot be read.
    }
    return 0;
}
