/*
 * Models a logic gate whose levels are voltages of 0 (low), 1 (X) and 2 (high), with a second
 * output carrying the complement. error_check picks the gate kind and preprocess then sizes din,
 * so both must succeed before evaluation. In a transient, accept_timepoint turns the accepted
 * input voltages into a state and records it in the delay queue, and evaluate_dc looks that queue
 * up to drive the outputs. Operating points and DC sweeps bypass the queue. get_stamp passes the
 * addresses of the output values, so evaluation drives the sources by writing those members.
 */
#include "voltaic/devpack_digital/digital_gate.h"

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

std::map<std::string, digital_gate::et_type> digital_gate::csGateMap;
double digital_gate::csOne = 1.0;
double digital_gate::csOutputGload = 0.001;

// Room for 3 real, 9 integer (num_input and eight inversions) and 1 text parameter; these counts
// must match the table in init_device.
digital_gate::digital_gate() : digital_device(3, 9, 1) {}

void digital_gate::gate_map_init() {
    if (!csGateMap.empty()) {
        return;
    }
    csGateMap = {{"buffer", evBuffer}, {"inv", evInv},          {"and", evAnd}, {"nand", evNand},
                 {"or", evOr},         {"nor", evNor},          {"xor", evXor}, {"xnor", evXnor},
                 {"pullup", evPullup}, {"pulldown", evPulldown}};
}

void digital_gate::init_device() {
    gc::devices::register_device<digital_gate>(csType);
    add_groups(csType,
               {"nonlinear", "accept_timepoint", "boundstep", "init_analysis", "non-analytical"});
    auto table = gc::devices::add_instance_parameters(csType);
    table("rise_delay", evRiseDelay).def(1e-9).range_lower('[', 1e-12).unit("sec");
    table("fall_delay", evFallDelay).def(1e-9).range_lower('[', 1e-12).unit("sec");
    table("input_load", evInputLoad).def(1e-12).range_lower('[', 1e-12).unit("sec");
    // Integer and text ids count separately, so num_input and gate_type can both be 0. The
    // inversion of input k takes integer id k, which get_d_input reads as ints_[i + 1].
    table("num_input", 0).def(1).range(0, 8);
    for (std::uint64_t k = 1; k <= 8; ++k) {
        table("pin" + std::to_string(k) + "_inv", k).def(0).range(0, 1);
    }
    // "unknown" is not a key of csGateMap, so a gate whose type is left out fails error_check.
    table("gate_type", 0).def(std::string("unknown"));
    table.finish_parameter();
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "DIGITAL_GATE";
    gd::pin_table_easy_init pins(m.pins);
    pins("out");
    pins.pending().terminal = "out";
    pins("nout");
    pins.pending().terminal = "nout";
    for (std::uint64_t k = 1; k <= 8; ++k) {
        pins("in" + std::to_string(k));
        pins.pending().terminal = "in" + std::to_string(k);
    }
    pins.finish_pin();
    for (std::uint64_t k = 1; k <= 8; ++k) {
        m.pins.aliases["pin" + std::to_string(k)] = "in" + std::to_string(k);
    }
    gate_map_init();
}

std::uint64_t digital_gate::get_self_size() const {
    return sizeof(digital_gate);
}

std::int32_t digital_gate::get_num_nodes() {
    return static_cast<std::int32_t>(csPins);
}

void digital_gate::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csPins, nullptr);
    node_indices.insert(node_indices.end(), csPins, 0);
}

gc::parameter_table const* digital_gate::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

// Stores the gate kind that eval_digital_logic switches on. The name lookup is case-sensitive.
// buffer and inv need exactly one input, pullup and pulldown accept none, and the other kinds need
// at least one: "and" with 1 input passes, "buffer" with 2 fails.
bool digital_gate::error_check() {
    auto const found = csGateMap.find(texts_[0]);
    if (found == csGateMap.end()) {
        voltaic::glError.do_named_packet("DIGITAL-1", texts_[0]);
        return false;
    }
    gate = found->second;
    auto const n = static_cast<std::uint64_t>(std::max(0, num_input()));
    bool const single = gate == evBuffer || gate == evInv;
    bool const constant = gate == evPullup || gate == evPulldown;
    if ((single && n != 1) || (!constant && n == 0)) {
        voltaic::glError.do_named_packet("DIGITAL-2", std::string(get_name()), n);
        return false;
    }
    return true;
}

vd::all_true_return digital_gate::preprocess(double /*temperature*/, gc::flattened* /*circuit*/) {
    delay.rise_delay = doubles_[evRiseDelay];
    delay.fall_delay = doubles_[evFallDelay];
    auto const n = static_cast<std::uint64_t>(std::max(0, num_input()));
    // din may change length only before stamping; later a different count is reported and refused.
    // An unchanged count passes and keeps the input levels. Recorded events survive, since only
    // the two delays are overwritten.
    if (n != din.size()) {
        if (holds_stamps()) {
            voltaic::glError.do_named_packet("DIGITAL-2", std::string(get_name()), n);
            return vd::all_true_return(false);
        }
        din.assign(n, logic_low);
    }
    return vd::all_true_return(true);
}

void digital_gate::clear_run_state() {
    delay.events.clear();
    next_event = -1.0;
}

void digital_gate::create_internal_nodes(gc::flattened* circuit) {
    make_branch_node(circuit, csOut, csPins + csOut, "br1");
    make_branch_node(circuit, csNout, csPins + csNout, "br2");
    mark_node(csPins + csOut, true, false);
    mark_node(csPins + csNout, true, false);
    for (std::uint64_t i = 0; i < din.size(); ++i) {
        mark_node(csFirstInput + i, true, true);
    }
    for (std::uint64_t s : {csOut, csNout}) {
        if (node(s) != 0) {
            mark_node(s, true, true);
        }
    }
}

void digital_gate::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    std::vector<std::uint64_t> pins;
    for (std::uint64_t i = 0; i < din.size(); ++i) {
        pins.push_back(csFirstInput + i);
    }
    pins.push_back(csOut);
    pins.push_back(csNout);
    register_topology(graph, check, pins, pins, {csOut, csNout});
}

vd::all_true_return digital_gate::get_stamp(voltaic::solver::stamps& store,
                                            gc::flattened* /*circuit*/) {
    stamp_output(store, csOut, csPins + csOut, &out_value, &csOne, &csOutputGload);
    stamp_output(store, csNout, csPins + csNout, &nout_value, &csOne, &csOutputGload);
    fix_stamps();
    // The queue can change the output with time alone, while the node voltages stand still, so
    // evaluation must not be skipped.
    flags |= evAlwaysEvaluate;
    return vd::all_true_return(true);
}

// The input levels are left out because they are recomputed from node voltages; only their number
// is stored. read_restart_record must read the fields in this order.
std::string digital_gate::restart_record() const {
    vd::digital::digital_record_writer w(vd::digital::record_gate, din.size());
    w.real(next_event);
    w.logic(state);
    w.real(out_value);
    w.real(nout_value);
    w.queue(delay);
    return w.bytes;
}

bool digital_gate::read_restart_record(std::string const& record) {
    vd::digital::digital_record_reader r(record);
    double event = 0.0;
    et_logic s = logic_x;
    double out = 0.0;
    double nout = 0.0;
    // Copying the current queue keeps the delays set by preprocess, because the reader replaces
    // just the events. Reading into locals means a damaged record leaves the gate unchanged.
    vd::digital_delay q = delay;
    if (!r.open(vd::digital::record_gate, din.size()) || !r.real(event) || !r.logic(s) ||
        !r.real(out) || !r.real(nout) || !r.queue(q) || !r.finished()) {
        return false;
    }
    next_event = event;
    state = s;
    out_value = out;
    nout_value = nout;
    delay = std::move(q);
    return true;
}

// Relies on the order low < X < high: min gives "and", max gives "or". Low and X is min(0, 1) =
// low, while high and X is X. op_not ignores b.
et_logic digital_gate::logic_op(std::int32_t op, et_logic a, et_logic b) {
    switch (op) {
    case op_and:
        return std::min(a, b);
    case op_or:
        return std::max(a, b);
    case op_not:
        return vd::digital::complement(a);
    case op_xor:
        if (a == logic_x || b == logic_x) {
            return logic_x;
        }
        return a == b ? logic_low : logic_high;
    default:
        return logic_x;
    }
}

void digital_gate::get_d_input(double const* x) {
    for (std::uint64_t i = 0; i < din.size(); ++i) {
        et_logic v = vd::digital::logic_from_voltage(voltage(x, csFirstInput + i));
        if (ints_[i + 1] == 1) {
            v = vd::digital::complement(v);
        }
        din[i] = v;
    }
}

void digital_gate::eval_digital_logic() {
    // Combines the inputs left to right and returns a single input unchanged, so a one-input "and"
    // acts as a buffer. The inverting kinds complement the finished result: applying nand pairwise
    // to three highs would give low, then high, where the right answer is low.
    auto fold = [this](std::int32_t op) {
        et_logic s = din.empty() ? logic_x : din[0];
        for (std::uint64_t i = 1; i < din.size(); ++i) {
            s = logic_op(op, s, din[i]);
        }
        return s;
    };
    switch (gate) {
    case evBuffer:
        state = din.empty() ? logic_x : din[0];
        break;
    case evInv:
        state = din.empty() ? logic_x : vd::digital::complement(din[0]);
        break;
    case evAnd:
        state = fold(op_and);
        break;
    case evNand:
        state = vd::digital::complement(fold(op_and));
        break;
    case evOr:
        state = fold(op_or);
        break;
    case evNor:
        state = vd::digital::complement(fold(op_or));
        break;
    case evXor:
        state = fold(op_xor);
        break;
    case evXnor:
        state = vd::digital::complement(fold(op_xor));
        break;
    case evPullup:
        state = logic_high;
        break;
    case evPulldown:
        state = logic_low;
        break;
    default:
        break;
    }
    // The level doubles as the voltage: high gives 2 and 0, and X gives 1 on both outputs.
    out_value = static_cast<double>(state);
    nout_value = 2.0 - out_value;
}

void digital_gate::evaluate_dc(double* x, vd::device_input const& input) {
    // Operating points and DC sweeps see the gate as combinational logic.
    if (input.phase == vd::device_input::evInitOp ||
        input.analysis_kind == vd::device_input::evOp ||
        input.analysis_kind == vd::device_input::evDc) {
        get_d_input(x);
        eval_digital_logic();
        return;
    }
    if (!(input.time > 0.0)) {
        return;
    }
    if (delay.events.empty()) {
        out_value = 0.0;
        nout_value = 2.0;
        return;
    }
    out_value = static_cast<double>(delay.get_event_before(input.time).value);
    nout_value = 2.0 - out_value;
}

void digital_gate::accept_timepoint(double* x, vd::device_input const& input,
                                    voltaic::analysis::breakpoints& /*breakpoints*/) {
    double const t = input.time;
    if (t == 0.0) {
        clear_run_state();
    }
    // The sources keep driving the delayed values; only the state moves here.
    double const out = out_value;
    double const nout = nout_value;
    get_d_input(x);
    eval_digital_logic();
    // eval_digital_logic wrote the undelayed level into both outputs; restoring them leaves the
    // change to the queue lookup in evaluate_dc.
    out_value = out;
    nout_value = nout;
    delay.record_event(t, state);
    next_event = -1.0;
    // Seeks the pending change as seen from the out node: 2 - v is the opposite level, and X or a
    // level outside 0 to 2 has none. If a buffer with a 5 ns rise delay sees its input go high at
    // 1 ns, out is still 0, the high event lies near 6 ns, and next_event is about 5 ns.
    std::int32_t const v = vd::digital::truncated_level(voltage(x, csOut));
    if (v == 1 || v < 0 || v > 2) {
        return;
    }
    vd::digital_event const* e = delay.first_event_with(static_cast<et_logic>(2 - v));
    if (e != nullptr) {
        next_event = e->time - t;
    }
}

} // namespace voltaic::plugin::device
