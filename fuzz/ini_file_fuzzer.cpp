// The INI reader of the schematic-host layer: the input is a settings file. Every section and
// key it names is read, a key is written back, and the written text must read the same again.
#include <host/platform/ini_file.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    host::platform::ini_file file = host::platform::ini_file::parse(text);
    for (std::string const& section : file.section_names()) {
        (void)file.read_string(section, "InstallationDirectory", "none");
        (void)file.read_string(section, section, "", host::platform::ini_file::csLongValue);
    }
    if (file.write_string("SimPrefs_Voltaic", "ShowHints", "1")) {
        host::platform::ini_file again = host::platform::ini_file::parse(file.text());
        if (again.read_string("simprefs_voltaic", "showhints", "") != "1") {
            std::abort();
        }
    }
    return 0;
}
