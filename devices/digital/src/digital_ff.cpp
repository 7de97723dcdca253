/*
 * Models clocked flip-flops and latches with three-level logic, where 0 is low, 1 is X and 2 is
 * high. error_check must resolve the kind before preprocess sets up the delays. At each accepted
 * point, accept_timepoint reads the delayed inputs, updates the stored state and queues it in
 * out_delay. evaluate_dc then only looks up which queued state is in effect, and get_stamp's
 * sources drive it and its complement onto the two outputs. Pending queue entries set next_event,
 * from which the base class limits the step.
 */
#include "voltaic/devpack_digital/digital_ff.h"

#include "voltaic/devpack_digital/digital_record.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>

#include <algorithm>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using vd::digital::et_logic;
using vd::digital::logic_high;
using vd::digital::logic_low;
using vd::digital::logic_x;

// Shared by all instances and filled once by ff_map_init, so error_check depends on init_device
// having run.
std::map<std::string, digital_ff::et_type> digital_ff::csFFmap;
double digital_ff::csOne = 1.0;
double digital_ff::csOutputGload = 0.001;

namespace {

// Input i sits on pin i + 2, with its inversion flag at integer id i + 1 and its delay at
// double id i + 2.
constexpr std::uint64_t input_pin(std::uint64_t i) {
    return i + 2;
}

// The SR rule (in1 as S, in2 as R): S only high, R only low, both X; anything else holds.
et_logic sr_rule(et_logic s, et_logic r, et_logic q) {
    if (s == logic_low && r == logic_high) {
        return logic_low;
    }
    if (s == logic_high && r == logic_low) {
        return logic_high;
    }
    if (s == logic_high && r == logic_high) {
        return logic_x;
    }
    return q;
}

} // namespace

// The sizes must cover the ids registered in init_device: integers 0 to 5 hold ic and the five
// inversion flags, and text 0 holds the kind.
digital_ff::digital_ff() : digital_device(8, 6, 1) {
    in_level.fill(logic_low);
    in_prev_level.fill(logic_low);
}

void digital_ff::ff_map_init() {
    if (!csFFmap.empty()) {
        return;
    }
    csFFmap = {{"dff", evDff},   {"jkff", evJkff},     {"tff", evTff},
               {"srff", evSrff}, {"dlatch", evDlatch}, {"srlatch", evSrlatch}};
}

void digital_ff::init_device() {
    gc::devices::register_device<digital_ff>(csType);
    add_groups(csType, {"nonlinear", "accept_timepoint", "event_source", "boundstep",
                        "init_analysis", "non-analytical"});
    auto table = gc::devices::add_instance_parameters(csType);
    // The ids passed here are also used by arithmetic: preprocess walks on from evClockDelay, so
    // the five input delays must stay consecutive and in pin order.
    auto delay_param = [&table](char const* name, std::uint64_t id) {
        table(name, id).def(1e-9).range_lower('[', 1e-12).unit("sec");
    };
    delay_param("rise_delay", evRiseDelay);
    delay_param("fall_delay", evFallDelay);
    delay_param("set_delay", evSetDelay);
    delay_param("reset_delay", evResetDelay);
    delay_param("clock_delay", evClockDelay);
    delay_param("in1_delay", evIn1Delay);
    delay_param("in2_delay", evIn2Delay);
    table("input_load", evInputLoad).def(1e-12).range_lower('[', 1e-12).unit("sec");
    // The default of 1 is X, so without an ic both outputs start at the middle level.
    table("ic", 0).def(1).range(0, 2);
    table("clk_inv", 1).def(0).range(0, 1);
    table("set_inv", 2).def(0).range(0, 1);
    table("reset_inv", 3).def(0).range(0, 1);
    table("in1_inv", 4).def(0).range(0, 1);
    table("in2_inv", 5).def(0).range(0, 1);
    table("ff_type", 0).def(std::string("unknown"));
    table.finish_parameter();
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "DIGITAL FLIP-FLOP";
    gd::pin_table_easy_init pins(m.pins);
    // This order fixes the pin numbers: the outputs come first, then the inputs in the order that
    // input_pin assumes.
    for (char const* name : {"out", "nout", "clock", "set", "reset", "in1", "in2"}) {
        pins(name);
        pins.pending().terminal = name;
    }
    pins.finish_pin();
    ff_map_init();
}

std::uint64_t digital_ff::get_self_size() const {
    return sizeof(digital_ff);
}

std::int32_t digital_ff::get_num_nodes() {
    return static_cast<std::int32_t>(csPins);
}

void digital_ff::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csPins, nullptr);
    node_indices.insert(node_indices.end(), csPins, 0);
}

gc::parameter_table const* digital_ff::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

// The default text "unknown" is not in the map, so a device with no ff_type is rejected here just
// like a misspelled one.
bool digital_ff::error_check() {
    auto const found = csFFmap.find(texts_[0]);
    if (found == csFFmap.end()) {
        voltaic::glError.do_named_packet("DIGITAL-1", texts_[0]);
        return false;
    }
    ff_kind = found->second;
    return true;
}

vd::all_true_return digital_ff::preprocess(double /*temperature*/, gc::flattened* /*circuit*/) {
    out_delay.rise_delay = doubles_[evRiseDelay];
    out_delay.fall_delay = doubles_[evFallDelay];
    // This comparison depends on the enum order, with the edge-triggered kinds up to evSrff and
    // the latches after it. A new edge-triggered kind has to be placed before the latches.
    if (ff_kind <= evSrff) {
        // The data inputs of the edge-triggered kinds are sampled by the clock itself.
        doubles_[evIn1Delay] = 0.0;
        doubles_[evIn2Delay] = 0.0;
    }
    in_delays.clear();
    for (std::uint64_t i = 0; i < csInputs; ++i) {
        in_delays.emplace_back(doubles_[evClockDelay + i], 0.0, 0.0);
    }
    // The clamp keeps the cast within the three logic values. The outputs are complementary about
    // 1: ic 2 gives out 2 and nout 0, while ic 1 gives 1 on both.
    std::int32_t const ic = std::clamp(ints_[0], 0, 2);
    state = static_cast<et_logic>(ic);
    out_value = static_cast<double>(ic);
    nout_value = 2.0 - out_value;
    return vd::all_true_return(true);
}

// Empties the queues but keeps their delays, and returns the state to ic. out_value and nout_value
// are left as they are; the next evaluation outside an operating point sets them.
void digital_ff::clear_run_state() {
    out_delay.events.clear();
    for (vd::digital_delay& q : in_delays) {
        q.events.clear();
    }
    in_level.fill(logic_low);
    in_prev_level.fill(logic_low);
    std::int32_t const ic = std::clamp(ints_[0], 0, 2);
    state = static_cast<et_logic>(ic);
    next_event = -1.0;
}

// The write order must match read_restart_record: event, state, both outputs, the level pairs, the
// output queue, then the input queues.
std::string digital_ff::restart_record() const {
    vd::digital::digital_record_writer w(vd::digital::record_ff, in_delays.size());
    w.real(next_event);
    w.logic(state);
    w.real(out_value);
    w.real(nout_value);
    for (std::uint64_t i = 0; i < csInputs; ++i) {
        w.logic(in_level[i]);
        w.logic(in_prev_level[i]);
    }
    w.queue(out_delay);
    for (vd::digital_delay const& q : in_delays) {
        w.queue(q);
    }
    return w.bytes;
}

// Everything is read into locals and committed only after finished succeeds, so a damaged or short
// record leaves the device as it was.
bool digital_ff::read_restart_record(std::string const& record) {
    vd::digital::digital_record_reader r(record);
    double event = 0.0;
    et_logic s = logic_x;
    double out = 0.0;
    double nout = 0.0;
    auto level = in_level;
    auto prev = in_prev_level;
    vd::digital_delay q = out_delay;
    std::vector<vd::digital_delay> inputs = in_delays;
    // The size test also rejects a restore made before preprocess has built the input queues.
    if (!r.open(vd::digital::record_ff, csInputs) || in_delays.size() != csInputs ||
        !r.real(event) || !r.logic(s) || !r.real(out) || !r.real(nout)) {
        return false;
    }
    for (std::uint64_t i = 0; i < csInputs; ++i) {
        if (!r.logic(level[i]) || !r.logic(prev[i])) {
            return false;
        }
    }
    if (!r.queue(q)) {
        return false;
    }
    for (vd::digital_delay& input : inputs) {
        if (!r.queue(input)) {
            return false;
        }
    }
    if (!r.finished()) {
        return false;
    }
    next_event = event;
    state = s;
    out_value = out;
    nout_value = nout;
    in_level = level;
    in_prev_level = prev;
    out_delay = std::move(q);
    in_delays = std::move(inputs);
    return true;
}

void digital_ff::create_internal_nodes(gc::flattened* circuit) {
    // The branch slots follow the pins, one for each output, and get their nodes before being
    // marked.
    for (std::uint64_t k : {csOut, csNout}) {
        make_branch_node(circuit, k, csPins + k, "br" + std::to_string(k + 1));
        mark_node(csPins + k, true, false);
    }
    for (std::uint64_t i = 0; i < csInputs; ++i) {
        mark_node(input_pin(i), true, true);
    }
    for (std::uint64_t k : {csOut, csNout}) {
        if (node(k) != 0) {
            mark_node(k, true, true);
        }
    }
}

void digital_ff::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    std::vector<std::uint64_t> pins;
    for (std::uint64_t i = 0; i < csInputs; ++i) {
        pins.push_back(input_pin(i));
    }
    pins.push_back(csOut);
    pins.push_back(csNout);
    // The outputs are listed twice on purpose: as digital nets like the inputs, and again as nets
    // that this device drives.
    register_topology(graph, check, pins, pins, {csOut, csNout});
}

vd::all_true_return digital_ff::get_stamp(voltaic::solver::stamps& store,
                                          gc::flattened* /*circuit*/) {
    // The solver is given the addresses of the two output members, so later writes in evaluate_dc
    // reach it directly and the object must not move while stamps exist.
    stamp_output(store, csOut, csPins + csOut, &out_value, &csOne, &csOutputGload);
    stamp_output(store, csNout, csPins + csNout, &nout_value, &csOne, &csOutputGload);
    fix_stamps();
    // A queued event can change the outputs at a time when no terminal voltage has changed, so
    // evaluation may not be skipped.
    flags |= evAlwaysEvaluate;
    return vd::all_true_return(true);
}

void digital_ff::evaluate_dc(double* /*x*/, vd::device_input const& input) {
    // In operating point and DC work the outputs keep the values preprocess took from ic, because
    // no events have been queued from a time sweep.
    if (input.phase == vd::device_input::evInitOp ||
        input.analysis_kind == vd::device_input::evOp ||
        input.analysis_kind == vd::device_input::evDc) {
        return;
    }
    if (out_delay.events.empty()) {
        out_value = 0.0;
        nout_value = 2.0;
        return;
    }
    // The result depends on time and the queue but not on the solution vector, so the outputs stay
    // constant through the iterations at one time point.
    out_value = static_cast<double>(out_delay.get_event_before(input.time).value);
    nout_value = 2.0 - out_value;
}

// Levels in effect at t are read from the queues before the new samples are recorded. A change
// seen at this point can therefore affect the state at a later accepted point at the earliest,
// even for an input with zero delay.
void digital_ff::accept_d_input(double const* x, double t) {
    for (std::uint64_t i = 0; i < csInputs; ++i) {
        in_prev_level[i] = in_level[i];
        vd::digital_delay const& q = in_delays.at(i);
        // An empty queue reads low, which is what all inputs see at the first point after a clear.
        in_level[i] = q.events.empty() ? logic_low : q.get_event_before(t).value;
    }
    for (std::uint64_t i = 0; i < csInputs; ++i) {
        et_logic v = vd::digital::logic_from_voltage(voltage(x, input_pin(i)));
        // The inversion is applied before queueing, so everything downstream works with
        // active-high inputs.
        if (ints_[i + 1] == 1) {
            v = vd::digital::complement(v);
        }
        in_delays.at(i).record_event(t, v);
    }
}

// Applies the clocked rule first and then set and reset, so these two override whatever the clock
// did at the same point.
void digital_ff::eval_digital_ff() {
    // Both low to high and X to high count as an edge; an input that stays high does not trigger
    // again.
    auto rising = [this](std::uint64_t i) {
        return in_level[i] == logic_high && in_prev_level[i] != logic_high;
    };
    et_logic const i1 = in_level[evIn1];
    et_logic const i2 = in_level[evIn2];
    bool const edge = rising(evClock);
    bool const level = in_level[evClock] == logic_high;
    switch (ff_kind) {
    case evDff:
        if (edge) {
            state = i1;
        }
        break;
    case evJkff:
        // Low and high on in1 and in2 clear, high and low set, both high toggles. Both low, or an
        // X on either input, holds the state.
        if (edge) {
            if (i1 == logic_low && i2 == logic_high) {
                state = logic_low;
            } else if (i1 == logic_high && i2 == logic_low) {
                state = logic_high;
            } else if (i1 == logic_high && i2 == logic_high) {
                state = vd::digital::complement(state);
            }
        }
        break;
    case evTff:
        // An X on in1 does not toggle; only a definite high does.
        if (edge && i1 == logic_high) {
            state = vd::digital::complement(state);
        }
        break;
    case evSrff:
        if (edge) {
            state = sr_rule(i1, i2, state);
        }
        break;
    case evDlatch:
        // The latches follow their inputs at every accepted point while the clock is high, with no
        // edge needed. An X clock holds the state.
        if (level) {
            state = i1;
        }
        break;
    case evSrlatch:
        if (level) {
            state = sr_rule(i1, i2, state);
        }
        break;
    default:
        break;
    }
    // Set and reset act on their own rising edges and are blocked while the other is high. If both
    // rise at the same point, neither takes effect and the clocked result stands.
    if (rising(evSet)) {
        if (in_level[evReset] != logic_high) {
            state = logic_high;
        }
    } else if (rising(evReset) && in_level[evSet] != logic_high) {
        state = logic_low;
    }
}

void digital_ff::accept_timepoint(double* x, vd::device_input const& input,
                                  voltaic::analysis::breakpoints& /*breakpoints*/) {
    double const t = input.time;
    if (t == 0.0) {
        clear_run_state();
    }
    // The order matters: levels first, then the state computed from them, then the queue entry,
    // and only then the search for pending events, which has to see the new entry.
    accept_d_input(x, t);
    eval_digital_ff();
    // Recording happens at every point, even if the state is unchanged. A change from low to high
    // at 5e-9 with a rise delay of 1e-9 is queued for 6e-9, plus any event_offset.
    out_delay.record_event(t, state);
    next_event = -1.0;
    if (!out_delay.events.empty()) {
        // out_value still holds what the last evaluation drove, not the state just queued. The
        // search is for the entry that will flip it: present 0 looks for 2, and present 2 looks
        // for 0. The range test keeps the cast within the logic values.
        std::int32_t const present = vd::digital::truncated_level(out_value);
        if (present >= 0 && present <= 2) {
            vd::digital_event const* e =
                out_delay.first_event_with(static_cast<et_logic>(2 - present));
            if (e != nullptr) {
                next_event = e->time - t;
            }
        }
    }
    for (std::uint64_t i = 0; i < csInputs; ++i) {
        vd::digital_delay const& q = in_delays[i];
        if (q.events.empty()) {
            continue;
        }
        // Searches for a queued flip of the level now in effect, so the step can end near the time
        // when a delayed clock or data change arrives.
        vd::digital_event const* e = q.first_event_with(vd::digital::complement(in_level[i]));
        if (e == nullptr) {
            continue;
        }
        double const d = e->time - t;
        // Entries at or before t are no longer pending and are passed over. A negative next_event
        // means none so far, so the first positive distance is taken and later ones only replace
        // it when nearer.
        if (d > 0.0 && (next_event < 0.0 || d < next_event)) {
            next_event = d;
        }
    }
}

} // namespace voltaic::plugin::device
