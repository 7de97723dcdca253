/*
 * Limits the time step of a transient run through a set of clients, which answer a step query with
 * a proposal or with an empty timestep(id) when they have nothing to ask. Clients that aim at a
 * point in time keep it in approach: the current time, the next target and the distance remaining.
 * accept_timepoint refreshes that distance, and the next get_forward_step proposes it, so
 * acceptance has to come between two forward queries. advance_to drops or recomputes targets for a
 * new time without an accepted step. The integration client works from the error ratio of the last
 * solution instead, and saves one flag across runs.
 */
#include "voltaic/transient/timestep_clients.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/save_restore.h"
#include "voltaic/sources/breakpoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>

namespace voltaic::analysis::analysis_tran_impl {

namespace {

// Exponent of the cube root, taken as exp(log(r) * csThird).
constexpr double csThird = 0.3333333333333333;
// An error ratio at or above which the growth factor min(2, 3 r^(1/3)) is 2.
constexpr double csCappedGrowthRatio = 0.3;

} // namespace

// ---- tmax ------------------------------------------------------------------------------------

timestep_client_tmax::~timestep_client_tmax() = default;

timestep timestep_client_tmax::get_first_step() {
    return propose(tmax);
}

timestep timestep_client_tmax::get_forward_step(timestep_input const& /*input*/) {
    return propose(tmax);
}

// ---- const_step ------------------------------------------------------------------------------

timestep_client_const_step::~timestep_client_const_step() = default;

timestep timestep_client_const_step::get_first_step() {
    grid_index = 1;
    approach.next = tstep;
    approach.remaining = tstep - approach.time;
    return propose(tstep);
}

// Proposes what is left to the grid point, not a full tstep, so a step cut short by another client
// does not shift the grid: with tstep 1 and a point accepted at 0.4, the next proposal is 0.6.
timestep timestep_client_const_step::get_forward_step(timestep_input const& /*input*/) {
    return propose(approach.remaining);
}

void timestep_client_const_step::accept_timepoint(timepoint const& point, timestep const& /*step*/,
                                                  timepoint_result const& /*result*/) {
    double const t = point.time;
    output_ok = false;
    trnoise_ok = false;
    approach.time = t;
    approach.remaining = approach.next - t;
    // Whoever's step landed here counts; there is no test of step.carries(id). Both permissions
    // were cleared above, so they hold for grid points alone.
    if (target_reached(approach)) {
        output_ok = true;
        trnoise_ok = true;
        // Computed from the index rather than by adding tstep to the last target, so rounding
        // errors do not pile up over a long run.
        approach.next = grid_time(++grid_index);
        approach.remaining = approach.next - t;
    }
    if (at_or_after(t, tstop))
        finished = true;
    // Before tstart the grid still advances and trnoise_ok keeps its value; output alone is held
    // back.
    if (!at_or_after(t, tstart))
        output_ok = false;
}

void timestep_client_const_step::advance_to(timepoint const& point) {
    double const t = point.time;
    // A tstep of zero or a t that is no number would keep the upward search below from ending, and
    // an infinite t has no integer index.
    if (!(tstep > 0.0) || !std::isfinite(t))
        return;
    // For a negative time the next target is grid point 0, at time 0.
    if (t < 0.0) {
        grid_index = 0;
    } else {
        // The first grid point after t, exactly as an uninterrupted run numbers it.
        grid_index = static_cast<std::uint64_t>(std::floor(t / tstep));
        // The rounded division can miss by one either way, so the guess is corrected downwards,
        // then upwards until the grid point lies strictly after t. With tstep 2, t = 5 starts at
        // index 2 (time 4) and ends at 3 (time 6); t = 6 starts at 3 and ends at 4 (time 8).
        while (grid_index > 1 && grid_time(grid_index - 1) > t)
            --grid_index;
        while (!(grid_time(grid_index) > t))
            ++grid_index;
    }
    approach.next = grid_time(grid_index);
    approach.remaining = approach.next - approach.time;
}

double timestep_client_const_step::grid_time(std::uint64_t k) const {
    return static_cast<double>(k) * tstep;
}

// The tolerance scales with the mark, so a t that rounding left just short of it still counts. For
// a mark of 0 this is a plain t >= 0.
bool timestep_client_const_step::at_or_after(double t, double mark) {
    return t >= mark - csTimeEpsilon * std::fabs(mark);
}

bool timestep_client_const_step::allowed_to_output() {
    return output_ok;
}

bool timestep_client_const_step::allowed_to_trnoise() {
    return trnoise_ok;
}

// The step must be one this client proposed or shared in, and its target must already lie at or
// past tstop.
bool timestep_client_const_step::is_last_step(timestep const& step) {
    return step.carries(id) && at_or_after(approach.next, tstop);
}

bool timestep_client_const_step::at_end() {
    return finished;
}

// ---- tstart ----------------------------------------------------------------------------------

timestep_client_tstart::~timestep_client_tstart() = default;

// The whole start time serves as the first step, which takes the run to begin at 0. Once passed,
// the client has no further say in the step.
timestep timestep_client_tstart::get_first_step() {
    return passed ? timestep(id) : propose(approach.next);
}

timestep timestep_client_tstart::get_forward_step(timestep_input const& /*input*/) {
    return passed ? timestep(id) : propose(approach.remaining);
}

timestep timestep_client_tstart::check_forward_step(timestep_input const& /*input*/,
                                                    timestep const& proposal) {
    if (passed)
        return timestep(id);
    return object_to_sliver_of(proposal, approach.remaining);
}

void timestep_client_tstart::accept_timepoint(timepoint const& point, timestep const& step,
                                              timepoint_result const& /*result*/) {
    if (passed)
        return;
    approach.time = point.time;
    approach.remaining = approach.next - point.time;
    // Both conditions are needed: the point is on target and this client's id survived the merge
    // of proposals. From then on the early return above leaves approach as it is.
    if (step.carries(id) && target_reached(approach))
        passed = true;
}

void timestep_client_tstart::advance_to(timepoint const& point) {
    if (approach.next <= point.time) {
        passed = true;
        return;
    }
    // Moving to a time before the target arms the client again, even if it had been passed.
    passed = false;
    approach.time = point.time;
    approach.remaining = approach.next - point.time;
}

bool timestep_client_tstart::allowed_to_output() {
    return passed;
}

// ---- tstop -----------------------------------------------------------------------------------

timestep_client_tstop::~timestep_client_tstop() = default;

timestep timestep_client_tstop::get_first_step() {
    return propose(approach.next);
}

timestep timestep_client_tstop::get_forward_step(timestep_input const& /*input*/) {
    return propose(approach.remaining);
}

timestep timestep_client_tstop::check_forward_step(timestep_input const& /*input*/,
                                                   timestep const& proposal) {
    return object_to_sliver_of(proposal, approach.remaining);
}

void timestep_client_tstop::accept_timepoint(timepoint const& point, timestep const& step,
                                             timepoint_result const& /*result*/) {
    approach.time = point.time;
    approach.remaining = approach.next - point.time;
    // Set once and not cleared here or in advance_to, so at_end keeps answering yes after the stop
    // time was hit.
    if (target_reached(approach) && step.carries(id))
        reached = true;
}

void timestep_client_tstop::advance_to(timepoint const& point) {
    approach.time = point.time;
    approach.remaining = approach.next - point.time;
}

// Has to be asked before the step is accepted: approach.remaining is still measured from the
// previous point, and accept_timepoint would bring it down to about zero.
bool timestep_client_tstop::is_last_step(timestep const& step) {
    return std::fabs(approach.remaining - step.step) < csTimeEpsilon && step.carries(id);
}

bool timestep_client_tstop::at_end() {
    return reached;
}

// ---- tpunch ----------------------------------------------------------------------------------

timestep_client_tpunch::~timestep_client_tpunch() = default;

timestep timestep_client_tpunch::get_first_step() {
    if (times.empty())
        return timestep(id);
    // The first element is taken as the earliest time; the erase loops below rely on the same
    // ascending order.
    approach.next = *times.begin();
    approach.remaining = approach.next - approach.time;
    return propose(approach.next);
}

timestep timestep_client_tpunch::get_forward_step(timestep_input const& /*input*/) {
    return times.empty() ? timestep(id) : propose(approach.remaining);
}

timestep timestep_client_tpunch::check_forward_step(timestep_input const& /*input*/,
                                                    timestep const& proposal) {
    if (times.empty())
        return timestep(id);
    return object_to_sliver_of(proposal, approach.remaining);
}

void timestep_client_tpunch::accept_timepoint(timepoint const& point, timestep const& step,
                                              timepoint_result const& /*result*/) {
    double const t = point.time;
    // Describes the latest accepted point alone, so it is cleared before the early return.
    reached = false;
    approach.time = t;
    approach.remaining = approach.next - t;
    if (!target_reached(approach) || !step.carries(id))
        return;
    reached = true;
    std::uint64_t cleared = 0;
    // Clears each time up to t, not just the target. With times {1, 2, 3} and t = 2, two are
    // erased, the warning is printed and the next target is 3. When the last one goes,
    // approach.next keeps its old value, but the empty() tests stop it from being proposed.
    while (!times.empty() && *times.begin() <= t) {
        times.erase(times.begin());
        ++cleared;
    }
    if (cleared > 1)
        std::cout << "\n... warning ... last step cleared more than one tpunch point ...\n\n";
    if (!times.empty()) {
        approach.next = *times.begin();
        approach.remaining = approach.next - t;
    }
}

void timestep_client_tpunch::advance_to(timepoint const& point) {
    // Times at or before the new point are dropped without the warning that accept_timepoint
    // gives.
    while (!times.empty() && *times.begin() <= point.time)
        times.erase(times.begin());
    if (!times.empty()) {
        approach.next = *times.begin();
        approach.remaining = approach.next - approach.time;
    }
}

// ---- breakpoints -----------------------------------------------------------------------------

timestep_client_breakpoints::~timestep_client_breakpoints() = default;

// Names the devices behind the step: the source of the next breakpoint and those of the
// breakpoints merged into it. The callers check that entries is not empty first.
timestep timestep_client_breakpoints::propose_next(double step) const {
    timestep t = propose(step);
    breakpoint const& b = breakpoints.get_next_breakpoint();
    t.device_ids.insert(b.source);
    for (breakpoint const& m : b.merged)
        t.device_ids.insert(m.source);
    return t;
}

timestep timestep_client_breakpoints::get_first_step() {
    if (breakpoints.entries.empty())
        return timestep(id);
    // A breakpoint at 0 is passed (and rescheduled) before the first step is chosen.
    (void)breakpoints.advance_to(0.0);
    double const time = breakpoints.get_next_breakpoint().time;
    approach.next = time;
    approach.remaining = time - approach.time;
    return propose_next(time);
}

timestep timestep_client_breakpoints::get_forward_step(timestep_input const& /*input*/) {
    return breakpoints.entries.empty() ? timestep(id) : propose_next(approach.remaining);
}

timestep timestep_client_breakpoints::check_forward_step(timestep_input const& /*input*/,
                                                         timestep const& proposal) {
    if (breakpoints.entries.empty())
        return timestep(id);
    timestep t = object_to_sliver_of(proposal, approach.remaining);
    if (!t.valid)
        return t;
    // The objection carries no breakpoint sources yet, so it is rebuilt with the same step and the
    // device ids added.
    return propose_next(t.step);
}

void timestep_client_breakpoints::accept_timepoint(timepoint const& point, timestep const& step,
                                                   timepoint_result const& /*result*/) {
    double const t = point.time;
    approach.time = t;
    approach.remaining = approach.next - t;
    // Cleared at each accepted point, before the early return, so the mark of an earlier
    // breakpoint does not linger.
    breakpoints.at_breakpoint = false;
    if (!target_reached(approach) || !step.carries(id))
        return;
    // The table moves on only when this client's own target was hit; a return above 1 raises the
    // warning.
    if (breakpoints.advance_to(t) > 1)
        glWarning.do_named_packet("TRAN-21");
    if (!breakpoints.entries.empty()) {
        approach.next = breakpoints.get_next_breakpoint().time;
        approach.remaining = approach.next - t;
    }
}

void timestep_client_breakpoints::advance_to(timepoint const& point) {
    (void)breakpoints.advance_to(point.time);
    if (!breakpoints.entries.empty()) {
        approach.next = breakpoints.get_next_breakpoint().time;
        approach.remaining = approach.next - approach.time;
    }
}

// ---- integration -----------------------------------------------------------------------------

timestep_client_integration::~timestep_client_integration() = default;

// Scales the previous step by min(2, 3 r^(1/3)), where a larger ratio allows a larger step. For r
// = 0.008 the cube root is 0.2 and the new step is 0.6 of the old one; for r = 1 the factor is
// capped at 2. After a point marked ltefree the ratio is ignored and the step doubles.
timestep timestep_client_integration::get_forward_step(timestep_input const& input) {
    // The factor first, so the proposal is built once, in place.
    double f = 2.0;
    if (!ltefree) {
        // The error of a second-order formula grows with the cube of the step. A ratio that is
        // no number gives a step that is none, which the server refuses and reports.
        double const r = input.optstp ? input.ltetg * input.terat : input.terat;
        // From a ratio of 0.3 on the factor exceeds 2 by far more than the rounding of the
        // powers (3 * 0.3^(1/3) = 2.008): the cap is known without them.
        if (!(r >= csCappedGrowthRatio)) {
            f = 3.0 * std::exp(std::log(r) * csThird);
            if (f > 2.0)
                f = 2.0;
        }
    }
    timestep t = propose(f * input.prev);
    t.optimal = input.optstp;
    return t;
}

// Uses the cap of get_forward_step directly, without looking at the error ratio.
timestep timestep_client_integration::get_optimal_max_step(timestep_input const& input) {
    return propose(2.0 * input.prev);
}

timestep timestep_client_integration::get_backup_step(timestep const& failed_step,
                                                      timestep const& /*last_step*/,
                                                      timepoint_result const& result) {
    // Divergence is tested first, so the error ratio plays no part in it: a failed step of 1 ns is
    // retried at 0.25 ns, or at 0.1 ns when delmx is set.
    if (result.diver)
        return propose(failed_step.step * (result.delmx ? 0.1 : 0.25));
    if (result.newf) {
        double f = 3.0 * std::exp(std::log(result.terat) * csThird);
        // Same law as for the forward step, but capped at one half so that the retry is clearly
        // shorter: a ratio of 0.001 gives 0.3, while 0.008 gives 0.6 and is cut to 0.5.
        if (f > 0.5)
            f = 0.5;
        return propose(failed_step.step * f);
    }
    return timestep(id);
}

void timestep_client_integration::accept_timepoint(timepoint const& /*point*/,
                                                   timestep const& /*step*/,
                                                   timepoint_result const& result) {
    // Kept for the next get_forward_step, which reads it in place of the error ratio.
    ltefree = result.ltefree;
}

// Writes the flag as an eight-byte record, lowest byte first, which restore reads back as a 64-bit
// number. Building it byte by byte keeps the record independent of the machine's byte order.
bool timestep_client_integration::save(save_restore& store) {
    std::string record(8, '\0');
    record[0] = ltefree ? '\1' : '\0';
    return store.set_data(csRecordName, record);
}

bool timestep_client_integration::restore(save_restore& store) {
    auto const found = store.data.find(csRecordName);
    // A run under a scheme without this client wrote no record: nothing to take back.
    if (found == store.data.end())
        return true;
    if (found->second.size() != 8)
        return false;
    std::uint64_t value = 0;
    for (int k = 0; k < 8; ++k) {
        // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
        // higher bytes.
        value |= static_cast<std::uint64_t>(
                     static_cast<unsigned char>(found->second[static_cast<std::size_t>(k)]))
                 << (8 * k);
    }
    // Exactly 1 means true; other values are read as false and not refused.
    ltefree = value == 1U;
    return true;
}

// ---- points ----------------------------------------------------------------------------------

timestep_client_points::~timestep_client_points() = default;

// Leaves the forward step to the other clients.
timestep timestep_client_points::get_forward_step(timestep_input const& /*input*/) {
    return timestep(id);
}

} // namespace voltaic::analysis::analysis_tran_impl
