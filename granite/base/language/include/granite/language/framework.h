// The registry of netlist languages, a process-wide singleton.
//
// instance() creates it on first use with the core language "granite::base" (identifier 0) and
// its built-in device kinds. Dialect plug-ins register their descriptions from their init, on
// the loading thread, before any parse; afterwards the registry is only read, so readers take no
// lock. shutdown() deletes it (the framework plug-in calls it at exit); references obtained
// before are invalid afterwards, and a later instance() starts afresh.
#pragma once

#include "granite/language/base.h"
#include "granite/language/export.h"
#include "granite/language/id.h"

#include <map>
#include <string>
#include <unordered_map>

namespace granite::language {

class GRANITE_LANGUAGE_API framework {
public:
    [[nodiscard]] static framework& instance();
    static void shutdown();

    framework(framework const&) = delete;
    framework& operator=(framework const&) = delete;
    ~framework();

    // Records name -> the description's identifier and identifier -> a copy of the description.
    // A name or an identifier already recorded keeps its first entry, each independently.
    // Reports and throws nothing.
    void register_language(std::string const& name, base const& description);

    // The description registered under the name. Throws invalid_language(name) for an unknown
    // name, and invalid_language("id#" + identifier) when the name's identifier has no
    // description.
    [[nodiscard]] base const& get_language(std::string const& name) const;
    // Throws invalid_language("id#" + identifier) when the identifier is not registered.
    [[nodiscard]] base const& get_language(et_id id) const;

    [[nodiscard]] bool has_language(std::string const& name) const;

    // The core language "granite::base", which every dialect falls back to for a device kind it
    // does not describe itself: a device plug-in makes a kind of its own known there, with its
    // pins, from its init (base_easy_init(framework::instance().core_language())("kind")
    // .pins(...)), before any circuit is read.
    [[nodiscard]] base& core_language();
    [[nodiscard]] bool has_language(et_id id) const;

    // Lookups that do not throw: the identifier of a name (evIdNone when absent) and the
    // description of an identifier (null when absent).
    [[nodiscard]] et_id find_language_id(std::string const& name) const;
    [[nodiscard]] base const* find_language(et_id id) const;

    // The two tables, for direct reads.
    [[nodiscard]] std::unordered_map<std::string, et_id> const& language_ids() const {
        return ids_;
    }
    [[nodiscard]] std::map<et_id, base> const& languages() const { return languages_; }

private:
    framework();

    std::unordered_map<std::string, et_id> ids_;
    std::map<et_id, base> languages_;
};

// The core language's description, as instance() registers it under "granite::base".
[[nodiscard]] GRANITE_LANGUAGE_API base make_core_language();

} // namespace granite::language
