// The restart data of a transient run: the analysis's own record "_analysis_tran_" (time,
// step, state-machine text) and "_analysis_tran_counters_" (what the four letters do not
// say: the machines' counters and how the point's solve ended) beside its parts' records, and the
// continuation of a run from a restart file. A restart file is outside input: every record read
// here is bounded by its own length, and a short or foreign one is a failed restore ("TRAN-9").
#include "voltaic/transient/analysis_tran.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/solver/circuit.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>

namespace voltaic::analysis {

namespace {

constexpr char const* nsRecordName = "_analysis_tran_";
constexpr char const* nsTimepointRecord = "_timepoint_result_";
// Added later than the records above: a file without it continues from the letters alone.
constexpr char const* nsCountersRecord = "_analysis_tran_counters_";

// The counters record: the limiting machine's countdown, the recovery machine's rejections
// and the Newton solver's outcome flags of the point, 8 bytes each; then (added later: a
// record of 24 bytes leaves them unknown) whether the point was reached at a breakpoint and
// the Newton solver's second flag word (a device was limited in this run). False when
// shorter than 24 bytes.
struct counters_record {
    std::uint64_t countdown = 0;
    std::uint64_t rejections = 0;
    std::uint64_t newton_flags = 0;
    bool extended = false;
    bool at_breakpoint = false;
    std::uint64_t newton_flags2 = 0;
};

bool read_counters_record(std::string const& bytes, counters_record& out) {
    if (bytes.size() < 24)
        return false;
    std::istringstream in(bytes);
    if (!save_restore::read_word(in, out.countdown) ||
        !save_restore::read_word(in, out.rejections) ||
        !save_restore::read_word(in, out.newton_flags))
        return false;
    std::uint64_t at = 0;
    out.extended = bytes.size() >= 40 && save_restore::read_word(in, at) &&
                   save_restore::read_word(in, out.newton_flags2);
    out.at_breakpoint = out.extended && at == 1;
    return true;
}

// The record's fields, or false when it is too short for them.
struct tran_record {
    double time = 0.0;
    double step = 0.0;
    std::string state;
};

bool read_tran_record(std::string const& bytes, tran_record& out) {
    std::istringstream in(bytes);
    std::uint64_t length = 0;
    if (!save_restore::read_double(in, out.time) || !save_restore::read_double(in, out.step) ||
        !save_restore::read_word(in, length))
        return false;
    if (length != bytes.size() - 24)
        return false;
    out.state = bytes.substr(24);
    return true;
}

// The time-point record: ten flags (1 true, anything else false), five doubles, the
// iteration count. False when the record is shorter than its 128 bytes.
bool read_timepoint_record(std::string const& bytes, analysis_tran_impl::timepoint_result& r) {
    if (bytes.size() < 128)
        return false;
    std::istringstream in(bytes);
    bool* flags[] = {&r.backup, &r.disc,   &r.ltef, &r.newf,  &r.delmx,
                     &r.diver,  &r.search, &r.lim,  &r.ltres, &r.ltefree};
    for (bool* f : flags) {
        std::uint64_t v = 0;
        if (!save_restore::read_word(in, v))
            return false;
        *f = v == 1;
    }
    double* values[] = {&r.step, &r.tmin, &r.tres, &r.terat, &r.ltetg};
    for (double* d : values)
        if (!save_restore::read_double(in, *d))
            return false;
    std::uint64_t iters = 0;
    if (!save_restore::read_word(in, iters))
        return false;
    r.iters = iters;
    return true;
}

} // namespace

bool analysis_tran::save_restart_data() {
    restart.clear();
    std::ostringstream record;
    save_restore::write_double(record, current_time);
    save_restore::write_double(record, current_step.step);
    std::string const state = state_machine.get_save_state();
    save_restore::write_word(record, state.size());
    record << state;
    if (!restart.set_data(nsRecordName, record.str())) {
        glError.do_named_packet("RESTART-2", std::string("transient"));
        return false;
    }
    std::ostringstream counters;
    save_restore::write_word(counters, state_machine.limiting.countdown);
    save_restore::write_word(counters, state_machine.recovery.rejections);
    save_restore::write_word(counters, newton.status.flags);
    save_restore::write_word(counters, breakpoint_list.at_breakpoint ? 1U : 0U);
    save_restore::write_word(counters, newton.status.flags2);
    if (!restart.set_data(nsCountersRecord, counters.str())) {
        glError.do_named_packet("RESTART-2", std::string("transient"));
        return false;
    }
    bool ok = newton.save(restart);
    ok = results.save(restart) && ok;
    ok = server.save(restart) && ok;
    ok = point_result.save(restart) && ok;
    ok = circuit().save_device_restart(restart) && ok;
    ok = task.get_output().save_output_restart(get_task_id(), output, restart) && ok;
    return ok;
}

void analysis_tran::keep_accepted_point() {
    point_pending = false;
    accepted.step = current_step.step;
    accepted.machines = state_machine;
    accepted.result = point_result;
    accepted.lte_ratio = newton.lte_ratio;
    accepted.worst_lte_node = newton.worst_lte_node;
    accepted.newton_flags = newton.status.flags;
    accepted.newton_flags2 = newton.status.flags2;
    newton.keep_running_state();
    accepted.at_breakpoint = breakpoint_list.at_breakpoint;
    accepted.shifted = false;
    accepted.copied = false;
}

void analysis_tran::note_history_shift() {
    accepted.shifted = true;
    if (results.trapezoidal && results.levels >= 4)
        accepted.charges.assign(results.charges[1], results.charges[1] + results.size);
}

void analysis_tran::return_to_accepted_point() {
    if (!point_pending)
        return;
    point_pending = false;
    current_time = accepted_time;
    set_time(current_time);
    current_step.step = accepted.step;
    state_machine = accepted.machines;
    point_result = accepted.result;
    newton.lte_ratio = accepted.lte_ratio;
    newton.worst_lte_node = accepted.worst_lte_node;
    newton.status.flags = accepted.newton_flags;
    newton.status.flags2 = accepted.newton_flags2;
    newton.return_running_state();
    breakpoint_list.at_breakpoint = accepted.at_breakpoint;
    if (accepted.shifted) {
        results.retreat_history();
        if (results.trapezoidal && results.levels >= 4)
            std::copy(accepted.charges.begin(), accepted.charges.end(), results.charges[1]);
    } else if (accepted.copied) {
        results.copy_levels(accepted.history, solver::results::csRecordLevels);
    }
}

bool analysis_tran::restore_restart_data() {
    auto const own = restart.data.find(nsRecordName);
    tran_record record;
    if (own == restart.data.end() || !read_tran_record(own->second, record))
        return false;
    auto const point = restart.data.find(nsTimepointRecord);
    analysis_tran_impl::timepoint_result restored_result;
    if (point == restart.data.end() || !read_timepoint_record(point->second, restored_result))
        return false;
    state_machine.start_from_restore(record.state); // a text of fewer than four fields throws
    // Taking a letter applies its state, which moves the counters: they are set after it.
    auto const more = restart.data.find(nsCountersRecord);
    counters_record counters;
    restored_before_advance =
        more != restart.data.end() && read_counters_record(more->second, counters);
    if (more != restart.data.end() && !restored_before_advance)
        return false; // present but short: damaged
    if (restored_before_advance) {
        state_machine.limiting.countdown = counters.countdown;
        state_machine.recovery.rejections = counters.rejections;
    }

    current_time = record.time;
    accepted_time = record.time;
    current_step.step = record.step;
    current_step.valid = true;
    previous_time = record.time;
    restart.restart_time = record.time;

    bool ok = newton.restore(restart);
    if (restored_before_advance)
        restored_newton_flags = static_cast<std::uint32_t>(counters.newton_flags);
    restored_at_breakpoint =
        counters.extended ? std::optional<bool>(counters.at_breakpoint) : std::nullopt;
    restored_newton_flags2 = static_cast<std::uint32_t>(counters.newton_flags2);
    restored_state_pending = true;
    ok = results.restore(restart) && ok;
    ok = server.restore(restart) && ok;
    point_result = restored_result;
    ok = circuit().restore_device_restart(restart) && ok;
    ok = task.get_output().restore_output_restart(get_task_id(), output, restart) && ok;
    return ok;
}

bool analysis_tran::restore_a_point(std::string const& path) {
    solver::circuit& c = circuit();
    bool ok = false;
    try {
        ok = restart.restore(path, c.get_flattened()) && restore_restart_data();
    } catch (std::exception const&) {
        ok = false; // a damaged record is a failed restore, never an escaping exception
    }
    if (!ok) {
        glError.do_named_packet("TRAN-9");
        return false;
    }
    devices::device_input& in = c.get_device_input();
    in.phase = devices::device_input::evRunning;
    in.step_position = devices::device_input::evMiddleStep;
    in.iteration = 0;
    in.previous_step = results.steps[0];
    in.solution = results.solutions[0];
    in.time = current_time;
    // The restored devices hold their accepted point's state: nothing is left to commit.
    in.accepted_solution = nullptr;
    c.evaluate_all(results.solutions[0], false);
    // The evaluation gives every device a state at the restored solution; a device that
    // keeps its own record (the state its last evaluation left, an iterate before that
    // solution) takes it back, so the next point starts as it did in the uninterrupted run.
    if (!c.restore_device_restart(restart)) {
        glError.do_named_packet("TRAN-9");
        return false;
    }
    return true;
}

} // namespace voltaic::analysis
