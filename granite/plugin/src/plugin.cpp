// The plug-in granite: loads the parser framework and the four dialect parsers, native first so
// that it becomes the default dialect, sets the cache-directory options and relays the circuit
// framework's message channels; its exit undoes this and shuts the framework singletons down.
#include "output_repeater.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/language/framework.h>
#include <granite/parser/framework.h>
#include <osprey/options.h>
#include <osprey/os/os.h>
#include <osprey/plugin.h>
#include <osprey/plugin_manager.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace granite {

granite_output_repeater* glGraniteOutputRepeater = nullptr;

namespace {

// Load order: the first dialect to initialise is the default dialect.
char const* const csLoadOrder[] = {"granite_parser", "granite_parser_voltaic3",
                                   "granite_parser_pspice", "granite_parser_isspice",
                                   "granite_parser_spectre"};
char const* const csUnloadOrder[] = {"granite_parser_voltaic3", "granite_parser_pspice",
                                     "granite_parser_isspice", "granite_parser_spectre",
                                     "granite_parser"};

// Without a home directory the fitting cache goes to the system's temporary directory: the
// file-system root is no place for it (and is not writable for most users).
std::string prf_cache_default(std::string const& home) {
    if (!home.empty())
        return home + "/.prfCache";
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        temp = "/tmp";
    return (temp / ".prfCache").generic_string();
}

} // namespace

int osprey_plugin_init_granite() {
    if (!glGraniteOutputRepeater)
        glGraniteOutputRepeater = new granite_output_repeater();

    // An option given on the command line keeps its value.
    std::string const home = osprey::os::getenv_as<std::string>("HOME");
    auto& options = osprey::options::instance();
    options.set_option_as<std::string>("va_cache_dir", home + "/.verilogaCache");
    options.set_option_as<std::string>("prf_cache_dir", prf_cache_default(home));

    // A plug-in that cannot be found or loaded is reported by the manager; the others still load.
    auto& manager = osprey::plugin_manager::instance();
    for (char const* name : csLoadOrder)
        (void)manager.load_plugin(name);
    return 1;
}

void osprey_plugin_exit_granite() {
    auto& manager = osprey::plugin_manager::instance();
    for (char const* name : csUnloadOrder)
        manager.unload_plugin(name);
    parser::framework::shutdown();
    language::framework::shutdown();
    // The device plug-ins' factories, groups, preprocessors and shared-parameter factories.
    circuit::devices::shutdown();
    delete glGraniteOutputRepeater;
    glGraniteOutputRepeater = nullptr;
}

} // namespace granite

// No exception crosses the plug-in boundary.
OSPREY_PLUGIN_EXPORT int _osprey_plugin_init_granite() {
    try {
        return granite::osprey_plugin_init_granite();
    } catch (std::exception const& e) {
        std::cerr << "granite: " << e.what() << std::endl;
        return 0;
    }
}

OSPREY_PLUGIN_EXPORT void _osprey_plugin_exit_granite() {
    try {
        granite::osprey_plugin_exit_granite();
    } catch (std::exception const& e) {
        std::cerr << "granite: " << e.what() << std::endl;
    }
}
