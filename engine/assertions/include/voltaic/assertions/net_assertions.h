// The run's net voltage assertion rules, read from a rule file and held by the output
// controller; every collection asks them for one min/max assertion per net it extracts.
//
// The file holds one record a line, tokens separated by single blanks (leading white space
// removed; empty lines and lines starting with "#" ignored):
//
//   rule: ^vdd 0 3.6       the nets a pattern finds (Perl syntax, any letter case) get a range
//   default: -0.5 5.5      the range of every net no rule finds
//   level: error           the level of every net assertion ("warn" unless given)
//   duration: 1n           how long a violation lasts before it counts
//
//   rules.read_file(path);                       // before the run; a missing file is no error
//   std::unique_ptr<assert_minmax> a(rules.create_assert("vdd_core"));   // null: not guarded
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace osprey {
class mem_info;
}

namespace voltaic::output {

class assert_minmax;

class VOLTAIC_SOLVER_API net_assertions {
public:
    // Applied to every limit, as to the limits of assert statements, so that a value exactly
    // at a limit stays inside whatever its sign: 1 - 2^-52 and 1 + 2^-52.
    static constexpr double csMinFactor = 0.9999999999999998;
    static constexpr double csMaxFactor = 1.0000000000000002;

    net_assertions() = default;
    net_assertions(net_assertions const&) = default;
    net_assertions& operator=(net_assertions const&) = default;
    ~net_assertions();

    // Empties the rules and resets level, duration and both flags; the default range stays
    // (it is not used again before a "default:" line sets it).
    void clear();
    // Adds the rules of the file. A file that cannot be opened changes nothing, silently; an
    // invalid line writes "ERROR: invalid rule: <line>" on standard error and is skipped; a
    // number that cannot be read throws (std::runtime_error), the lines before it staying.
    void read_file(std::string const& path);
    // Applies one line of a rule file, as read_file does.
    void read_line(std::string const& line);
    // A new min/max assertion on the net's voltage, owned by the caller: from the first rule
    // (in byte order of the patterns) whose pattern is found in the name, else from the
    // default range; null when neither applies or no rule was read. A pattern that does not
    // compile throws std::invalid_argument.
    [[nodiscard]] assert_minmax* create_assert(std::string const& net) const;
    // The set's own size, its patterns and its level text.
    void extract_mem_usage(osprey::mem_info& info) const;

    std::map<std::string, std::pair<double, double>> rules; // pattern -> (minimum, maximum)
    double default_min = 0.0;
    double default_max = 0.0;
    std::string level = "warn";
    double duration = 0.0; // in the unit of the swept quantity (seconds in a transient)
    bool has_default = false;
    bool active = false; // a "rule:" or "default:" line was read
};

} // namespace voltaic::output
