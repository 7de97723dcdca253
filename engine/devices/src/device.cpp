// The device object: construction, copying, destruction and the base answers of the virtual
// operations that do nothing. The operations with behaviour live beside their subject
// (device_setup.cpp, device_parameters.cpp, device_stamps.cpp, ...).
#include "voltaic/devices/device.h"

#include "voltaic/sources/function.h"

#include "voltaic/base/device_input.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/devices/noise_data.h"

#include "voltaic/circuit/capacitance_table.h"

#include <granite/circuit/flattened/parameter_table.h>

#include <limits>

namespace voltaic::devices {

// Has static lifetime because get_model_type_string returns a reference to it and node_name a view
// of it.
std::string const device::csUndefinedStr = "undefined";
// The table get_model_table points to for kinds without a model, so that its callers receive an
// empty table and not null.
granite::circuit::parameter_table const device::csDummyModelTable;
device::nonlinear_lists const device::csNoLists;

// Thrown by the copy constructor and the assignment. Stamps refer to values by pointer, so a
// copied or replaced list would leave them pointing at another device's slots or at freed ones.
device_copied_after_stamping::device_copied_after_stamping(std::string const& device_name)
    : std::logic_error("voltaic::devices::device_copied_after_stamping: device \"" + device_name +
                       "\" holds stamps; its value slots must not move") {}

device::device() = default;

// Only makes room; no stamp or value exists afterwards. The value lists get the same counts as
// their stamp lists, so filling them up to these counts does not reallocate and move slots that
// stamps already point to.
device::device(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
               std::uint64_t n_rhs, std::uint64_t n_charge_rhs) {
    linear_stamps.reserve(n_linear);
    // Returning before own_lists() spares a purely linear device the nonlinear lists.
    if (n_nl_static + n_nl_dynamic + n_rhs + n_charge_rhs == 0) {
        return; // a linear kind: no other list
    }
    nonlinear_lists& l = own_lists();
    l.nl_static_stamps.reserve(n_nl_static);
    l.nl_dynamic_stamps.reserve(n_nl_dynamic);
    l.rhs_pairs.reserve(n_rhs);
    l.charge_rhs_pairs.reserve(n_charge_rhs);
    l.nl_static_values.reserve(n_nl_static);
    l.nl_dynamic_values.reserve(n_nl_dynamic);
    l.rhs_values.reserve(n_rhs);
    l.charge_values.reserve(n_charge_rhs);
}

// The refusal comes before copy_members, which carries over the room of the stamp lists but not
// their contents and would lose stamps silently.
device::device(device const& other) : granite::circuit::device(other) {
    if (other.holds_stamps()) {
        throw device_copied_after_stamping(std::string(other.get_name()));
    }
    copy_members(other);
}

device& device::operator=(device const& other) {
    // Self-assignment returns ahead of the checks, so it is accepted even for a device that holds
    // stamps.
    if (this == &other) {
        return *this;
    }
    if (other.holds_stamps()) {
        throw device_copied_after_stamping(std::string(other.get_name()));
    }
    // The target must be free of stamps as well, since its own lists are about to change. Both
    // tests run before the first write, so a refused assignment leaves this device as it was.
    if (holds_stamps()) {
        throw device_copied_after_stamping(std::string(get_name()));
    }
    granite::circuit::device::operator=(other);
    copy_members(other);
    return *this;
}

device::~device() = default;

granite::scope& device::instance_scope() {
    return scope_.hold();
}

granite::scope const* device::instance_scope_parent() const {
    return scope_.parent();
}

void device::release_instance_scope() {
    scope_.release();
}

// Keeps the parent's name pointer, not the id. An empty id clears the parent; an id of another
// type, or one without a name pointer, throws and leaves the earlier parent in place.
void device::set_parent_id(granite::circuit::id const& parent) {
    if (parent.empty()) {
        parent_name_ = nullptr;
        return;
    }
    if (parent.get_type() != granite::circuit::id::evSubcircuit ||
        parent.get_name_ptr() == nullptr) {
        throw std::invalid_argument("voltaic::devices::device: the parent of \"" +
                                    std::string(get_name()) +
                                    "\" is no subcircuit instance: " + parent.to_string());
    }
    parent_name_ = parent.get_name_ptr();
}

device::nonlinear_lists& device::own_lists() {
    return side_.own_lists();
}

// Takes ownership of the data. copy_members passes null when its source has no noise data.
void device::set_noise(std::unique_ptr<noise_data> data) {
    side_.reset_noise(std::move(data));
}

// The card is not copied: after copy_members both devices refer to the same one.
void device::set_model_card(granite::circuit::model* card) {
    side_.set_model(card);
}

// Reserved room does not count, since the lists are tested for content and not capacity. Value
// lists and update maps are left out, and noise data counts only once it has pairs, so a device
// that was merely sized by its constructor can still be copied.
bool device::holds_stamps() const {
    nonlinear_lists const& l = lists();
    return !linear_stamps.empty() || !l.nl_static_stamps.empty() || !l.nl_dynamic_stamps.empty() ||
           !l.freq_stamps.empty() || !l.rhs_pairs.empty() || !l.charge_rhs_pairs.empty() ||
           (noise() != nullptr && !noise()->pairs.empty());
}

// Shared by the copy constructor and the assignment, which have both made sure that no stamps are
// present. A new member of the device must be added here, or copies will lack it.
void device::copy_members(device const& other) {
    parent_name_ = other.parent_name_;
    // A scope held by the source is copied by content, so later changes to one device's scope do
    // not reach the other's. A source that holds none passes on only its parent.
    if (granite::scope const* from = other.scope_.held()) {
        instance_scope() = *from;
    } else {
        scope_.keep_parent(other.scope_.parent());
    }
    flags = other.flags;
    set_model_card(other.model_card());
    // The pointers are copied, so both devices are attached to the same node objects, and
    // set_node_type on one shows on the other.
    pin_nodes = other.pin_nodes;
    node_indices = other.node_indices;
    // The lists are empty (no stamps); keep the reserved room of the source, which its
    // model sized for its get_stamp.
    linear_stamps.reserve(other.linear_stamps.capacity());
    if (other.has_lists()) {
        nonlinear_lists const& from = other.lists();
        nonlinear_lists& l = own_lists();
        // Capacity is used because the size is zero here: a source sized for 16 stamps but still
        // empty passes on room for 16, not 0.
        l.nl_static_stamps.reserve(from.nl_static_stamps.capacity());
        l.nl_dynamic_stamps.reserve(from.nl_dynamic_stamps.capacity());
        l.rhs_pairs.reserve(from.rhs_pairs.capacity());
        l.charge_rhs_pairs.reserve(from.charge_rhs_pairs.capacity());
        l.nl_static_values.reserve(from.nl_static_values.capacity());
        l.nl_dynamic_values.reserve(from.nl_dynamic_values.capacity());
        l.rhs_values.reserve(from.rhs_values.capacity());
        l.charge_values.reserve(from.charge_values.capacity());
        // Unlike the lists above, the maps are copied with their contents.
        l.static_update_map = from.static_update_map;
        l.dynamic_update_map = from.dynamic_update_map;
    } else if (has_lists()) {
        // Reached when the source has no nonlinear lists but this device does. Without the
        // clearing, maps from before the assignment would survive it.
        nonlinear_lists& l = own_lists();
        l.static_update_map.clear();
        l.dynamic_update_map.clear();
    }
    // Noise data is duplicated, not shared, so each device owns and changes its own.
    set_noise(other.noise() != nullptr ? std::make_unique<noise_data>(*other.noise()) : nullptr);
    side_.drop_sets(); // extractors stay with their device
}

// Shares one owner with init_extractors. copy_members drops that owner's sets, so a reference
// obtained here should not be kept across an assignment to this device.
output::device_extractors& device::extractors() {
    return side_.own_sets().per_point;
}

output::device_extractors& device::init_extractors() {
    return side_.own_sets().init;
}

// ---- base answers ---------------------------------------------------------------------------

std::string device::get_sweep_units() const {
    return "units";
}
double device::get_multiplicity() {
    return 1.0;
}
void device::set_multiplicity(double /*m*/) {}
// Null means that there is no parameter to sweep; callers have to test for it.
double* device::get_sweep_param_ptr() {
    return nullptr;
}
void device::set_dc_sweep_param(double /*value*/) {}
granite::circuit::parameter_table const* device::get_model_table() {
    return &csDummyModelTable;
}
void device::set_instance_unit(double /*unit*/) {}
bool device::is_constant_source_on_net(granite::circuit::id const& /*net*/) const {
    return false;
}
double device::get_constant_source_value() const {
    return 0.0;
}
void device::get_stats(device_stats& /*stats*/) const {}
std::uint64_t device::source_preview(granite::circuit::flattened* /*circuit*/) {
    return 0;
}
// f must come from new and is dead once this returns; null is harmless to delete. An override
// takes over the duty to free it.
void device::set_function_ptr(function* f) {
    // A kind that has no use for a function still receives its ownership: drop it.
    delete f;
}
void device::set_scope(granite::scope const& /*scope*/) {}
void device::extra_setup(granite::circuit::expansion::device const& /*expanded*/,
                         granite::status& /*status*/, granite::circuit::flattened& /*circuit*/) {}
bool device::error_check() {
    return true;
}
void device::check_pnjunc(std::map<granite::circuit::id, double>& /*junctions*/) {}
bool device::has_remove_warning(std::string& /*text*/) {
    return false;
}
all_true_return device::preprocess(double /*temperature*/,
                                   granite::circuit::flattened* /*circuit*/) {
    // True is the neutral answer for a result that one false is enough to spoil, so a kind without
    // this step does not affect the others.
    return all_true_return(true);
}
all_true_return device::check_fatal() {
    return all_true_return(true);
}
void device::create_internal_nodes(granite::circuit::flattened* /*circuit*/) {}
void device::evaluate_discrete(double* /*x*/, device_input const& /*input*/,
                               id_flag_map& /*flags_by_id*/) {}
void device::init_analysis(device_input const& /*input*/) {}
void device::end_analysis(device_input const& /*input*/) {}
check_src_tran_init_return device::check_src_tran_init(device_input const& /*input*/) {
    return {};
}
void device::get_nodes(nodes& /*marks*/) {}
double device::get_value(std::uint64_t /*id*/) {
    return 0.0;
}
// Goes through the virtual get_value, as get_state does, so a kind that overrides only get_value
// gives the same answer from all three.
double device::get_netlist_value(std::uint64_t id) {
    return get_value(id);
}
std::int32_t device::get_value_int(std::uint64_t /*id*/) {
    return 0;
}
std::string device::get_value_str(std::uint64_t /*id*/) {
    return {};
}
bool device::is_sweepable() const {
    return false;
}
bool device::is_current_available() {
    return false;
}
bool device::is_given(std::uint64_t /*id*/) {
    return false;
}
bool device::is_given_int(std::uint64_t /*id*/) {
    return false;
}
bool device::is_given_str(std::uint64_t /*id*/) {
    return false;
}
// The three overloads drop the value without telling the caller. A literal such as 1 picks the
// integer overload and 1.0 the double one, so an override of one does not serve the other.
void device::set_value(std::uint64_t /*id*/, double /*value*/, bool /*given*/) {}
void device::set_value(std::uint64_t /*id*/, std::int32_t /*value*/, bool /*given*/) {}
void device::set_value(std::uint64_t /*id*/, std::string const& /*value*/, bool /*given*/) {}
double device::get_state(std::uint64_t id) {
    return get_value(id);
}
double device::get_par(std::uint64_t /*id*/) {
    return 0.0;
}
std::int32_t device::get_par_int(std::uint64_t /*id*/) {
    return 0;
}
std::string device::get_par_str(std::uint64_t /*id*/) {
    return {};
}
all_true_return device::get_stamp(solver::stamps& /*store*/,
                                  granite::circuit::flattened* /*circuit*/) {
    return all_true_return(true);
}
void device::get_initial_conditions(solver::initial_values& /*values*/) {}
void device::dst_device(double* /*x*/, device_input const& /*input*/, std::uint64_t /*selector*/) {}
void device::get_shorted_cap_nodes(solver::capacitance_node& /*node*/, std::uint64_t /*position*/) {
}
// Empties the scope but does not release it; that is the work of release_instance_scope. A device
// that holds no scope is not given one just to clear it.
void device::clear_memory() {
    if (granite::scope* s = scope_.held()) {
        s->clear();
    }
}
void device::evaluate_dc(double* /*x*/, device_input const& /*input*/) {}
void device::evaluate_ac(double* /*x*/, device_input const& /*input*/) {}
void device::evaluate_all(double* /*x*/, device_input const& /*input*/) {}
void device::evaluate_rhs(double* /*x*/, device_input const& /*input*/) {}
// Reports a change of zero under the device's own id, which cannot raise a maximum taken over
// magnitudes.
max_double_return device::evaluate_dvdt(double* /*x*/, device_input const& /*input*/) {
    max_double_return r;
    r.ids.insert(get_id());
    r.value = 0.0;
    return r;
}
void device::evaluate_charge_rhs(double* /*x*/, device_input const& /*input*/) {}
void device::check_event(double* /*x*/, device_input const& /*input*/) {}
void device::update_status(device_output& /*status*/) {}
// Evaluates count devices that lie stride bytes apart, beginning with this one. The stride has to
// be the spacing of the concrete objects: stepping a device pointer would use the size of the base
// class and land inside an object. With a stride of 512, the third device is read at byte 1024.
// All of them must be the same kind in one block.
void device::evaluate_all_run(std::uint64_t count, std::uint64_t stride, double* x,
                              device_input const& input, device_output* status) {
    auto* const bytes = reinterpret_cast<unsigned char*>(this);
    for (std::uint64_t i = 0; i < count; ++i) {
        auto& d = *reinterpret_cast<device*>(bytes + i * stride);
        d.evaluate_all(x, input);
        // The status is taken directly after a device's own evaluation, while its results are
        // fresh; a null status skips this.
        if (status != nullptr) {
            d.update_status(*status);
        }
    }
}
void device::accept_timepoint(double* /*x*/, device_input const& /*input*/,
                              analysis::breakpoints& /*breakpoints*/) {}
// Answers true, so a kind that does not override this is treated as having work at each time
// point.
bool device::has_timepoint_work(device_input const& /*input*/) const {
    return true;
}
// Defers to the virtual has_timepoint_work, so overriding that one changes both answers.
bool device::accept_own_timepoint(device_input const& input) {
    return has_timepoint_work(input);
}
bool device::passes_running_points(device_input const& /*input*/) const {
    return false;
}
void device::catch_up_timepoint(device_input const& /*input*/) {}
void device::accept_dcpoint(double* /*x*/, device_input const& /*input*/) {}
void device::update_source_value(device_input const& /*input*/) {}
void device::update_ac(double* /*x*/) {}
void device::count_ac(std::set<granite::circuit::id>& /*sources*/) {}
// The largest double stands for no limit: in a minimum over devices, any real limit wins against
// it.
check_step_return device::check_step(double /*a*/, double /*b*/, device_input const& /*input*/) {
    check_step_return r;
    r.ids.insert(get_id());
    r.step = std::numeric_limits<double>::max();
    return r;
}
void device::load_dvdt(device_input const& /*input*/, double* /*x*/) {}
bool device::is_selfheating() {
    return false;
}
void device::get_breakpoints(analysis::breakpoints& /*breakpoints*/,
                             device_input const& /*input*/) {}
boundstep_return device::get_boundstep(device_input const& /*input*/) {
    return {};
}
void device::get_max(double& /*value*/) {}
void device::reset_state() {}
void device::set_initial_condition(double /*value*/) {}
void device::reset_initial_condition() {}
// Together with df_newton this gives a Newton correction of 0 / 1 = 0, so an iteration on a kind
// without an equation stays put and does not divide by zero.
double device::f_newton(double /*x*/) {
    return 0.0;
}
double device::df_newton() {
    return 1.0;
}
void device::get_fixed_bias(std::map<granite::circuit::id, double>& /*bias*/,
                            std::int32_t& /*count*/) {}
unneeded_pins_return device::get_unneeded_pins() const {
    return {};
}
void device::evaluate_noise(solver::results const& /*results*/, device_input const& /*input*/) {}
void device::stamp_tran_noise(solver::stamps& /*store*/) {}
void device::xf_output(std::map<std::string, std::pair<std::uint64_t, std::uint64_t>>& /*outputs*/,
                       std::map<std::string, std::string>& /*names*/) {}
std::string const& device::get_model_type_string() {
    return csUndefinedStr;
}
// An override that wants the model and terminal names as well as its own parameters has to call
// this one or both helpers.
void device::get_additional_device_parameters(parameter_map& parameters) {
    get_model_name_parm(parameters);
    get_terminal_name_parms(parameters);
}
void device::init_variable_table() {}
void device::debug_check_eval_state(device_input const& /*input*/) {}

// ---- node and value helpers -----------------------------------------------------------------

granite::circuit::id device::node_id(std::uint64_t position) const {
    // A position past the end and an unconnected pin both give an empty id; node_name tells the
    // two apart.
    if (position >= pin_nodes.size() || pin_nodes[position] == nullptr) {
        return {};
    }
    return pin_nodes[position]->get_id();
}

std::string_view device::node_name(std::uint64_t position) const {
    // A position past the list reads "undefined", while a pin that exists but has no node gives
    // csBadName below.
    if (position >= pin_nodes.size()) {
        return csUndefinedStr;
    }
    if (pin_nodes[position] == nullptr) {
        return granite::circuit::id::csBadName;
    }
    return pin_nodes[position]->get_id().get_name();
}

// Goes by the exact name "0", so "00" or "gnd" is not ground here. The self-check in
// device_dst.cpp goes by node index 0 instead.
bool device::is_ground(granite::circuit::id const& node_id) {
    return node_id.get_name() == "0";
}

void device::set_node_type(std::uint64_t position, granite::circuit::node::et_type type) {
    // The type is checked before the position, so a bad type throws even when the pin does not
    // exist. A missing or unconnected pin with a valid type is ignored.
    if (type > granite::circuit::node::evLastType) {
        throw std::out_of_range("voltaic::devices::device::set_node_type: node type " +
                                std::to_string(static_cast<std::uint32_t>(type)) + " above 15");
    }
    if (position >= pin_nodes.size() || pin_nodes[position] == nullptr) {
        return;
    }
    pin_nodes[position]->set_type(type);
}

} // namespace voltaic::devices
