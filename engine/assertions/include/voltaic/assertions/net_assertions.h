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
//   if (!rules.read_file(path)) ...              // before the run; false: the file is faulty
//   std::unique_ptr<assert_minmax> a(rules.create_assert("vdd_core"));   // null: not guarded
//
// Each pattern compiles once, where its line is read; the compiled form is read only from then
// on and shared by every net (and by copies of the set).
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace osprey {
class mem_info;
}

namespace voltaic::output {

class assert_minmax;
namespace net_patterns {
struct compiled;
}

class VOLTAIC_SOLVER_API net_assertions {
public:
    // The longest line read; a longer one is refused.
    static constexpr std::size_t csMaxLine = 64 * 1024;

    net_assertions() = default;
    net_assertions(net_assertions const&) = default;
    net_assertions& operator=(net_assertions const&) = default;
    ~net_assertions();

    // Empties the rules and resets level, duration and both flags; the default range stays
    // (it is not used again before a "default:" line sets it).
    void clear();
    // Adds the rules of the file. A malformed line writes "ERROR: invalid rule: <line>" on
    // standard error and is skipped. A file that cannot be read (ASSERT-18), a number that
    // cannot be read (ASSERT-23), a pattern that does not compile (ASSERT-24) and a line longer
    // than csMaxLine (ASSERT-26) are errors naming the file and the line: the line is skipped,
    // the others stay, and the answer is false. An unknown level (ASSERT-25) is a warning that
    // keeps the level in force.
    [[nodiscard]] bool read_file(std::string const& path);
    // Applies one line of a rule file, as read_file does; source and number name it in
    // messages.
    bool read_line(std::string const& line, std::string const& source = "", std::size_t number = 0);
    // A new min/max assertion on the net's voltage, owned by the caller: from the first rule
    // (in byte order of the patterns) whose pattern is found in the name, else from the
    // default range; null when neither applies or no rule was read.
    [[nodiscard]] assert_minmax* create_assert(std::string const& net) const;
    // The set's own size, its patterns and its level text.
    void extract_mem_usage(osprey::mem_info& info) const;

    std::map<std::string, std::pair<double, double>> rules; // pattern -> (minimum, maximum)
    // The compiled pattern of every rule, by its text.
    std::map<std::string, std::shared_ptr<net_patterns::compiled const>> patterns;
    double default_min = 0.0;
    double default_max = 0.0;
    std::string level = "warn";
    double duration = 0.0; // in the unit of the swept quantity (seconds in a transient)
    bool has_default = false;
    bool active = false; // a "rule:" or "default:" line was read
};

} // namespace voltaic::output
