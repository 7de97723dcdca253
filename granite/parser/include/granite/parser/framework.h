// The registry of netlist dialect parsers: which factory makes the parser of a dialect name,
// which dialect owns a file extension, and which dialect is the default. Dialect plug-ins fill
// it from their init functions:
//
//   auto& reg = granite::parser::framework::instance();
//   reg.register_parser("voltaic3", &parser_voltaic3::create_parser); // first one: default
//   reg.register_extension("vlt", "voltaic3");
//
// A dialect may also be loaded when a netlist first needs it: the loader (set_loader) is
// asked for a name no factory is stored under, and registers it. Parse tasks consult the
// registry for every netlist. Filled and read on one thread; nothing locks.
#pragma once

#include "granite/parser/export.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace granite::parser {

class parser_base;
class task;

class GRANITE_PARSER_API framework {
public:
    // Makes a new parser object, owned by the caller; null when it cannot.
    using factory = std::function<parser_base*()>;

    // The registry, created empty on first use.
    static framework& instance();
    // Deletes the registry; the next instance() creates a new, empty one.
    static void shutdown();

    framework(framework const&) = delete;
    framework& operator=(framework const&) = delete;

    // Empties both tables and the default parser name.
    void clear();

    // A new, empty parse task owned by the caller.
    [[nodiscard]] std::unique_ptr<task> create_task() const;

    // Stores the factory under the name (replacing an earlier one) and makes the name the
    // default dialect when there is none yet.
    void register_parser(std::string const& name, factory make);
    // Stores the factory only, without touching the default.
    void set_factory(std::string const& name, factory make);
    // The factory of that exact name, or null.
    [[nodiscard]] factory const* find_factory(std::string const& name) const;
    [[nodiscard]] bool has_factory(std::string const& name) const {
        return find_factory(name) != nullptr;
    }
    // Loads a dialect by name; true when it registered itself.
    using loader = bool (*)(std::string const& name);
    // The loader for names without a factory (null: none); clear() keeps it.
    void set_loader(loader load) { loader_ = load; }
    // The factory of that name, asking the loader first when none is stored; or null.
    [[nodiscard]] factory const* load_factory(std::string const& name);

    // The extension ("vlt" or ".vlt"; stored as ".vlt") now belongs to the dialect.
    void register_extension(std::string const& extension, std::string const& name);
    [[nodiscard]] bool is_extension_registered(std::string const& extension) const;
    // The owner of the extension; the default dialect for an empty or unowned extension.
    [[nodiscard]] std::string get_parser_name(std::string const& extension) const;

    [[nodiscard]] std::string const& get_default_parser() const { return default_parser_; }
    void set_default_parser(std::string name) { default_parser_ = std::move(name); }

    // The extension with a leading ".".
    [[nodiscard]] static std::string normalise_extension(std::string const& extension);

private:
    framework() = default;
    ~framework() = default;

    static framework* csInstance;
    static bool csCreatedInstance;

    std::unordered_map<std::string, std::string> extensions_;
    std::unordered_map<std::string, factory> factories_;
    std::string default_parser_;
    loader loader_ = nullptr;
};

} // namespace granite::parser
