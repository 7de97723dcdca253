// The plug-in granite: loads the parser framework and the native dialect parser, which becomes
// the default dialect, and leaves the other dialects to load when a netlist first asks for
// their parser (their extensions are entered here, so that a file's dialect is known before);
// sets the cache-directory options and relays the circuit framework's message channels; its
// exit undoes this and shuts the framework singletons down.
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
#include <set>
#include <string>
#include <system_error>

namespace granite {

granite_output_repeater* glGraniteOutputRepeater = nullptr;

namespace {

// Load order: the first dialect to initialise is the default dialect.
char const* const csLoadOrder[] = {"granite_parser", "granite_parser_voltaic3"};
char const* const csUnloadOrder[] = {"granite_parser_voltaic3", "granite_parser_pspice",
                                     "granite_parser_isspice", "granite_parser_spectre",
                                     "granite_parser"};

// The dialects loaded on demand: most runs read one dialect, and each plug-in maps some
// hundreds of kilobytes of code and tables.
struct deferred_dialect {
    char const* plugin;
    char const* parser;
    char const* extension;
};
deferred_dialect const csDeferred[] = {{"granite_parser_pspice", "pspice", "pspice"},
                                       {"granite_parser_isspice", "isspice", "isspice"},
                                       {"granite_parser_spectre", "spectre", "scs"}};
// The deferred dialects whose plug-in is present and not asked for yet.
std::set<std::string> glPending;

// The parser registry's loader: loads the pending plug-in of the dialect.
bool load_dialect(std::string const& parser) {
    for (deferred_dialect const& d : csDeferred) {
        if (parser == d.parser && glPending.erase(d.plugin) != 0) {
            return osprey::plugin_manager::instance().load_plugin(d.plugin);
        }
    }
    return false;
}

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
    auto& parsers = parser::framework::instance();
    // Without the native dialect the next one loaded becomes the default: all load now.
    bool const defer = !parsers.get_default_parser().empty();
    for (deferred_dialect const& d : csDeferred) {
        // An absent one is asked for all the same: the manager reports it here, as before.
        if (defer && !manager.is_loaded(d.plugin) && !manager.find_plugin_file(d.plugin).empty()) {
            glPending.insert(d.plugin);
            parsers.register_extension(d.extension, d.parser);
        } else {
            (void)manager.load_plugin(d.plugin);
        }
    }
    parsers.set_loader(&load_dialect);
    return 1;
}

void osprey_plugin_exit_granite() {
    auto& manager = osprey::plugin_manager::instance();
    // A dialect still pending holds no reference of this plug-in.
    for (char const* name : csUnloadOrder)
        if (glPending.count(name) == 0)
            manager.unload_plugin(name);
    glPending.clear();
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
