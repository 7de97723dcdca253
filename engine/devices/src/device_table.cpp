#include "voltaic/devices/device_table.h"

#include <granite/circuit/flattened/devices.h>
#include <osprey/plugin_manager.h>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

namespace voltaic::devices {

device_info::device_info(std::string full_key, std::string name_key, bool value_flag,
                         std::string value_text)
    : key(std::move(full_key)), short_key(std::move(name_key)), flag(value_flag),
      text(std::move(value_text)) {}

device_info::~device_info() = default;

device_table::~device_table() {
    by_key.clear();
    by_short_key.clear();
}

device_table& device_table::get_table() {
    static device_table table;
    return table;
}

std::vector<std::string> const& device_table::plugin_names() {
    // devpack_bsim3v3 and devpack_bsim4 are asked for although no build delivers them: an
    // installation may add them, and their absence is reported like any other.
    static std::vector<std::string> const names = {
        "devpack_common",  "devpack_diode",     "devpack_diode3", "devpack_bsim3",
        "devpack_bsim3v3", "devpack_bsim4",     "devpack_bjt",    "devpack_bjt1",
        "devpack_mextram", "devpack_jfet",      "devpack_mos123", "devpack_nport",
        "devpack_digital", "devpack_isspice_cm"};
    return names;
}

std::map<std::string, std::vector<std::string>> const& device_table::plugin_types() {
    static std::map<std::string, std::vector<std::string>> const types = {
        {"devpack_diode", {"diode", "diode_pspice"}},
        {"devpack_diode3", {"diode3", "diode_spectre"}},
        {"devpack_bsim3", {"bsim3"}},
        {"devpack_bjt", {"bjt"}},
        {"devpack_bjt1", {"bjt1"}},
        {"devpack_mextram", {"mextram"}},
        {"devpack_jfet", {"jfet", "oxjfet"}},
        {"devpack_mos123", {"mos1", "mos2", "mos3"}},
        {"devpack_nport", {"nport"}},
        {"devpack_digital",
         {"digital_a2d", "digital_d2a", "digital_ff", "digital_gate", "digital_vco"}},
        {"devpack_isspice_cm", {"isspice_cm_hyst"}}};
    return types;
}

namespace {

// One flag per plug-in that loads on demand: present and not loaded yet. The registry asks the
// loader at every type it does not know, once a device for some kinds, so the flag is read
// without a lock; the exchange lets one caller alone load the plug-in.
using pending_map = std::map<std::string, std::atomic<bool>>;

pending_map& pending() {
    static pending_map flags = [] {
        pending_map m;
        for (auto const& entry : device_table::plugin_types()) {
            m[entry.first] = false;
        }
        return m;
    }();
    return flags;
}

// The registry's loader: loads the pending plug-in that registers the type.
bool load_plugin_of(std::string const& type) {
    static std::unordered_map<std::string, pending_map::value_type*> const owner = [] {
        std::unordered_map<std::string, pending_map::value_type*> m;
        for (auto& entry : pending()) {
            for (std::string const& t : device_table::plugin_types().at(entry.first)) {
                m.emplace(t, &entry);
            }
        }
        return m;
    }();
    auto const found = owner.find(type);
    if (found == owner.end() || !found->second->second.exchange(false)) {
        return false;
    }
    return osprey::plugin_manager::instance().load_plugin(found->second->first);
}

} // namespace

void device_table::load_devices() {
    osprey::plugin_manager& manager = osprey::plugin_manager::instance();
    for (std::string const& name : plugin_names()) {
        // An absent one is asked for all the same: the manager reports it here, as before.
        bool const deferred = plugin_types().count(name) != 0 && !manager.is_loaded(name) &&
                              !manager.find_plugin_file(name).empty();
        if (deferred) {
            pending().at(name) = true;
        } else {
            static_cast<void>(manager.load_plugin(name));
        }
    }
    granite::circuit::devices::set_name_loader(&load_plugin_of);
}

device_table& device_table::add_devices() {
    ++counter;
    return *this;
}

void device_table::add(device_info* record) {
    if (record == nullptr) {
        return;
    }
    by_key.emplace(record->key, record);
    by_short_key.emplace(record->short_key, record);
}

device_table_easy_init& device_table_easy_init::operator()(std::string group, std::string name,
                                                           std::int32_t level, bool flag,
                                                           std::string text) {
    std::string const level_text = std::to_string(level);
    auto record = std::make_unique<device_info>(group + "_" + name + "_" + level_text,
                                                name + "_" + level_text, flag, std::move(text));
    if (table_ != nullptr) {
        // The table does not own its records; those the builder makes live until the process
        // ends, in a store of their own.
        static std::vector<std::unique_ptr<device_info>> made;
        made.push_back(std::move(record));
        table_->add(made.back().get());
    }
    return *this;
}

} // namespace voltaic::devices
