// What a walk of the expander gathers when a report is attached (also in its silent mode):
// device counts, removed masters, mismatch and statistical placeholders, aged values and the
// wrapped hardware-description instances per module and file (read by the digital
// uniquifier).
#pragma once

#include "granite/circuit/expander/export.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace granite::circuit::expansion {

class device;

namespace report_item {
// The mismatch of one instance: its mismatch variables and the suffix of its model.
class GRANITE_CIRCUIT_EXPANDER_API mismatch {
public:
    std::set<std::string> variables;
    std::string suffix;
};
} // namespace report_item

class GRANITE_CIRCUIT_EXPANDER_API report {
public:
    // One wrapped hardware-description instance with its supply assignments.
    struct instance_entry {
        std::string name;
        std::string module;
        std::string file;
        std::unordered_map<std::string, std::string> high_map;
        std::unordered_map<std::string, std::string> low_map;
        std::unordered_set<std::string> high_set;
        std::unordered_set<std::string> low_set;
    };

    // Appends the device under "module,file" when it is wrapped; nothing otherwise.
    void add_instance(device const& d);
    // Counts one removed device of that master.
    void add_removed_master(std::string const& master);
    // Estimated bytes.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::map<std::string, report_item::mismatch> mismatches; // by instance name
    std::set<std::string> snd_parameters;                    // statistical placeholders met
    std::map<std::string, std::uint64_t> device_counts;      // by device master
    std::uint64_t device_total = 0;
    std::map<std::string, std::uint64_t> removed_masters;
    std::uint64_t removed_total = 0;
    // Instance "." model -> parameter -> (value before ageing, value after).
    std::map<std::string, std::map<std::string, std::pair<double, double>>> aged_values;
    std::map<std::string, std::vector<instance_entry>> instances; // by "module,file"
};

} // namespace granite::circuit::expansion
