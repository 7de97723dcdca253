#include "voltaic/devices/device_table.h"

#include <osprey/plugin_manager.h>

#include <memory>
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

void device_table::load_devices() {
    osprey::plugin_manager& manager = osprey::plugin_manager::instance();
    for (std::string const& name : plugin_names()) {
        static_cast<void>(manager.load_plugin(name));
    }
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
