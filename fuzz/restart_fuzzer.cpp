// Restart files: the input is a restart file, or its records alone (the header of this
// program's magic and version is then put in front). Either way the closing checksum record
// is appended with the checksum of the bytes, so the fuzzer reaches the records instead of
// stopping at the checksum; each named record read is then taken as a vector of doubles, as
// the engine's parts read theirs.
#include "fuzz_support.h"

#include <voltaic/circuit/save_restore.h>

#include <osprey/info.h>

#include <boost/crc.hpp>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace {

void append_string(std::string& out, std::string_view text) {
    voltaic::save_restore::append_word(out, text.size());
    out += text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string file;
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    std::string header;
    append_string(header, "VOLTAIC4_RESTART");
    if (input.substr(0, header.size()) != header) {
        file = header;
        append_string(file, osprey::info::instance().get_version());
    }
    file += input;
    boost::crc_32_type crc;
    crc.process_bytes(file.data(), file.size());
    append_string(file, "CHECKSUM");
    voltaic::save_restore::append_word(file, crc.checksum());

    std::string const path = osprey_fuzz::input_file(
        reinterpret_cast<std::uint8_t const*>(file.data()), file.size(), "input.rst");
    voltaic::save_restore store;
    if (!store.restore(path, nullptr))
        return 0;
    std::array<double, 64> values{};
    for (auto const& [name, value] : store.data) {
        std::istringstream in(value);
        std::uint64_t count = 0;
        (void)voltaic::save_restore::restore_dbl_vector(in, values.data(), count, values.size());
    }
    return 0;
}
