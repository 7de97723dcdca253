/*
 * Checks an age record's settings against its mode, reporting problems as error packets, and gives
 * its size in bytes and a one-line text form.
 */
#include "granite/circuit/hierarchical/age.h"

#include "channels.h"

#include <ostream>

namespace granite::circuit::hierarchy {

// A report doesn't end the check: in evModeAge one call can send AGE-1, AGE-2 and AGE-3 before
// returning false.
bool age::check_valid(std::string const& location) const {
    bool valid = true;
    auto report = [&](char const* id) {
        channels::error().do_named_packet(id, location);
        valid = false;
    };
    switch (mode) {
    case evModeAge:
        if (file.empty()) {
            report("AGE-1");
        }
        // Negated so that NaN is reported too, along with zero and negatives.
        if (!(cycle_time > 0)) {
            report("AGE-2");
        }
        if (!(life_time > 0)) {
            report("AGE-3");
        }
        break;
    case evModeMeasure:
        if (file.empty()) {
            report("AGE-1");
        }
        break;
    case evModeDisabled:
        report("AGE-4");
        break;
    // Any other mode value passes unreported.
    default:
        break;
    }
    return valid;
}

// Counts the string's reserved capacity, not its length.
std::uint64_t age::get_mem_usage() const {
    return sizeof(*this) + file.capacity();
}

std::ostream& operator<<(std::ostream& os, age const& a) {
    os << "age(";
    switch (a.mode) {
    case age::evModeDisabled:
        os << "evModeDisabled";
        break;
    case age::evModeMeasure:
        os << "evModeMeasure";
        break;
    case age::evModeAge:
        os << "evModeAge";
        break;
    // Any other mode leaves its field empty: "age(, " and then the file.
    default:
        break;
    }
    return os << ", " << a.file << ", " << a.cycle_time << ", " << a.life_time << ")";
}

} // namespace granite::circuit::hierarchy
