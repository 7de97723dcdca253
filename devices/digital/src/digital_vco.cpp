/*
 * Models an oscillator that produces a square wave with frequency freq_scale times its input
 * voltage. accept_timepoint walks through numbered zones, each ending at a time derived from
 * t_rise_edge or t_fall_edge, and records the resulting level in the delay queue. evaluate_dc
 * reads the output from that queue, and get_boundstep limits the step so that points land on zone
 * boundaries and on delayed changes. The edges are scheduled one period at a time, so an input
 * change in mid-period takes effect when the next period is scheduled.
 */
#include "voltaic/devpack_digital/digital_vco.h"

#include "voltaic/devpack_digital/digital_record.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>

#include <limits>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using vd::digital::et_logic;
using vd::digital::logic_high;
using vd::digital::logic_low;

double digital_vco::csOne = 1.0;
double digital_vco::csOutputGload = 0.001;
double digital_vco::csInputGload = 1e-12;

namespace {

// A boundary counts as reached this close before it (s).
constexpr double nsZoneSlack = 1e-12;
// More zone moves at one point than a few periods' worth means a period shorter than the
// slack: stop there rather than walk on.
constexpr int nsMaxZoneMoves = 16;

et_logic zone_value(std::int32_t zone) {
    return zone == 2 || zone == 3 ? logic_high : logic_low;
}

} // namespace

digital_vco::digital_vco() : digital_device(7, 0, 0) {}

void digital_vco::init_device() {
    gc::devices::register_device<digital_vco>(csType);
    add_groups(csType, {"nonlinear", "accept_timepoint", "event_source", "boundstep",
                        "init_analysis", "non-analytical"});
    auto table = gc::devices::add_instance_parameters(csType);
    table("duty_cycle", evDutyCycle).def(0.5).range(1e-6, 0.999999);
    table("init_phase", evInitPhase).def(0.0).range(-180.0, 360.0);
    table("freq_scale", evFreqScale).def(1.0).range_lower('[', 0.0);
    table("rise_delay", evRiseDelay).def(1e-10).range_lower('[', 0.0).unit("sec");
    table("fall_delay", evFallDelay).def(1e-10).range_lower('[', 0.0).unit("sec");
    table("rise_time", evRiseTime).def(1e-10).range_lower('[', 0.0).unit("sec");
    table("fall_time", evFallTime).def(1e-10).range_lower('[', 0.0).unit("sec");
    table.finish_parameter();
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "DIGITAL_VCO";
    gd::pin_table_easy_init pins(m.pins);
    for (char const* name : {"in", "out"}) {
        pins(name);
        pins.pending().terminal = name;
    }
    pins.finish_pin();
}

std::uint64_t digital_vco::get_self_size() const {
    return sizeof(digital_vco);
}

std::int32_t digital_vco::get_num_nodes() {
    return 2;
}

void digital_vco::allocate_nodes() {
    // Three entries hold the two pins and the output's branch, although get_num_nodes reports only
    // the pins.
    pin_nodes.insert(pin_nodes.end(), 3, nullptr);
    node_indices.insert(node_indices.end(), 3, 0);
}

gc::parameter_table const* digital_vco::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

vd::all_true_return digital_vco::preprocess(double /*temperature*/, gc::flattened* /*circuit*/) {
    // Replaces the whole queue, so recorded events are lost here. The first argument is a fixed
    // offset added to event times, zero for this device.
    delay = vd::digital_delay(0.0, doubles_[evRiseDelay], doubles_[evFallDelay]);
    return vd::all_true_return(true);
}

void digital_vco::clear_run_state() {
    delay.events.clear();
    t_rise_edge = 0.0;
    t_fall_edge = 0.0;
    tshift = 0.0;
    zone = 0;
    warned = false;
    out_value = 0.0;
}

void digital_vco::create_internal_nodes(gc::flattened* circuit) {
    make_branch_node(circuit, csOut, csBranch, "br");
    mark_node(csOut, true, true);
    mark_node(csBranch, true, false);
}

void digital_vco::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    register_topology(graph, check, {csIn, csOut}, {csOut}, {csOut});
}

vd::all_true_return digital_vco::get_stamp(voltaic::solver::stamps& store,
                                           gc::flattened* /*circuit*/) {
    stamp_output(store, csOut, csBranch, &out_value, &csOne, &csOutputGload);
    stamp_input_load(store, csIn, &csInputGload);
    fix_stamps();
    flags |= evAlwaysEvaluate;
    return vd::all_true_return(true);
}

void digital_vco::evaluate_dc(double* /*x*/, vd::device_input const& input) {
    if (input.phase == vd::device_input::evInitOp ||
        input.analysis_kind == vd::device_input::evOp) {
        zone = 0;
        return;
    }
    out_value =
        delay.events.empty() ? 0.0 : static_cast<double>(delay.get_event_before(input.time).value);
}

// Turns the initial phase into a time and picks the starting zone. At 1 Hz with a duty cycle of
// 0.5, a phase of 270 gives a shift of 0.75 s, past the 0.5 s low part, so the output starts high
// in zone 3 and falls at 0.25 s. It must run before update_time_info, which subtracts the shift.
void digital_vco::set_tshift(double const* x) {
    double const f = doubles_[evFreqScale] * voltage(x, csIn);
    if (!(f > 0.0)) {
        return;
    }
    double const period = 1.0 / f;
    tshift = doubles_[evInitPhase] / 360.0 * period;
    if (tshift > (1.0 - doubles_[evDutyCycle]) * period) {
        zone = 3;
    }
}

void digital_vco::update_time_info(double const* x, double t) {
    double const v = voltage(x, csIn);
    double const f = doubles_[evFreqScale] * v;
    double const low_part = 1.0 - doubles_[evDutyCycle];
    if (t == 0.0) {
        // A rise edge that is not positive marks an empty schedule and holds accept_timepoint in
        // zone 0.
        t_rise_edge = -1.0;
        if (!(f > 0.0)) {
            return;
        }
        double const period = 1.0 / f;
        t_rise_edge = t_fall_edge + low_part * period;
        t_fall_edge += period;
        if (tshift > 0.0) {
            t_rise_edge -= tshift;
            t_fall_edge -= tshift;
        }
        return;
    }
    if (f > 0.0) {
        double const period = 1.0 / f;
        // A schedule a whole period in the past (a control that turned positive late, or
        // came back after a stop) starts again from the present point.
        double const base = t_fall_edge + period < t ? t : t_fall_edge;
        // Periods are chained from the last fall edge, not from the current point, so the fall
        // time does not lengthen them. At 1 Hz with a duty cycle of 0.5 and a fall edge at 2 s,
        // the next edges are 2.5 s and 3 s; if the control returns at 7 s, they are 7.5 s and 8 s.
        t_rise_edge = base + low_part * period;
        t_fall_edge = base + period;
        warned = false;
        return;
    }
    // Reached when a running oscillator completes a period and finds no positive frequency.
    // Clearing warned on the next valid period allows one message per stop.
    if (t > 0.0 && !warned) {
        voltaic::glWarning.do_named_packet("DIGITAL-3", std::string(get_name()), v);
        warned = true;
    }
}

// Zone 4 wraps to 1, not 0, because 0 is the idle state outside the cycle.
void digital_vco::goto_next_zone() {
    zone = zone >= 0 && zone < 4 ? zone + 1 : 1;
}

// Gives the time at which the current zone ends; zone 0 has no end, so callers test for it first.
double digital_vco::zone_boundary() const {
    switch (zone) {
    case 1:
        return t_rise_edge;
    case 2:
        return t_rise_edge + doubles_[evRiseTime];
    case 3:
        return t_fall_edge;
    case 4:
        return t_fall_edge + doubles_[evFallTime];
    default:
        return 0.0;
    }
}

void digital_vco::accept_timepoint(double* x, vd::device_input const& input,
                                   voltaic::analysis::breakpoints& /*breakpoints*/) {
    double const t = input.time;
    if (t == 0.0) {
        clear_run_state();
        set_tshift(x);
        update_time_info(x, 0.0);
    } else if (zone == 0 && doubles_[evFreqScale] * voltage(x, csIn) > 0.0) {
        // The first period once the control gives a positive frequency.
        update_time_info(x, t);
    }
    et_logic v = zone_value(zone);
    // Several zones can end at one point: with a rise time of 0, zones 1 and 2 both end at the
    // rise edge. The value kept is that of the last zone left, or of the current zone if none
    // ended, so high is recorded when the rising window closes. The event is dated by the accepted
    // point, not by the boundary.
    for (int moves = 0; moves < nsMaxZoneMoves; ++moves) {
        if (zone == 0) {
            if (!(t_rise_edge > 0.0)) {
                break;
            }
        } else if (t < zone_boundary() - nsZoneSlack) {
            break;
        }
        v = zone_value(zone);
        if (zone == 4) {
            update_time_info(x, t);
            if (t_fall_edge <= t) {
                // The control gave no positive frequency: stop until it does.
                zone = 0;
                // Without this reset the old positive edge would let the loop leave zone 0 at the
                // next point, although no new period was scheduled.
                t_rise_edge = -1.0;
                break;
            }
        }
        goto_next_zone();
    }
    delay.record_event(t, v);
}

std::string digital_vco::restart_record() const {
    vd::digital::digital_record_writer w(vd::digital::record_vco, 1);
    for (double v : {out_value, t_rise_edge, t_fall_edge, tshift}) {
        w.real(v);
    }
    w.word(static_cast<std::uint64_t>(zone));
    w.flag(warned);
    w.queue(delay);
    return w.bytes;
}

bool digital_vco::read_restart_record(std::string const& record) {
    vd::digital::digital_record_reader r(record);
    double out = 0.0;
    double rise = 0.0;
    double fall = 0.0;
    double shift = 0.0;
    std::uint64_t z = 0;
    bool sent = false;
    vd::digital_delay q = delay;
    // The zone is range-checked while still unsigned, so the later cast yields 0 to 4. The members
    // are assigned only after the whole record has been read.
    if (!r.open(vd::digital::record_vco, 1) || !r.real(out) || !r.real(rise) || !r.real(fall) ||
        !r.real(shift) || !r.word(z) || z > 4U || !r.flag(sent) || !r.queue(q) || !r.finished()) {
        return false;
    }
    out_value = out;
    t_rise_edge = rise;
    t_fall_edge = fall;
    tshift = shift;
    zone = static_cast<std::int32_t>(z);
    warned = sent;
    delay = std::move(q);
    return true;
}

vd::boundstep_return digital_vco::get_boundstep(vd::device_input const& input) {
    vd::boundstep_return out;
    out.ids.insert(get_id());
    out.step = std::numeric_limits<double>::max();
    out.bounded = false;
    double const t = input.time;
    // Keeps the smallest positive bound; a boundary already reached within the slack, or passed,
    // is ignored.
    auto offer = [&out](double bound) {
        if (bound > 0.0 && bound < out.step) {
            out.step = bound;
            out.bounded = true;
        }
    };
    if (zone != 0) {
        offer(zone_boundary() - t);
    }
    // A recorded change still on its way to the output: a point on it shows the edge where
    // it happens instead of wherever the next zone boundary's step puts it.
    if (!delay.events.empty()) {
        // Events that repeat the level now shown are skipped, since they change nothing. With high
        // recorded at 0.5 s + 0.1 ns and a rise delay of 0.1 ns, this offers 0.1 ns, while the
        // zone boundary at 1 s would allow almost 0.5 s.
        et_logic const shown = delay.get_event_before(t).value;
        for (vd::digital_event const& e : delay.events) {
            if (e.time > t && e.value != shown) {
                offer(e.time - t);
                break;
            }
        }
    }
    return out;
}

} // namespace voltaic::plugin::device
