// Where an output point lies: the values of the swept quantities at the point (the time of a
// transient, the source value or parameter of a DC sweep) and the output stream it belongs
// to. The analyses build one per published point on their stack and hand it by pointer to the
// output controller, which passes it with the result events; a consumer copies what it keeps.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/output_id.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::output {

// One swept quantity of a point.
class VOLTAIC_SOLVER_API sweep_value {
public:
    std::string name; // "time" in a transient; the swept source or parameter otherwise
    std::string unit; // "seconds" for time; swept analyses put "XXX unused tbrm" here
    std::string text; // a further text; left empty by the engine
    double value = 0.0;
};

class VOLTAIC_SOLVER_API sweep_point {
public:
    // No values, the default output identifier.
    sweep_point() = default;
    // count values with empty texts and 0, a copy of the identifier, is_time_point false.
    sweep_point(output_id const& stream, std::uint64_t count);
    sweep_point(sweep_point const&) = default;
    sweep_point& operator=(sweep_point const&) = default;
    sweep_point(sweep_point&&) noexcept = default;
    sweep_point& operator=(sweep_point&&) noexcept = default;
    ~sweep_point() = default;

    // The object, the value array's capacity, each value's three texts and the identifier's
    // two texts, with a fixed overhead per text.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Becomes equal to `from` in place, as an assignment would, but leaves a text that is
    // already equal as it is: a point kept from the last one of the same stream differs in
    // its values alone, and copying its five texts at every point cost more than comparing.
    void refill(sweep_point const& from);

    std::vector<sweep_value> values; // outermost sweep first; a transient has one, the time
    output_id id;
    // Successive time points whose last value is the time (set by the transient analysis):
    // assertions then track a violation over time instead of point by point.
    bool is_time_point = false;
};

} // namespace voltaic::output
