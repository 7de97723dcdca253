// The run's assertion registry: which assert statements are active and with which level
// overrides. The netlist fills the statement names, the groups and the "assertions"
// statements; prepare_for_runtime turns them into one table of enabled names, each with the
// settings record that enabled it, and writes a summary into the usage record.
#pragma once

#include "voltaic/base/export.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace osprey {
class mem_info;
}

namespace voltaic::output {

// One "assertions" statement, and the settings stored with each name it enabled.
class VOLTAIC_SOLVER_API assertion {
public:
    std::set<std::string> enable;  // names, groups or "all"
    std::set<std::string> disable; // names, groups or "all"
    std::string trigger_level;     // replaces the statements' own unless empty or "default"
    std::string integrate_level;
    double start = 0.0;
    double stop = 0.0;
    bool has_start = false;
    bool has_stop = false;
};

// The member names of one group (assertions or other groups).
using assert_group = std::set<std::string>;

class VOLTAIC_SOLVER_API assert_groups : public std::map<std::string, assert_group> {
public:
    // A name already present gets the union of both member lists.
    void add_group(std::string const& name, assert_group const& group);
};

class VOLTAIC_SOLVER_API assertions {
public:
    void clear();
    // Enables a name, a group (each group once per walk, so groups may contain each other) or
    // "all"; a name enabled already takes the record's non-empty levels and given times.
    void enable_asserts(std::string const& name, assertion const& record,
                        std::set<std::string>& visited);
    void disable_asserts(std::string const& name, std::set<std::string>& visited);
    // Enables every statement, then applies the "assertions" statements in netlist order.
    void prepare_for_runtime();
    // Whether the name is enabled.
    [[nodiscard]] bool has_assertion(std::string const& name) const {
        return enabled.count(name) != 0;
    }
    // The record of an enabled name; invalid_assertion for any other.
    [[nodiscard]] assertion const& get_assertion(std::string const& name) const;
    void extract_mem_usage(osprey::mem_info& report) const;

    assert_groups groups;
    std::vector<assertion> statements;
    std::map<std::string, assertion> enabled;
    std::set<std::string> assert_names;
};

} // namespace voltaic::output
