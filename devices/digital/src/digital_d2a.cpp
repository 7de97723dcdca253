/*
 * Turns numeric logic levels on input pins into ramped analog voltages on matching output pins.
 * preprocess builds one channel per input from the parameters, then create_internal_nodes and
 * get_stamp tie each output to a branch driven by an element of out_values. While solving,
 * evaluate_dc refreshes out_values from each channel's transition. When a point is accepted,
 * accept_timepoint feeds the new input level into that transition and notes the nearest unfinished
 * ramp in next_event, which get_boundstep turns into a step limit. The restart pair saves and
 * restores next_event and the moving part of each channel.
 */
#include "voltaic/devpack_digital/digital_d2a.h"

#include "voltaic/devpack_digital/digital_record.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>

#include <algorithm>
#include <limits>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

double digital_d2a::csOne = 1.0;
double digital_d2a::csOutputGload = 1e-12;

namespace {

// Inputs and outputs alternate, so channel k = 2 has its input at 4 and its output at 5.
// init_device must add the pins in this same order.
constexpr std::uint64_t in_pin(std::uint64_t k) {
    return 2 * k;
}
constexpr std::uint64_t out_pin(std::uint64_t k) {
    return 2 * k + 1;
}
// Branch slots start after the full set of pins, so their positions do not shift when num_input is
// smaller than the maximum.
constexpr std::uint64_t branch_slot(std::uint64_t k) {
    return digital_d2a::csPins + k;
}

} // namespace

// Only an exact 0 or 2 selects a rail. Since inputs are truncated first, 0.9 gives out_low, while
// 1.9, 3 and -1 all give out_undef.
double d2a::level(std::int32_t value) const {
    if (value == 0) {
        return out_low;
    }
    if (value == 2) {
        return out_high;
    }
    return out_undef;
}

digital_d2a::digital_d2a() : digital_device(6, 1, 0) {}

void digital_d2a::init_device() {
    gc::devices::register_device<digital_d2a>(csType);
    add_groups(csType, {"nonlinear", "accept_timepoint", "event_source", "boundstep",
                        "init_analysis", "non-analytical"});
    // num_input is integer id 0, which preprocess reads as ints_[0]. The positive floor on t_rise
    // and t_fall matters because preprocess divides by both.
    gc::devices::add_instance_parameters(csType)("out_low", evOutLow)
        .def(0.0)
        .range_lower('[', 0.0)("out_high", evOutHigh)
        .def(1.0)
        .range_lower('[', 0.0)("out_undef", evOutUndef)
        .def(0.5)
        .range_lower('[', 0.0)("input_load", evInputLoad)
        .def(1e-12)
        .range_lower('[', 0.0)
        .unit("farad")("t_rise", evTRise)
        .def(1e-9)
        .range_lower('[', 1e-12)
        .unit("sec")("t_fall", evTFall)
        .def(1e-9)
        .range_lower('[', 1e-12)
        .unit("sec")("num_input", 0)
        .def(1)
        .range(1, 8)
        .finish_parameter();
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "DIGITAL_D2A";
    gd::pin_table_easy_init pins(m.pins);
    // The table names pins for the largest channel count; channels beyond num_input get no branch
    // node and no stamp.
    for (std::uint64_t k = 1; k <= csMaxChannels; ++k) {
        pins("in" + std::to_string(k));
        pins.pending().terminal = "input" + std::to_string(k);
        pins("out" + std::to_string(k));
        pins.pending().terminal = "output" + std::to_string(k);
    }
    pins.finish_pin();
}

std::uint64_t digital_d2a::get_self_size() const {
    return sizeof(digital_d2a);
}

std::int32_t digital_d2a::get_num_nodes() {
    return static_cast<std::int32_t>(csPins);
}

void digital_d2a::allocate_nodes() {
    pin_nodes.insert(pin_nodes.end(), csPins, nullptr);
    node_indices.insert(node_indices.end(), csPins, 0);
}

gc::parameter_table const* digital_d2a::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

vd::all_true_return digital_d2a::preprocess(double /*temperature*/, gc::flattened* /*circuit*/) {
    auto const n = static_cast<std::uint64_t>(std::max(0, ints_[0]));
    // get_stamp hands out the addresses of the out_values elements, so once stamps are held the
    // channel count must stay fixed: a resize could move the storage they point to.
    if (holds_stamps() && n != out_values.size()) {
        voltaic::glError.do_named_packet("DIGITAL-2", std::string(get_name()),
                                         static_cast<std::uint64_t>(n));
        return vd::all_true_return(false);
    }
    // Without an explicit out_undef the undefined level is the midpoint of the rails: 0 and 5 give
    // 2.5, not the table default of 0.5.
    if (!given_doubles_[evOutUndef]) {
        doubles_[evOutUndef] = (doubles_[evOutLow] + doubles_[evOutHigh]) / 2.0;
    }
    // Rebuilding the channels discards any ramp in progress, so a call here also resets the
    // transition history.
    channels.clear();
    for (std::uint64_t k = 0; k < n; ++k) {
        d2a c;
        c.out_low = doubles_[evOutLow];
        c.out_high = doubles_[evOutHigh];
        c.out_undef = doubles_[evOutUndef];
        c.t_rise = doubles_[evTRise];
        c.t_fall = doubles_[evTFall];
        c.transition.delay_queue.delay = 0.0;
        c.transition.rise_time = c.t_rise;
        c.transition.fall_time = c.t_fall;
        c.transition.mode = 1;
        // Slopes are signed and span the full swing: rails 0 and 1 with 1e-9 for both times give
        // 1e9 and -1e9 per second.
        c.transition.rise_slope = (c.out_high - c.out_low) / c.t_rise;
        c.transition.fall_slope = (c.out_low - c.out_high) / c.t_fall;
        channels.push_back(c);
    }
    out_values.resize(n, 0.0);
    next_event = -1.0;
    return vd::all_true_return(true);
}

// Replaces each transition with a fresh one but carries over the times, mode and slopes, which
// only preprocess computes. Dropping them would leave the next ramp without its configured shape.
void digital_d2a::clear_run_state() {
    for (d2a& c : channels) {
        vd::function_transition fresh;
        fresh.delay_queue.delay = 0.0;
        fresh.rise_time = c.transition.rise_time;
        fresh.fall_time = c.transition.fall_time;
        fresh.mode = c.transition.mode;
        fresh.rise_slope = c.transition.rise_slope;
        fresh.fall_slope = c.transition.fall_slope;
        c.transition = fresh;
    }
    next_event = -1.0;
}

// The field order here is a contract with read_restart_record: next_event, then per channel five
// reals, the state, the queue length and the time and level pairs. Slopes and rails are left out
// because preprocess derives them from the parameters.
std::string digital_d2a::restart_record() const {
    vd::digital::digital_record_writer w(vd::digital::record_d2a, channels.size());
    w.real(next_event);
    for (d2a const& c : channels) {
        vd::function_transition const& f = c.transition;
        for (double v : {f.vinternal, f.start_value, f.target, f.start_time, f.remaining_time}) {
            w.real(v);
        }
        w.word(static_cast<std::uint64_t>(f.state));
        w.word(static_cast<std::uint64_t>(f.delay_queue.queue.size()));
        for (auto const& [time, level] : f.delay_queue.queue) {
            w.real(time);
            w.real(level);
        }
    }
    return w.bytes;
}

bool digital_d2a::read_restart_record(std::string const& record) {
    vd::digital::digital_record_reader r(record);
    double event = 0.0;
    if (!r.open(vd::digital::record_d2a, channels.size()) || !r.real(event)) {
        return false;
    }
    // Reading goes into a copy, which supplies the configured fields missing from the record and
    // leaves the live channels untouched if any later read fails.
    std::vector<d2a> restored = channels;
    for (d2a& c : restored) {
        vd::function_transition& f = c.transition;
        std::uint64_t state = 0;
        std::uint64_t count = 0;
        // The state is range checked before it is narrowed to a signed integer. Each queue entry
        // takes two words, so with 10 words left a count above 5 is rejected before the loop
        // starts.
        if (!r.real(f.vinternal) || !r.real(f.start_value) || !r.real(f.target) ||
            !r.real(f.start_time) || !r.real(f.remaining_time) || !r.word(state) ||
            state > static_cast<std::uint64_t>(vd::function_transition::evDown) || !r.word(count) ||
            count > r.remaining_words() / 2U) {
            return false;
        }
        f.state = static_cast<std::int32_t>(state);
        f.delay_queue.queue.clear();
        for (std::uint64_t k = 0; k < count; ++k) {
            double time = 0.0;
            double level = 0.0;
            if (!r.real(time) || !r.real(level)) {
                return false;
            }
            f.delay_queue.queue.emplace_back(time, level);
        }
    }
    // Leftover data means the record does not match this layout, so it is refused before anything
    // is committed.
    if (!r.finished()) {
        return false;
    }
    channels = std::move(restored);
    next_event = event;
    return true;
}

void digital_d2a::create_internal_nodes(gc::flattened* circuit) {
    // The branch node must be requested before mark_node runs on its slot, because mark_node skips
    // positions that have no node.
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        make_branch_node(circuit, out_pin(k), branch_slot(k), "br" + std::to_string(k + 1));
        mark_node(in_pin(k), true, true);
        mark_node(branch_slot(k), true, false);
        mark_node(out_pin(k), false, true);
    }
}

void digital_d2a::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    std::vector<std::uint64_t> pins;
    std::vector<std::uint64_t> digital;
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        pins.push_back(in_pin(k));
        pins.push_back(out_pin(k));
        digital.push_back(in_pin(k));
    }
    register_topology(graph, check, pins, digital, {});
}

vd::all_true_return digital_d2a::get_stamp(voltaic::solver::stamps& store,
                                           gc::flattened* /*circuit*/) {
    // The solver receives pointers, so evaluate_dc and accept_timepoint change the driven voltage
    // by writing out_values[k], with no new stamping.
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        stamp_output(store, out_pin(k), branch_slot(k), &out_values[k], &csOne, &csOutputGload);
    }
    fix_stamps();
    // The outputs ramp with time even while the terminal voltages stand still, so evaluation must
    // not be skipped for an unchanged solution.
    flags |= evAlwaysEvaluate;
    return vd::all_true_return(true);
}

std::int32_t digital_d2a::input_value(double const* x, std::uint64_t k) const {
    return vd::digital::truncated_level(voltage(x, in_pin(k)));
}

void digital_d2a::evaluate_dc(double* x, vd::device_input const& input) {
    double const t = input.time;
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        d2a const& c = channels[k];
        // At time zero the output follows the input directly, as there is no ramp history yet.
        // Later it depends on time alone, so input changes within an iteration have no effect
        // until the point is accepted.
        out_values[k] = t == 0.0 ? c.level(input_value(x, k)) : c.transition.eval(t);
    }
}

void digital_d2a::accept_timepoint(double* x, vd::device_input const& input,
                                   voltaic::analysis::breakpoints& /*breakpoints*/) {
    double const t = input.time;
    if (t == 0.0) {
        clear_run_state();
    }
    next_event = -1.0;
    for (std::uint64_t k = 0; k < channels.size(); ++k) {
        d2a& c = channels[k];
        double const level = c.level(input_value(x, k));
        // Start value and target are both set to the present level, so the first call to
        // transition sees a settled output and not a jump from the fresh default.
        if (t == 0.0) {
            c.transition.vinternal = level;
            c.transition.target = level;
        }
        double const v = c.transition.transition(t, level);
        // Cuts any overshoot at the rails: with 0 and 1, a value of 1.02 becomes 1.
        out_values[k] = v > c.out_high ? c.out_high : std::max(c.out_low, v);
        double const r = c.transition.remaining_time;
        // Keeps the smallest positive remaining time over the channels; -1 stands for none.
        // Remaining times of 8e-10 and 3e-10 leave 3e-10.
        if (r > 0.0 && (next_event < 0.0 || r < next_event)) {
            next_event = r;
        }
    }
}

vd::boundstep_return digital_d2a::get_boundstep(vd::device_input const& input) {
    vd::boundstep_return out;
    out.ids.insert(get_id());
    out.step = std::numeric_limits<double>::max();
    out.bounded = false;
    if (next_event > 0.0) {
        // The step may reach the end of the ramp exactly but is not asked to go below tres: 2e-13
        // with a tres of 1e-12 gives 1e-12.
        out.step = std::max(next_event, input.tres);
        out.bounded = true;
    }
    return out;
}

} // namespace voltaic::plugin::device
