#include "osprey/plugin_manager.h"

#include "osprey/exceptions.h"
#include "osprey/info.h"
#include "osprey/output/proxy.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string_view>

namespace osprey {

namespace {
std::recursive_mutex lock;
plugin_manager* csInstance = nullptr;

template <class F> F as_function(void* p) {
    // POSIX guarantees that dlsym's object pointer converts to a function pointer.
    F f;
    static_assert(sizeof f == sizeof p);
    std::memcpy(&f, &p, sizeof f);
    return f;
}
} // namespace

plugin_manager& plugin_manager::instance() {
    std::lock_guard g(lock);
    if (!csInstance)
        csInstance = new plugin_manager();
    return *csInstance;
}

void plugin_manager::shutdown() {
    std::lock_guard g(lock);
    if (!csInstance)
        return;
    auto names = csInstance->command_line_plugins_;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        csInstance->unload_plugin(*it);
    delete csInstance;
    csInstance = nullptr;
}

plugin_manager::~plugin_manager() {
    // Plug-ins that other plug-ins loaded stay mapped until the process ends: their code may
    // still be referenced by objects that outlive the manager. Only their records go.
    for (auto& [n, p] : plugins_)
        (void)p->library.release();
}

std::string plugin_manager::init_symbol(std::string const& base) {
    return "_osprey_plugin_init_" + base;
}
std::string plugin_manager::main_symbol(std::string const& base) {
    return "_osprey_plugin_main_" + base;
}
std::string plugin_manager::exit_symbol(std::string const& base) {
    return "_osprey_plugin_exit_" + base;
}

std::string plugin_manager::base_name(std::string const& name) {
    // What std::filesystem::path::stem gives, from the plain text: every load and every query
    // asks for it, and a path object split the name into components each time.
    std::string const file = platform::with_shared_object_suffix(name);
    std::string_view leaf(file);
    if (auto const slash = leaf.rfind('/'); slash != std::string_view::npos)
        leaf.remove_prefix(slash + 1);
    if (leaf == "." || leaf == "..")
        return std::string(leaf);
    auto const dot = leaf.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot == 0)
        return std::string(leaf);
    return std::string(leaf.substr(0, dot));
}

namespace {
// d joined with file as a path joins them: a separator between them unless d is empty or
// already ends in one.
std::string joined(std::string const& d, std::string const& file) {
    std::string out;
    out.reserve(d.size() + 1 + file.size());
    out = d;
    if (!out.empty() && out.back() != '/')
        out += '/';
    out += file;
    return out;
}

// A regular file, links followed (any failure counts as not found).
bool is_regular(std::string const& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

std::string plugin_manager::find_plugin_file(std::string const& name) const {
    // Plain texts and one stat a candidate: every run looks for some twenty plug-ins, a dozen of
    // them absent, and path objects cost more than the look-ups.
    std::string file = platform::with_shared_object_suffix(name);
    if (file.find('/') != std::string::npos)
        return is_regular(file) ? file : "";
    for (auto const& d : search_path_) {
        std::string candidate = joined(d, file);
        if (is_regular(candidate))
            return candidate;
    }
    std::string candidate = joined(joined(info::instance().get_root(), "plugins"), file);
    return is_regular(candidate) ? candidate : "";
}

bool plugin_manager::is_loaded(std::string const& name) const {
    std::lock_guard g(lock);
    return plugins_.count(base_name(name)) != 0;
}

plugin_manager::plugin const* plugin_manager::get_plugin(std::string const& name) const {
    std::lock_guard g(lock);
    auto it = plugins_.find(base_name(name));
    return it == plugins_.end() ? nullptr : it->second.get();
}

bool plugin_manager::load_plugin(std::string const& name) {
    std::lock_guard g(lock);
    std::string base = base_name(name);
    if (auto it = plugins_.find(base); it != plugins_.end()) {
        ++it->second->references;
        return true;
    }
    std::string path = find_plugin_file(name);
    if (path.empty()) {
        output::proxy("osprey/warn")
            .output("Could not find plug-in: " + platform::with_shared_object_suffix(name));
        return false;
    }
    auto p = std::make_unique<plugin>();
    p->name = base;
    p->path = path;
    if (!p->library.open(path)) {
        output::proxy("osprey/error")
            .output("Error while loading plug-in \"" + base + "\":" + p->library.error());
        return false;
    }
    p->references = 1;
    p->main = as_function<osprey_plugin_main_fn>(p->library.symbol(main_symbol(base)));
    p->exit = as_function<osprey_plugin_exit_fn>(p->library.symbol(exit_symbol(base)));
    auto init = as_function<osprey_plugin_init_fn>(p->library.symbol(init_symbol(base)));
    // Entered before init runs, so that an init which loads further plug-ins, or this one
    // again, sees it as loaded.
    plugin* raw = p.get();
    plugins_.emplace(base, std::move(p));
    if (init) {
        int ok = 0;
        try {
            ok = init();
        } catch (exit_request const&) {
            // Reported by the plug-in itself.
            plugins_.erase(base);
            throw;
        } catch (std::exception const& e) {
            output::proxy("osprey/error").do_named_packet("OSPREY-11", base, e.what());
            plugins_.erase(base);
            throw;
        }
        if (!ok && deferred_exit_ != 0) {
            std::int32_t const code = deferred_exit_;
            deferred_exit_ = 0;
            plugins_.erase(base);
            throw exit_with_code(code);
        }
        if (!ok) {
            output::proxy("osprey/error")
                .output("Error encountered in OSPREY_PLUGIN_INIT: " + base);
            plugins_.erase(base);
            return false;
        }
    }
    if (!main_ && raw->main) {
        main_ = raw->main;
        main_name_ = base;
    }
    return true;
}

void plugin_manager::defer_exit(std::int32_t code) {
    std::lock_guard g(lock);
    instance().deferred_exit_ = code;
}

void plugin_manager::unload_plugin(std::string const& name) {
    std::lock_guard g(lock);
    auto it = plugins_.find(base_name(name));
    if (it == plugins_.end())
        return;
    if (--it->second->references > 0)
        return;
    auto p = std::move(it->second);
    plugins_.erase(it);
    if (p->main && main_ == p->main) {
        main_ = nullptr;
        main_name_.clear();
    }
    if (p->exit)
        p->exit();
    p->library.close();
}

void plugin_manager::load_command_line_plugins(std::vector<std::string> const& names) {
    for (auto const& n : names)
        if (load_plugin(n))
            command_line_plugins_.push_back(n);
}

} // namespace osprey
