// The digital uniquifier: a digital hardware-description module used by several instances of
// the analogue hierarchy gets one copy per instance, under a module name of its own, so that
// the co-simulation sees distinct modules. It runs between the expander's silent walk, whose
// report lists the wrapped module instances, and the event walk:
//
//   expansion::report found;
//   ex.event_mode = 1;  ex.expand_hierarchy(found);  ex.event_mode = 0;
//   expansion::digital_uniquifier().process_report(found, database);
//   ex.expand_hierarchy();     // each instance now binds to its own copy
//
// The copies go to the directory "ams_uniquified" of the run's temporary directory; each is
// registered as an HDL file of the database and bound by an expand statement of the root.
#pragma once

#include "granite/circuit/expander/export.h"

#include <string>

namespace granite::circuit {
class hierarchical;
}

namespace granite::circuit::expansion {

class report;

class GRANITE_CIRCUIT_EXPANDER_API digital_uniquifier {
public:
    digital_uniquifier() = default;
    digital_uniquifier(digital_uniquifier const&) = delete;
    digital_uniquifier& operator=(digital_uniquifier const&) = delete;
    ~digital_uniquifier() = default;

    // For every module with more than one instance in the report, per instance: the copy, its
    // registration and the expand statement. A source that cannot be read as a module gives
    // "EXPANDER-63" (instance, module, path) on "granite/expander/warn" and an empty or
    // partial copy, which is still registered.
    void process_report(report const& found, hierarchical& database) const;

    // The name of an instance's copy: "." as "___DOT___", letters, digits, "_" and "-" as they
    // are, any other byte as "___X" + two hex digits + "___", so the name stays one path
    // component.
    [[nodiscard]] static std::string file_stem(std::string const& instance);
    // The module's name in the copy: module + "___VAMS___" + instance with "." as "___DOT___".
    [[nodiscard]] static std::string module_name(std::string const& module,
                                                 std::string const& instance);
    // The expand statement's instance pattern: the instance name quoted, anchored.
    [[nodiscard]] static std::string instance_pattern(std::string const& instance);
};

} // namespace granite::circuit::expansion
