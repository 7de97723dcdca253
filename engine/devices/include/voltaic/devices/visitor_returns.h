// The answers of device operations that many devices give at once, and how the device visitors
// fold them: per device (`merge`, the rules below) and, for the parallel walks that work on
// visitor copies, per copy (`merge_visitor_return`, found by the registry through
// argument-dependent look-up). Each record's default construction is its starting value.
//
//   record                     starting value                  a device's answer r folds as
//   all_true_return            true                            false wins
//   max_double_return          no ids, 0.0                     larger replaces, equal adds ids
//   boundstep_return           no ids, largest double, false   smaller replaces, equal adds ids;
//                                                              bounded ORs unless r is greater
//   check_step_return          no ids, largest double          smaller replaces, equal adds ids
//   save_restore_return        ok, no data                     ok: entries added (first text
//                                                              kept); not ok: ok false, r's
//                                                              data dropped
//   check_src_tran_init_return 0.0, no error                   larger value, error ORs
//   unneeded_pins_return       no pins                         appended
//
// A value that is not a number never replaces anything.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/devices/id_set.h"

#include <granite/circuit/flattened/id.h>

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace voltaic::devices {

struct VOLTAIC_SOLVER_API all_true_return {
    all_true_return() = default;
    explicit all_true_return(bool value) : all_true(value) {}
    bool all_true = true;
};

struct VOLTAIC_SOLVER_API max_double_return {
    id_set ids;
    double value = 0.0;
};

struct VOLTAIC_SOLVER_API boundstep_return {
    id_set ids;
    double step = std::numeric_limits<double>::max();
    bool bounded = false;
};

struct VOLTAIC_SOLVER_API check_step_return {
    id_set ids;
    double step = std::numeric_limits<double>::max();
};

struct VOLTAIC_SOLVER_API save_restore_return {
    bool ok = true;
    std::map<granite::circuit::id, std::string> data;
};

struct VOLTAIC_SOLVER_API check_src_tran_init_return {
    double value = 0.0;
    bool error = false;
};

struct VOLTAIC_SOLVER_API unneeded_pins_return {
    struct unneeded_pin {
        granite::circuit::id device;
        std::string pin;           // the pin name
        granite::circuit::id node; // the node the pin connects to
    };
    // Room for one pin inline: a device that has an unneeded pin (a resistor's bulk) has one,
    // and every resistor of a large circuit answers.
    boost::container::small_vector<unneeded_pin, 1> pins;
};

// The statistics record a device's get_stats sets bits in.
class VOLTAIC_SOLVER_API device_stats {
public:
    device_stats() = default;
    device_stats(device_stats const&) = default;
    device_stats& operator=(device_stats const&) = default;
    virtual ~device_stats();

    std::uint32_t flags = 0;
};

// Per-device folds.
VOLTAIC_SOLVER_API void merge(all_true_return& into, all_true_return const& answer);
VOLTAIC_SOLVER_API void merge(max_double_return& into, max_double_return const& answer);
VOLTAIC_SOLVER_API void merge(boundstep_return& into, boundstep_return const& answer);
VOLTAIC_SOLVER_API void merge(check_step_return& into, check_step_return const& answer);
// The same for a device's answer that is not kept: a replacing answer hands over its ids
// instead of copying them (the transient step clients ask for these at every time point).
VOLTAIC_SOLVER_API void merge(boundstep_return& into, boundstep_return&& answer);
VOLTAIC_SOLVER_API void merge(check_step_return& into, check_step_return&& answer);
VOLTAIC_SOLVER_API void merge(save_restore_return& into, save_restore_return const& answer);
// The same, taking over the answer's records instead of copying them (the save's walk hands
// every device's answer over); a record whose id is present stays behind in the answer.
VOLTAIC_SOLVER_API void merge(save_restore_return& into, save_restore_return&& answer);
VOLTAIC_SOLVER_API void merge(check_src_tran_init_return& into,
                              check_src_tran_init_return const& answer);
VOLTAIC_SOLVER_API void merge(unneeded_pins_return& into, unneeded_pins_return const& answer);
VOLTAIC_SOLVER_API void merge(unneeded_pins_return& into, unneeded_pins_return&& answer);

// The starting values again, in place (the registry's reset hook, found by argument-dependent
// look-up): every step query resets its visitor's record, at every time point.
inline void reset_visitor_return(max_double_return& r) {
    r.ids.clear();
    r.value = 0.0;
}
inline void reset_visitor_return(boundstep_return& r) {
    r.ids.clear();
    r.step = std::numeric_limits<double>::max();
    r.bounded = false;
}
inline void reset_visitor_return(check_step_return& r) {
    r.ids.clear();
    r.step = std::numeric_limits<double>::max();
}

// Folds of visitor copies in the registry's parallel walks.
VOLTAIC_SOLVER_API void merge_visitor_return(all_true_return& into, all_true_return const& copy);
// A copy that is not ok makes the result not ok, but the records the copy holds for the
// other devices it visited are kept: which devices share a copy depends on how the walk was
// split, and a failing neighbour must not cost them their restart data.
VOLTAIC_SOLVER_API void merge_visitor_return(save_restore_return& into,
                                             save_restore_return const& copy);
// The same, taking over the copy's records (a record whose id is present stays in the copy).
VOLTAIC_SOLVER_API void merge_visitor_return(save_restore_return& into, save_restore_return&& copy);

} // namespace voltaic::devices
