// The headless host's project reader: the input is an XML project file. A file is either read
// or refused with a project_error, never anything else.
#include <host/headless/project_file.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);
    try {
        auto const p = host::headless::parse_project_text(text, "/fuzz/project.xml");
        std::size_t pins = 0;
        for (auto const& d : p.documents) {
            for (auto const& c : d.components) {
                pins += c.pins.size();
            }
        }
        (void)pins;
    } catch (host::headless::project_error const&) {
    }
    return 0;
}
