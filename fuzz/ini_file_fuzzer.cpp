// The INI reader of the schematic-host layer: the input is a settings file. Every section and
// key it names is read, a key is written back, and the written text must read the same again.
// The input is also a registry key text, whose file must be refused or lie under the root.
#include <host/platform/ini_file.h>
#include <host/platform/registry_store.h>

#include <filesystem>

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
    std::string const key_file = host::platform::registry_store("/registry").key_file(text);
    if (!key_file.empty()) {
        std::filesystem::path const normal = std::filesystem::path(key_file).lexically_normal();
        if (normal.string().rfind("/registry/", 0) != 0 ||
            key_file.find('\0') != std::string::npos) {
            std::abort();
        }
        for (auto const& part : normal) {
            if (part == "..") {
                std::abort();
            }
        }
    }
    return 0;
}
