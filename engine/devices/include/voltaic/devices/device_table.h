// The loading of the device plug-ins, and the engine's small device-information table with its
// chaining builder.
//
//   voltaic::devices::device_table::load_devices();   // once, before the first expansion
//
// load_devices goes through the device plug-ins in a fixed order; each one's init registers
// its device types with the flattened circuit's registry. Absent plug-ins get the manager's
// "Could not find plug-in" warning and their types stay unknown. A present plug-in whose types
// are listed in plugin_types is not loaded there but when the registry is first asked for one
// of them (a circuit names it): a small circuit needs few of them, and each load costs the
// dynamic loader's mapping and relocations. The others load at once.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API device_info {
public:
    device_info(std::string full_key, std::string name_key, bool value_flag,
                std::string value_text);
    device_info(device_info const&) = default;
    device_info& operator=(device_info const&) = default;
    virtual ~device_info();

    std::string key;       // group, name and level joined by "_"
    std::string short_key; // name and level joined by "_"
    bool flag;
    std::string text;
};

class VOLTAIC_SOLVER_API device_table {
public:
    device_table() = default;
    device_table(device_table const&) = delete;
    device_table& operator=(device_table const&) = delete;
    // Removes the entries; the records are not owned.
    virtual ~device_table();

    // The process's table, made empty on first use.
    static device_table& get_table();
    // Loads the device plug-ins in the fixed order; never fails, reports nothing itself.
    static void load_devices();
    // The plug-in names load_devices asks for, in order.
    static std::vector<std::string> const& plugin_names();
    // The plug-ins that load on demand, each with every device type its init registers.
    static std::map<std::string, std::vector<std::string>> const& plugin_types();

    device_table& add_devices();
    // Files the record under its key and its short key; a null record is ignored.
    void add(device_info* record);

    std::multimap<std::string, device_info*> by_key;
    std::multimap<std::string, device_info*> by_short_key;
    std::int32_t counter = 0;
};

// Chained filling of a table: builder("group", "name", 3, true, "text")(...)...
class VOLTAIC_SOLVER_API device_table_easy_init {
public:
    explicit device_table_easy_init(device_table* table) : table_(table) {}

    // A new record with the key "<group>_<name>_<level>" and the short key "<name>_<level>",
    // added when the builder has a table. Without a table the record is made and freed at once.
    device_table_easy_init& operator()(std::string group, std::string name, std::int32_t level,
                                       bool flag, std::string text);

private:
    device_table* table_;
};

} // namespace voltaic::devices
