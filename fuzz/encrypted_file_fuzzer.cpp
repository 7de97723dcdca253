// The encrypted-file reader on arbitrary text, with a fixed pass phrase of this target (the
// seeds were written with it, so the fuzzer starts from files that decrypt).
#include <osprey/encryption.h>

#include <charconv>
#include <cstdint>
#include <string>

namespace {

// Key derivation costs time in proportion to the iteration count the header names: inputs
// that ask for more than the seeds' count would only make the run slow, not reach new code.
bool cheap_enough(std::string const& text) {
    std::size_t const at = text.find("iterations:");
    if (at == std::string::npos) {
        return true;
    }
    std::size_t p = at + 11;
    while (p < text.size() && text[p] == ' ') {
        ++p;
    }
    std::uint64_t n = 0;
    auto const r = std::from_chars(text.data() + p, text.data() + text.size(), n);
    return r.ec != std::errc() || n <= 2000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    if (!cheap_enough(text)) {
        return 0;
    }
    osprey::encryption::buffer reader("fuzz target pass phrase");
    if (reader.read_encrypted_text(text, "input.enl")) {
        (void)reader.get_header_value("parser");
    }
    return 0;
}
