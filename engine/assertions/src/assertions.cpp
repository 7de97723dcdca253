/*
 * Resolves registered assertion names, groups of names and enable/disable statements into one
 * table of enabled assertions with their settings. prepare_for_runtime() first enables the known
 * names with default settings, then applies the statements in order, so later ones win. Names go
 * through enable_asserts() and disable_asserts(), which expand groups down to single assertions.
 * get_assertion() reads the result, so names, groups and statements must be in place before the
 * table is prepared.
 */
#include "voltaic/assertions/assertions.h"

#include "voltaic/output/exceptions.h"

#include <osprey/alf.h>
#include <osprey/mem_info.h>

#include <iterator>

namespace voltaic::output {

// A repeated name merges into the existing group, dropping duplicate members. Even an empty group
// creates the entry, which makes the name count as a group.
void assert_groups::add_group(std::string const& name, assert_group const& group) {
    (*this)[name].insert(group.begin(), group.end());
}

namespace {

// A second enable of a name: the record's non-empty levels and given times replace the
// stored ones.
void take_settings(assertion& stored, assertion const& record) {
    if (!record.trigger_level.empty())
        stored.trigger_level = record.trigger_level;
    if (!record.integrate_level.empty())
        stored.integrate_level = record.integrate_level;
    if (record.has_start) {
        stored.start = record.start;
        stored.has_start = true;
    }
    if (record.has_stop) {
        stored.stop = record.stop;
        stored.has_stop = true;
    }
}

} // namespace

void assertions::clear() {
    groups.clear();
    statements.clear();
    enabled.clear();
    assert_names.clear();
}

void assertions::enable_asserts(std::string const& name, assertion const& record,
                                std::set<std::string>& visited) {
    if (name == "all") {
        // The names come in order and the table holds statement names only, so the place
        // after the last one taken is where the next goes; a name that is also a group's
        // goes the group's way.
        auto next = enabled.begin();
        for (auto const& n : assert_names) {
            if (groups.count(n) != 0) {
                enable_asserts(n, record, visited);
                continue;
            }
            // The hinted try_emplace returns only an iterator, so the size taken before it tells a
            // new entry from one whose settings must be merged.
            std::size_t const held = enabled.size();
            auto const it = enabled.try_emplace(next, n, record);
            if (enabled.size() == held)
                take_settings(it->second, record);
            next = std::next(it);
        }
        return;
    }
    auto const group = groups.find(name);
    if (group == groups.end()) {
        if (assert_names.count(name) == 0)
            return;
        // A new entry takes the whole record; one already present keeps the settings that the
        // record leaves blank.
        auto const [it, added] = enabled.try_emplace(name, record);
        if (!added)
            take_settings(it->second, record);
        return;
    }
    // A group is expanded once per visited set, so one that leads back to itself ends here.
    if (!visited.insert(name).second)
        return;
    for (auto const& member : group->second)
        enable_asserts(member, record, visited);
}

void assertions::disable_asserts(std::string const& name, std::set<std::string>& visited) {
    if (name == "all") {
        enabled.clear();
        visited.clear();
        return;
    }
    auto const group = groups.find(name);
    if (group == groups.end()) {
        if (assert_names.count(name) != 0)
            enabled.erase(name);
        return;
    }
    if (!visited.insert(name).second)
        return;
    for (auto const& member : group->second)
        disable_asserts(member, visited);
}

void assertions::prepare_for_runtime() {
    std::set<std::string> visited;
    enable_asserts("all", assertion(), visited);
    std::string summary;
    // Names are noted as written, with groups unexpanded: disabling a and enabling b gives
    // [a=disabled;b=enabled].
    auto note = [&](std::string const& name, char const* what) {
        summary += summary.empty() ? "[" : ";";
        summary += name + what;
    };
    for (auto const& record : statements) {
        visited.clear();
        // Disables run before enables, so a statement that disables all and enables assertion x
        // leaves just x, holding a fresh copy of this record instead of older settings.
        for (auto const& name : record.disable) {
            note(name, "=disabled");
            disable_asserts(name, visited);
        }
        visited.clear();
        for (auto const& name : record.enable) {
            note(name, "=enabled");
            enable_asserts(name, record, visited);
        }
    }
    if (!summary.empty())
        osprey::alf::instance("__MAIN__").set_entry("assertions", summary + "]");
}

assertion const& assertions::get_assertion(std::string const& name) const {
    auto const it = enabled.find(name);
    // Unknown and disabled names both throw. The returned reference points into the table and
    // lasts until its entry is removed.
    if (it == enabled.end())
        throw invalid_assertion(
            "voltaic::output::invalid_assertion: Invalid assertion requested: " + name);
    return it->second;
}

void assertions::extract_mem_usage(osprey::mem_info& report) const {
    // An estimate: a flat charge per set or map entry plus string capacity, so a name of capacity
    // 15 adds 63 bytes.
    constexpr std::uint64_t csEntry = 48;
    std::uint64_t bytes = sizeof(*this);
    auto names = [&](std::set<std::string> const& s) {
        for (auto const& n : s)
            bytes += csEntry + n.capacity();
    };
    auto record = [&](assertion const& a) {
        bytes += sizeof(a) + a.trigger_level.capacity() + a.integrate_level.capacity();
        names(a.enable);
        names(a.disable);
    };
    for (auto const& [name, g] : groups) {
        bytes += csEntry + name.capacity();
        names(g);
    }
    for (auto const& s : statements)
        record(s);
    for (auto const& [name, a] : enabled) {
        bytes += csEntry + name.capacity();
        record(a);
    }
    names(assert_names);
    report.add_size(bytes);
}

} // namespace voltaic::output
