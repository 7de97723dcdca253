// The coupled line's registration, parameters, node allocation with its own manifest, the
// parameter checks, preprocessing (line data and DC element in the engine) and topology.
#include "voltaic/devpack_mtline/mtline.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>

#include <voltaic/output/output_parameter.h>

#include <fstream>
#include <limits>
#include <stdexcept>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

namespace {

// The ids count separately for each value type: evN, evLength and evRlgcfile are all 0 and index
// int_values_, real_values_ and text_values_. A new parameter therefore needs its enumerator in
// the enum of its own type, ahead of that enum's count.
void declare_parameters() {
    double const largest = std::numeric_limits<double>::max();
    gc::parameter_table_easy_init b = gc::devices::add_instance_parameters(mtline::csType);
    // The pin table holds 20 conductors per end: a larger count has no terminals to map to.
    b("n", mtline::evN)
        .def(1)
        .range(1, static_cast<int>(mtline::csMaxConductors))
        .description("Number of conductors");
    // The bound is open, so a length of 0 is outside the range, while a rise time of 0 is allowed.
    b("l", mtline::evLength)
        .def(1.0)
        .range_lower('(', 0.0)
        .description("Length of transmission line");
    b("risetime", mtline::evRisetime).def(0.0).range(0.0, largest).description("Rise time");
    b("rlgcmodel", mtline::evRlgcmodel).def(std::string()).description("RLGC model name");
    b("rlgcfile", mtline::evRlgcfile).def(std::string()).description("RLGC model file name");
    b("m", mtline::evM).def(1.0).range(1.0, largest).description("Multiplicity factor");
    b.alias("length", "l").alias("mi", "m").finish();
}

// The two references are tested first because the arithmetic below would misname them: slot 20
// would come out as "o0" and slot 41 as "o21". Elsewhere slot 0 gives "i1", slot 19 "i20", slot 21
// gives 21 - 20 = 1, so "o1", and slot 40 "o20".
std::string pin_name(std::uint64_t slot) {
    if (slot == mtline::csNearReference) {
        return "ir";
    }
    if (slot == mtline::csFarReference) {
        return "or";
    }
    return slot < mtline::csNearReference ? "i" + std::to_string(slot + 1)
                                          : "o" + std::to_string(slot - mtline::csNearReference);
}

// Declares all 42 pins whatever n is, in slot order. The kind's manifest and each line's own both
// come through here, so their pin tables agree with the slots get_terminal returns.
void declare_pins(gd::manifest& m) {
    gd::pin_table_easy_init pins(m.pins);
    for (std::uint64_t slot = 0; slot < mtline::csPinCount; ++slot) {
        pins(pin_name(slot));
    }
    pins.finish_pin();
}

} // namespace

mtline::mtline() : vd::device(0, 0, 0, 0, 0) {
    // Evaluated in every partial iteration only once the stepping has accepted a point.
    flags = 0;
}

void mtline::init_device() {
    gc::devices::register_device<mtline>(csType);
    for (char const* group :
         {"nonlinear", "accept_timepoint", "init_analysis", "non-analytical", "boundstep"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_parameters();
    // The kind's own description, for what reads a kind without a device: every pin, no
    // outputs (those depend on each line's n and live in its own manifest).
    gd::manifest& m = gd::manifest::lookup(csType);
    // m refers to the registered manifest itself, so these changes stay with the kind.
    // get_device_info_manifest returns it for a line that has no manifest of its own yet.
    m.display_name = "MTLINE";
    declare_pins(m);
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t mtline::get_self_size() const {
    return sizeof(mtline);
}
double mtline::get_multiplicity() {
    return real_values_[evM];
}
// Neither marks m as given nor checks its range. The evaluations read real_values_[evM] on each
// call, so a new value takes effect with the next one that writes entries.
void mtline::set_multiplicity(double m) {
    real_values_[evM] = m;
}
// Computed from the parameter, not from conductor_count_, so it holds before allocate_nodes has
// run: n = 3 gives 8 nodes, though the pin table still has 42 slots.
std::int32_t mtline::get_num_nodes() {
    return 2 * int_values_[evN] + 2;
}
gc::parameter_table const* mtline::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

double mtline::get_value(std::uint64_t id) {
    // The plain array has no bounds check of its own, so a bad id throws the same exception type
    // that the bitset raises in is_given.
    if (id >= evRealCount) {
        throw std::out_of_range("bitset::test");
    }
    return real_values_[id];
}
std::int32_t mtline::get_value_int(std::uint64_t id) {
    if (id >= evIntCount) {
        throw std::out_of_range("bitset::test");
    }
    return int_values_[id];
}
std::string mtline::get_value_str(std::uint64_t id) {
    if (id >= evTextCount) {
        throw std::out_of_range("bitset::test");
    }
    return text_values_[id];
}
bool mtline::is_given(std::uint64_t id) {
    return real_given_.test(id);
}
bool mtline::is_given_int(std::uint64_t id) {
    return int_given_.test(id);
}
bool mtline::is_given_str(std::uint64_t id) {
    return text_given_.test(id);
}
void mtline::set_value(std::uint64_t id, double value, bool given) {
    // A call with given false stores the value but leaves an earlier given mark in place. A bad id
    // throws before anything is stored: from the bitset when given is true, from the explicit
    // check below otherwise.
    if (given) {
        real_given_.set(id);
    }
    if (id >= evRealCount) {
        throw std::out_of_range("bitset::set");
    }
    real_values_[id] = value;
}
void mtline::set_value(std::uint64_t id, std::int32_t value, bool given) {
    if (given) {
        int_given_.set(id);
    }
    if (id >= evIntCount) {
        throw std::out_of_range("bitset::set");
    }
    int_values_[id] = value;
}
void mtline::set_value(std::uint64_t id, std::string const& value, bool given) {
    if (given) {
        text_given_.set(id);
    }
    if (id >= evTextCount) {
        throw std::out_of_range("bitset::set");
    }
    text_values_[id] = value;
}

std::int64_t mtline::get_dev_mem_usage() const {
    return static_cast<std::int64_t>(text_values_[evRlgcfile].capacity() +
                                     text_values_[evRlgcmodel].capacity());
}

void mtline::print_node_without_stamp(std::map<std::uint64_t, std::string> const& /*unused*/) {}

gd::manifest const& mtline::get_device_info_manifest() const {
    // manifest_ is null until allocate_nodes has run; up to then the line shows the kind's pins
    // and no outputs.
    return manifest_ != nullptr ? *manifest_ : gd::manifest::lookup(csType);
}

std::string mtline::display_name() const {
    return std::string(get_name());
}

// ---- nodes -----------------------------------------------------------------------------------

std::uint64_t mtline::get_terminal(std::uint64_t t) const {
    std::uint64_t const n = conductor_count_;
    if (t < n) {
        return t;
    }
    // One formula covers the near reference and the far conductors, as slot 20 is directly
    // followed by "o1" at 21. With n = 2, terminals 0 and 1 keep their number, 2 gives 2 - 2 + 20
    // = 20, 3 gives 21, 4 gives 22, and terminal 5 falls through to slot 41.
    if (t <= 2 * n) {
        return t - n + csNearReference;
    }
    return csFarReference;
}

// Loops over conductor_count_, so allocate_nodes must settle that count first. Each call starts a
// fresh manifest, and copies made before it keep the one they already share.
void mtline::build_manifest() {
    manifest_ = std::make_shared<gd::manifest>();
    gd::manifest& m = *manifest_;
    m.display_name = "MTLINE";
    declare_pins(m);
    using builder = gd::output_parameter_table_easy_init;
    auto current = [](builder& b, std::string const& name, boost::any const& reader,
                      std::uint32_t type) {
        // The name has to come first: pending() then returns the entry just begun, and its fields
        // are filled through that reference.
        b(name);
        gd::output_parameter& e = b.pending();
        e.reader = reader;
        e.value_type = type;
        e.unit = "amps";
        e.description = "current";
    };
    // One reader serves every current of its kind, because the output's name is passed to it at
    // reading time and selects the terminal.
    boost::any const real = voltaic::output::named_real_reader(&output_funcs::get_current);
    boost::any const cx = voltaic::output::named_complex_reader(&output_funcs::get_complex_current);
    {
        // reals, power and vars all fill m.real_outputs, so each is finished before the next one
        // starts.
        builder reals(m.real_outputs, builder::evPinCurrent);
        builder complexes(m.complex_outputs, builder::evPinCurrent);
        for (char const end : {'i', 'o'}) {
            for (std::uint64_t k = 1; k <= conductor_count_; ++k) {
                // A char plus a std::string concatenates: 'o' and "3" make "o3".
                std::string const name = end + std::to_string(k);
                current(reals, name, real, 2);
                current(complexes, name, cx, 8);
            }
        }
        for (char const* name : {"ir", "or"}) {
            current(reals, name, real, 2);
            current(complexes, name, cx, 8);
        }
        reals.finish_parameter();
        complexes.finish_parameter();
    }
    {
        // The table's power entry, which P(<line>) reads, beside the variable "p".
        builder power(m.real_outputs, builder::evPower);
        power.pending().reader = voltaic::output::real_reader(&output_funcs::get_power);
        power.pending().value_type = 1;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated";
        power.finish_parameter();
    }
    builder vars(m.real_outputs, builder::evVariable);
    vars("p");
    gd::output_parameter& p = vars.pending();
    p.reader = voltaic::output::real_reader(&output_funcs::get_power);
    p.value_type = 1;
    p.unit = "watts";
    p.description = "power dissipated";
    vars.finish_parameter();
}

void mtline::allocate_nodes() {
    // Clamping before the cast keeps a negative n from wrapping to a huge unsigned count: n = -1
    // gives 0 conductors and 2 terminals.
    conductor_count_ = static_cast<std::uint64_t>(std::max(int_values_[evN], 0));
    terminal_count_ = 2 * conductor_count_ + 2;
    // All 42 slots are added even for a short line, so a slot number means the same pin for any n.
    // Slots the line does not use keep the null node and index 0.
    pin_nodes.insert(pin_nodes.end(), csPinCount, nullptr);
    node_indices.insert(node_indices.end(), csPinCount, 0);
    // A count outside the pin table is refused at preprocessing; its outputs would name
    // terminals the line does not have.
    if (conductor_count_ > csMaxConductors) {
        conductor_count_ = 0;
        terminal_count_ = 2;
    }
    build_manifest();
}

void mtline::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    // Each conductor conducts at DC from its near to its far end; the references are joined
    // only through what the netlist puts between them.
    for (std::uint64_t k = 1; k <= conductor_count_; ++k) {
        // k counts from 1, so the near slot is k - 1 and the far slot k + 20: conductor 1 joins
        // slots 0 and 21, conductor 3 slots 2 and 23.
        gc::id const near = node_id(k - 1);
        gc::id const far = node_id(k + csNearReference);
        // A conductor with both ends on one node connects nothing new and is left out.
        if (!(near == far)) {
            add_conducting_pair(check, near, far);
        }
    }
}

// ---- preprocessing ---------------------------------------------------------------------------

bool mtline::error_checking() {
    // Both checks run before returning, so a line with two mistakes gets both messages.
    bool ok = true;
    if (!text_values_[evRlgcmodel].empty()) {
        voltaic::glError.do_named_packet("MTLINE-2", display_name());
        ok = false;
    }
    std::string const& file = text_values_[evRlgcfile];
    // Tests only that the file opens; the stream is a temporary and closes at once. An empty name
    // passes and goes to the engine as it is.
    if (!file.empty() && !std::ifstream(file).is_open()) {
        voltaic::glError.do_named_packet("MTLINE-3", file, display_name());
        ok = false;
    }
    return ok;
}

// stamp_values_ is allocated only after the last failure exit. A line whose first preprocessing
// fails thus keeps it null, which is what get_stamp, init_analysis and evaluate_ac test before
// they use the line.
vd::all_true_return mtline::preprocess(double /*temperature*/, gc::flattened* /*circuit*/) {
    std::int32_t const n = int_values_[evN];
    // The parameter range refuses such counts where the value is set; a line made otherwise
    // (a copy, an altered value) is refused here the same way.
    if (n < 1 || n > static_cast<std::int32_t>(csMaxConductors)) {
        gc::parameter const& p = get_parameter_table()->get_parameter("n");
        // The result is dropped because the test above has already decided the refusal.
        static_cast<void>(vd::param_range_check<std::int32_t>(p, display_name(), n));
        return vd::all_true_return(false);
    }
    // Set again from n because allocate_nodes leaves 0 conductors for a count above 20 and n may
    // have changed since. get_terminal and the array sizes below depend on these counts.
    conductor_count_ = static_cast<std::uint64_t>(n);
    terminal_count_ = 2 * conductor_count_ + 2;
    if (!error_checking()) {
        return vd::all_true_return(false);
    }
    std::uint64_t const t = terminal_count_;
    // The trailing parentheses zero the array. Near voltages start at index 0 and far ones at n +
    // 1; evaluate_dc fills both, and the transient element starts from them.
    terminal_voltages_ = std::shared_ptr<double[]>(new double[t]());
    char* message = nullptr;
    TrlxData* data = nullptr;
    createTrlxData(&message, &data, n, real_values_[evLength], text_values_[evRlgcfile].c_str(),
                   real_values_[evRisetime]);
    // Ownership is taken before the message is looked at, so the failure return below needs no
    // cleanup of its own.
    line_ = std::shared_ptr<TrlxData>(data, &deleteTrlxData);
    if (message != nullptr) {
        voltaic::glError.do_named_packet("MTLINE-1", display_name(), std::string(message));
        return vd::all_true_return(false);
    }
    // get_stamp hands the addresses of single entries in these arrays to the simulator, so they
    // must stay in place once stamps exist. Copies share the arrays, which keeps the addresses
    // valid when the container moves its devices. For n = 2 there are 6 terminals: 6
    // right-hand-side values and 36 entries in each matrix.
    rhs_values_ = std::shared_ptr<double[]>(new double[t]());
    stamp_values_ = std::shared_ptr<double[]>(new double[t * t]());
    ac_values_ = std::shared_ptr<std::complex<double>[]>(new std::complex<double>[t * t]());
    // Needs the line data created above. With the flag set, init_analysis does not build a second
    // DC element and evaluate_dc may ask for the stamp.
    createDcTlElement(line_.get());
    dc_element_ready_ = true;
    return vd::all_true_return(true);
}

} // namespace voltaic::plugin::device
