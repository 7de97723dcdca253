#include "voltaic/transient/timestep_event_clients.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/device_input.h"
#include "voltaic/circuit/results.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/output_control/controller.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <limits>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

namespace voltaic::analysis::analysis_tran_impl {

namespace {

constexpr double csLargest = std::numeric_limits<double>::max();
constexpr double csLowest = std::numeric_limits<double>::lowest();

// A valid proposal of the client naming the devices behind it. The ids come from the step
// queries' answers (the set handed over, or copied when it is kept) or from the devices' event
// record (in order, one at a time). Built in place: a step record copied on its way out costs
// as much as the proposal.
template <class Ids>
timestep propose_for(timestep_client_id const& client, double step, Ids&& ids) {
    timestep t(client);
    t.step = step;
    t.valid = true;
    if constexpr (std::is_same_v<std::remove_cvref_t<Ids>, device_id_set>) {
        t.device_ids = std::forward<Ids>(ids);
    } else {
        for (auto const& i : ids)
            t.device_ids.insert(i);
    }
    return t;
}

char const* anchor_tag(output::measure_requirements::et_anchor a) {
    return a == output::measure_requirements::evAt ? "@[evAt]" : "@[evFromEnd]";
}

void print_requirement(std::ostream& os, output::measure_requirements const& r) {
    os << "measure_requirements(";
    if (r.has_maxstep)
        os << "maxstep=" << r.maxstep;
    if (r.start_anchor != output::measure_requirements::evUnset)
        os << ",start=" << r.start << anchor_tag(r.start_anchor);
    if (r.stop_anchor != output::measure_requirements::evUnset)
        os << ",stop=" << r.stop << anchor_tag(r.stop_anchor);
    os << ")";
}

} // namespace

// ---- dvdt ------------------------------------------------------------------------------------

timestep_client_dvdt::~timestep_client_dvdt() = default;

timestep timestep_client_dvdt::check_first_step(timestep const& proposal) {
    // The devices are read only when the rate limits the step, which takes a rate above 0
    // unless the tolerance is below 0: the ids of the devices at 0 are gathered only then.
    devices::max_double_return slew = circuit.evaluate_limiting_dvdt(results.solutions[0]);
    double const tol = circuit.get_device_input().tvs_abstol;
    double const rate = slew.value;
    if (rate > tol / proposal.step && proposal.step > tol / rate) {
        if (!(rate > 0.0))
            slew = circuit.evaluate_dvdt(results.solutions[0]);
        return propose_for(id, tol / rate, slew.ids);
    }
    return timestep(id);
}

timestep timestep_client_dvdt::check_forward_step(timestep_input const& input,
                                                  timestep const& proposal) {
    if (proposal.carries(id) || (input.optstp && proposal.optimal))
        return timestep(id);
    devices::check_step_return limit = circuit.check_limiting_src_step(input.lastp, proposal.step);
    if (limit.step < proposal.step)
        return propose_for(id, limit.step, std::move(limit.ids));
    return timestep(id);
}

// ---- boundstep -------------------------------------------------------------------------------

timestep_client_boundstep::~timestep_client_boundstep() = default;

timestep timestep_client_boundstep::get_first_step() {
    devices::boundstep_return b = circuit.get_limiting_boundstep();
    if (!b.bounded)
        return timestep(id);
    return propose_for(id, b.step, std::move(b.ids));
}

timestep timestep_client_boundstep::get_forward_step(timestep_input const& /*input*/) {
    return timestep_client_boundstep::get_first_step();
}

// ---- devices ---------------------------------------------------------------------------------

timestep_client_devices::~timestep_client_devices() = default;

timestep timestep_client_devices::get_first_step() {
    return timestep(id);
}

timestep timestep_client_devices::get_forward_step(timestep_input const& /*input*/) {
    return timestep(id);
}

backup timestep_client_devices::get_backup(backup_input const& /*input*/,
                                           timestep const& solved_step,
                                           timestep const& /*last_step*/) {
    // Only an answer that asks for something carries the client (the server passes over the
    // others): asked at every solved point, the common answer costs no set insertion.
    backup answer;
    pending = false;
    devices::device_output const& events = circuit.get_device_output();
    if (solved_step.at_min || (events.flags & devices::device_output::evCrossViolation) == 0)
        return answer;
    event_step = events.crossing_time - time;
    if (std::fabs(solved_step.step - event_step) > 1e-14 * time) {
        pending = true;
        answer.search = true;
        answer.source_ids.insert(id);
    }
    return answer;
}

timestep timestep_client_devices::get_backup_step(timestep const& failed_step,
                                                  timestep const& /*last_step*/,
                                                  timepoint_result const& /*result*/) {
    if (!pending)
        return timestep(id);
    double const larger = std::fabs(std::max(failed_step.step, tried.step));
    if (std::fabs(tried.step - failed_step.step) < larger * csTimeEpsilon ||
        failed_step.step == event_step) {
        // The event step (or the same step once more) failed: try half of it, and stop searching.
        pending = false;
        event_step *= 0.5;
    } else {
        tried = failed_step;
    }
    return propose_for(id, event_step, circuit.get_device_output().crossing_ids);
}

void timestep_client_devices::accept_timepoint(timepoint const& point, timestep const& /*step*/,
                                               timepoint_result const& /*result*/) {
    pending = false;
    tried.step = 0.0;
    tried.valid = true;
    time = point.time;
}

void timestep_client_devices::advance_to(timepoint const& point) {
    pending = false;
    time = point.time;
}

// ---- discontinuity ---------------------------------------------------------------------------

timestep_client_discontinuity::~timestep_client_discontinuity() = default;

timestep timestep_client_discontinuity::get_first_step() {
    return timestep(id);
}

timestep timestep_client_discontinuity::get_forward_step(timestep_input const& input) {
    return input.discon ? propose(input.tres) : timestep(id);
}

backup timestep_client_discontinuity::get_backup(backup_input const& input,
                                                 timestep const& /*solved_step*/,
                                                 timestep const& /*last_step*/) {
    backup answer; // carries the client only when it asks for something, as above
    pending = false;
    if (!input.discon &&
        (circuit.get_device_output().flags & devices::device_output::evDiscontinuous) != 0) {
        answer.discon = true;
        answer.source_ids.insert(id);
        pending = true;
    }
    return answer;
}

timestep timestep_client_discontinuity::get_backup_step(timestep const& /*failed_step*/,
                                                        timestep const& /*last_step*/,
                                                        timepoint_result const& /*result*/) {
    if (!pending)
        return timestep(id);
    devices::device_output const& events = circuit.get_device_output();
    return propose_for(id, events.discontinuity_time - time, events.discontinuity_ids);
}

void timestep_client_discontinuity::accept_timepoint(timepoint const& point,
                                                     timestep const& /*step*/,
                                                     timepoint_result const& /*result*/) {
    pending = false;
    time = point.time;
}

void timestep_client_discontinuity::advance_to(timepoint const& point) {
    time = point.time;
}

// ---- measures --------------------------------------------------------------------------------

timestep_client_measures::timestep_client_measures(output::controller& c, osprey::id const& run_id,
                                                   output::output_id const& oid)
    : controller(c), run(run_id), output(oid) {
    approach.next = csLargest;
    approach.remaining = csLargest;
}

timestep_client_measures::~timestep_client_measures() = default;

output::measurements const* timestep_client_measures::find_measures() const {
    output::collection const* c = controller.get_collection(run, output);
    return c != nullptr ? &c->measurements : nullptr;
}

output::measurements const* timestep_client_measures::measures() const {
    return opened_ ? opened_measures_ : find_measures();
}

timestep timestep_client_measures::propose_capped(double cap) const {
    double const w = windows.limits.empty() ? csLargest : windows.limits.begin()->second;
    output::measure_requirements dynamic;
    if (auto const* m = measures())
        dynamic = m->get_dynamic_measure_requirements();
    bool have = false;
    double candidate = csLargest;
    if (dynamic.has_maxstep) {
        candidate = (w == csLargest || w > dynamic.maxstep) ? dynamic.maxstep : w;
        have = true;
    } else if (w != csLargest) {
        candidate = w;
        have = true;
    }
    if (candidate > cap)
        return propose(cap); // a step that ends on the next window boundary
    return have ? propose(candidate) : timestep(id);
}

timestep timestep_client_measures::get_first_step() {
    return propose_capped(approach.next);
}

timestep timestep_client_measures::get_forward_step(timestep_input const& /*input*/) {
    return propose_capped(approach.remaining);
}

timestep timestep_client_measures::check_forward_step(timestep_input const& /*input*/,
                                                      timestep const& proposal) {
    return object_to_sliver_of(proposal, approach.remaining);
}

void timestep_client_measures::accept_timepoint(timepoint const& point, timestep const& /*step*/,
                                                timepoint_result const& /*result*/) {
    double const t = point.time;
    approach.time = t;
    approach.remaining = approach.next - t;
    while (windows.limits.size() > 1 && std::next(windows.limits.begin())->first <= t) {
        windows.limits.erase(windows.limits.begin());
    }
    // A boundary already behind the accepted time is stale whoever's step passed it: aiming at
    // it would propose steps of zero or below, pinned to the minimum step for the rest of the run.
    if (target_reached(approach)) {
        approach.next =
            windows.limits.size() > 1 ? std::next(windows.limits.begin())->first : csLargest;
        approach.remaining = approach.next - t;
    }
}

void timestep_client_measures::extract_measure_requirements() {
    using req = output::measure_requirements;
    opened_measures_ = find_measures();
    opened_ = true;
    std::vector<req> list;
    if (auto const* m = measures())
        m->get_static_measure_requirements(list);
    for (req const& r : list) {
        if (debug_level > 2) {
            std::cout << "extract_measure_requirements() - lpReq = ";
            print_requirement(std::cout, r);
            std::cout << "\n";
            if (r.has_maxstep)
                std::cout << "extract_measure_requirements() - has data!\n";
        }
        if (!r.has_maxstep)
            continue;
        double const s = r.start_anchor == req::evFromEnd ? tstop - r.start : r.start;
        double const e = r.stop_anchor == req::evFromEnd ? tstop - r.stop : r.stop;
        bool const has_start = r.start_anchor != req::evUnset;
        bool const has_stop = r.stop_anchor != req::evUnset;
        if (has_start && has_stop) {
            windows.add_window(r.maxstep, s, e);
        } else if (has_start) {
            windows.add_window(r.maxstep, s, csLargest);
        } else if (has_stop) {
            windows.add_window(r.maxstep, csLowest, e);
        }
    }
    approach.next =
        windows.limits.size() > 1 ? std::next(windows.limits.begin())->first : csLargest;
    approach.remaining = approach.next - approach.time;
    // The measures are set up with the output, before this; a run only prunes them after.
    idle_ = windows.limits.size() == 1 && windows.limits.begin()->second == csLargest;
    if (auto const* m = measures()) {
        for (auto const& level : m->get_levels())
            idle_ = idle_ && level.empty();
    }
    if (debug_level > 2)
        std::cout << "extract_measure_requirements() - obApproach = " << approach << "\n";
}

} // namespace voltaic::analysis::analysis_tran_impl
