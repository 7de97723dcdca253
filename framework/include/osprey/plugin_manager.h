// Loads plug-ins by name. A name gets the platform suffix when it has none and is looked for
// in the "plugin_path" directories, in order, and then in "plugins" under the installation
// root. Loading a loaded plug-in only counts a reference; the last unload calls the plug-in's
// exit entry and unloads it. The first loaded plug-in with a main entry provides the
// program's main routine.
#pragma once

#include "osprey/export.h"
#include "osprey/platform/dynamic_library.h"
#include "osprey/plugin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace osprey {

class OSPREY_API plugin_manager {
public:
    struct plugin {
        std::string name; // base name: file name without directory and suffix
        std::string path; // the file loaded
        platform::dynamic_library library;
        int references = 0;
        osprey_plugin_main_fn main = nullptr;
        osprey_plugin_exit_fn exit = nullptr;
    };

    static plugin_manager& instance();
    // Unloads the plug-ins named on the command line (last loaded first), calling their exits.
    static void shutdown();

    plugin_manager(plugin_manager const&) = delete;
    plugin_manager& operator=(plugin_manager const&) = delete;
    ~plugin_manager();

    // Loads (or counts another reference to) a plug-in. Failures are reported on the
    // framework's channels and return false: not found ("osprey/warn"), not loadable or init
    // returning 0 ("osprey/error"). An exception from init is reported and rethrown. An init
    // that asked for the program to end (defer_exit) throws exit_with_code, unreported.
    bool load_plugin(std::string const& name);
    // Called by a plug-in's init that reported its own failure and needs the program to end
    // with that code: load_plugin then throws exit_with_code(code).
    static void defer_exit(std::int32_t code);
    // Drops one reference; at zero calls the exit entry and unloads.
    void unload_plugin(std::string const& name);

    // Loads plug-ins named on the command line; these are the ones shutdown unloads.
    void load_command_line_plugins(std::vector<std::string> const& names);

    void set_search_path(std::vector<std::string> dirs) { search_path_ = std::move(dirs); }
    [[nodiscard]] std::vector<std::string> const& get_search_path() const { return search_path_; }
    // The file a name would load, or "" when none exists.
    [[nodiscard]] std::string find_plugin_file(std::string const& name) const;

    [[nodiscard]] bool is_loaded(std::string const& name) const;
    [[nodiscard]] plugin const* get_plugin(std::string const& name) const;
    [[nodiscard]] std::unordered_map<std::string, std::unique_ptr<plugin>> const&
    get_plugins() const {
        return plugins_;
    }

    // The chosen main routine, or null, and the plug-in that provides it.
    [[nodiscard]] osprey_plugin_main_fn get_main() const { return main_; }
    [[nodiscard]] std::string const& get_main_name() const { return main_name_; }

    // "_osprey_plugin_init_" etc. followed by the base name.
    static std::string init_symbol(std::string const& base);
    static std::string main_symbol(std::string const& base);
    static std::string exit_symbol(std::string const& base);
    static std::string base_name(std::string const& name);

private:
    plugin_manager() = default;

    std::vector<std::string> search_path_;
    std::unordered_map<std::string, std::unique_ptr<plugin>> plugins_;
    std::vector<std::string> command_line_plugins_;
    osprey_plugin_main_fn main_ = nullptr;
    std::string main_name_;
    std::int32_t deferred_exit_ = 0;
};

} // namespace osprey
