/*
 * Supplies the default behaviour of the interfaces an analysis talks to (output port, task link
 * and circuit link) and the shared base of the analyses. A base object copies its identity from a
 * statement or takes over an existing output id, and keeps its settings in two places: a typed
 * store indexed by parameter id, and a scope of named values. Derived constructors call
 * take_parameters, which fills the static table, sizes the store and lets init_memory merge given
 * values, defaults and aliases before cleanup_parameters runs. Failures of the output side are
 * turned into the analysis' own status and exit code by take_output_status.
 */
#include "voltaic/analyses/analysis.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/output/output_failure.h"

#include "granite/circuit/flattened/parameter.h"
#include "granite/circuit/flattened/parameter_table.h"
#include "granite/util/string.h"
#include "osprey/mem_info.h"
#include "osprey/options.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

namespace voltaic::analysis {

namespace {

// A number truncated toward zero into 32 bits; NaN and values beyond the range saturate.
std::int32_t to_int32(double v) {
    // NaN has to go first: it fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(v))
        return 0;
    double const t = std::trunc(v);
    // The limits are tested on the double, because casting a value outside the 32-bit range is
    // undefined. So 3.9 gives 3, -3.9 gives -3 and 1e10 gives 2147483647.
    if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(t);
}

// Fixed overhead per text of the memory report (the text object itself).
constexpr std::uint64_t nsTextOverhead = sizeof(std::string);

} // namespace

output_port::~output_port() = default;

// The default sends the header through send_header and answers true whatever happened there.
bool output_port::send_stoppable_header(osprey::id const& task, output::output_id const& out,
                                        output::header& h) {
    send_header(task, out, h);
    return true;
}

void output_port::done_with_inits(osprey::id const& /*task*/, output::output_id const& /*out*/) {}

// The default has no collection, so callers must be ready for a null pointer.
output::collection* output_port::get_collection(osprey::id const& /*task*/,
                                                output::output_id const& /*out*/) {
    return nullptr;
}

void output_port::send_stb_margin_results(osprey::id const& /*task*/,
                                          output::output_id const& /*out*/,
                                          output::stb_margin_results const& /*r*/) {}

void output_port::send_pole_zero_results(osprey::id const& /*task*/,
                                         output::output_id const& /*out*/,
                                         output::pz_results const& /*r*/) {}
void output_port::send_force_results(osprey::id const&, output::output_id const&,
                                     output::sweep_point const&, solver::results const&,
                                     std::string const&) {}
void output_port::send_tpunch_results(osprey::id const&, output::output_id const&,
                                      output::sweep_point const&, solver::results const&) {}
void output_port::send_projection_results(osprey::id const&, output::output_id const&,
                                          output::sweep_point const&, solver::results const&) {}
// The default leaves the save_restore object untouched and still answers true;
// restore_output_restart does the same.
bool output_port::save_output_restart(osprey::id const&, output::output_id const&, save_restore&) {
    return true;
}
bool output_port::restore_output_restart(osprey::id const&, output::output_id const&,
                                         save_restore&) {
    return true;
}
void output_port::cache_device_extractors(osprey::id const&, output::output_id const&) {}
output::controller* output_port::get_controller() {
    return nullptr;
}
task_link::~task_link() = default;

void task_link::set_ac_results(solver::results const& /*r*/) {}

matrix::matrix* task_link::get_partitioned_matrix() {
    return nullptr;
}
circuit_link::~circuit_link() = default;

bool circuit_link::order_partitioned_matrix(matrix::matrix& /*m*/) {
    return false;
}

devices::boundstep_return circuit_link::get_boundstep() {
    return {};
}

devices::check_step_return circuit_link::check_src_step(double /*last_time*/, double /*step*/) {
    return {};
}

// Adds a guarantee to get_boundstep: ids are returned only together with an actual bound, so a
// caller can take a non-empty list as the devices that limit the step.
devices::boundstep_return circuit_link::get_limiting_boundstep() {
    devices::boundstep_return bound = get_boundstep();
    if (!bound.bounded)
        bound.ids.clear();
    return bound;
}

// The ids survive only if the limit is strictly smaller than the proposed step. With a step of
// 1e-9, a limit of 5e-10 keeps them, while a limit of 1e-9 clears them because nothing was cut.
devices::check_step_return circuit_link::check_limiting_src_step(double last_time, double step) {
    devices::check_step_return limit = check_src_step(last_time, step);
    // Written as a negated comparison so that a NaN limit also clears the ids.
    if (!(limit.step < step))
        limit.ids.clear();
    return limit;
}

devices::max_double_return circuit_link::evaluate_dvdt(double* /*x*/) {
    return {};
}

// Same idea as the two limiting calls above: ids are kept only for a rate above zero, and a zero,
// negative or NaN rate names no device.
devices::max_double_return circuit_link::evaluate_limiting_dvdt(double* x) {
    devices::max_double_return rate = evaluate_dvdt(x);
    if (!(rate.value > 0.0))
        rate.ids.clear();
    return rate;
}

analysis::analysis(statement_view const& statement, task_link& owner)
    : kind_name(statement.kind_name), name(statement.name), label(statement.label),
      kind(statement.kind), task(owner) {
    // The scope is copied before the registration below, which is handed a pointer to it. A
    // statement without a scope leaves the analysis' own one as constructed.
    if (statement.scope != nullptr)
        scope = *statement.scope;
    output = task.get_output().register_analysis(task.get_output_task_id(), kind_name, name, kind,
                                                 &scope);
}

// Takes over an output id that exists already, so nothing is registered here. The id's name
// becomes the kind name and its title becomes the analysis name.
analysis::analysis(task_link& owner, output::output_id const& id)
    : kind_name(id.name), name(id.title), output(id), kind(id.kind), task(owner) {}

analysis::~analysis() {
    parameters.clear();
}

// The default word corresponds to evWarn in initerror_mode.
std::string analysis::get_initerror() const {
    return "warn";
}

// With the option set to "amp" and the kind name "dc" the result is "amp.init.dc".
std::string analysis::get_wrinit() const {
    return osprey::options::instance().get_option_as<std::string>("cml::id") + ".init." + kind_name;
}

// Builds a one-line key of the output id and, for the output name "transient", the parameters that
// were given explicitly. An id text "x:3" with reltol given as 0.001 becomes "x[reltol=0.001]";
// without given parameters it becomes "x[]".
std::string analysis::get_alf_analysis_settings_string() {
    std::string text = output.to_string();
    // Everything from the last colon on is replaced by the opening bracket. The id text must
    // contain a colon, since std::string::replace throws std::out_of_range for a position of npos.
    text.replace(text.rfind(':'), std::string::npos, "[");
    if (output.name == "transient") {
        auto& table = get_parameter_table();
        for (auto const& [key, p] : table.get_parameters()) {
            switch (p.get_type()) {
            case granite::circuit::parameter::evReal:
                if (parameters.is_given_dbl(p.id)) {
                    std::ostringstream os;
                    // Three significant digits, so 1.23456e-9 is written as 1.23e-09 and values
                    // that differ only further down give the same text.
                    os.precision(3);
                    os << parameters.get_dbl(p.id);
                    text += key + "=" + os.str() + ";";
                }
                break;
            case granite::circuit::parameter::evInteger:
                if (parameters.is_given_int(p.id))
                    text += key + "=" + std::to_string(parameters.get_int(p.id)) + ";";
                break;
            case granite::circuit::parameter::evText:
                if (parameters.is_given_str(p.id))
                    text += key + "=" + parameters.get_str(p.id) + ";";
                break;
            default:
                break;
            }
        }
    }
    // Each parameter was appended with a trailing semicolon; the last one is turned into the
    // closing bracket.
    auto const semicolon = text.rfind(';');
    if (semicolon != std::string::npos)
        text.replace(semicolon, std::string::npos, "]");
    else
        text += "]";
    return text;
}

void analysis::set_dc_op_result(solver::results const& /*r*/) {}

bool analysis::is_small_signal() const {
    return false;
}

// Copies exactly these four fields and leaves the rest of the output id as it was.
void analysis::set_output_id(output::output_id const& id) {
    output.serial = id.serial;
    output.name = id.name;
    output.title = id.title;
    output.kind = id.kind;
}

bool analysis::check() {
    return false;
}

bool analysis::prepare_run() {
    return true;
}

// The base solves nothing: the first value is always false and the second passes on has_output.
std::pair<bool, bool> analysis::run() {
    return {false, has_output};
}

void analysis::end_analysis() {
    // A task may have no solver circuit, in which case there is nothing to end.
    if (auto* c = task.get_solver_circuit())
        c->end_analysis();
}

void analysis::process_interactions() {}

osprey::id const& analysis::get_task_id() const {
    return task.get_output_task_id();
}

std::uint64_t analysis::get_self_size() const {
    return sizeof(*this);
}

// Adds the heap and object size of the base members to the "base_analysis" entry of the report.
// The factor 6 is the number of texts whose capacity is summed, so it has to change along with
// that list.
void analysis::get_analysis_size(osprey::mem_info& report) const {
    std::uint64_t bytes = parameters.get_mem_usage() + scope.get_mem_usage();
    bytes += kind_name.capacity() + label.capacity() + name.capacity() + output.name.capacity() +
             output.title.capacity() + tpunch_label.capacity() + 6 * nsTextOverhead;
    report.get_member("base_analysis").add_size(bytes);
}

void analysis::cleanup_parameters() {}

// Returns true while the output side has not failed. Otherwise the failure is copied into this
// analysis, with the output code as exit code, and the result is false.
bool analysis::take_output_status(bool report) {
    granite::status const& s = task.get_output().get_status();
    if (!s.failed())
        return true;
    // An assert violation gets no ANAL-13 message, but it still fails the analysis below.
    if (report && s.code != output::detail::csAssertViolation)
        glError.do_named_packet("ANAL-13");
    // A fatal state is carried over as fatal; every other failure goes through fail().
    if (s.state == granite::status::evFatal)
        status.state = granite::status::evFatal;
    else
        fail();
    exit_code = static_cast<std::uint32_t>(s.code);
    return false;
}

// The comparison is exact and case-sensitive. An empty, misspelt or upper-case word ends up as
// evWarn.
std::int32_t analysis::initerror_mode(std::string const& word) {
    if (word == "ignore")
        return evIgnore;
    if (word == "error")
        return evError;
    if (word == "noprint")
        return evNoprint;
    return evWarn;
}

// Gives the analysis a new output id for the time t, titled with the analysis name, "_tp" and the
// scaled time. The analysis name itself stays unchanged, so a further call starts from it again
// and the suffixes do not pile up.
void analysis::set_tpunch_point(double t) {
    tpunch_time = t;
    // Cleared first so that no text of an earlier point can remain in the label.
    tpunch_label.clear();
    granite::util::string::to_scaled_string(tpunch_label, t, "%g", "%ss");
    std::string const title = name + "_tp" + tpunch_label;
    set_output_id(
        task.get_output().register_analysis(get_task_id(), kind_name, title, kind, &scope));
}

// Only tasks of kind 1 or 2 get a suffix. For such a task named "a", "spice.init.dc" becomes
// "spice.init.dc.a"; each call appends again, so a name must pass through here once.
void analysis::add_change_extension(std::string& file) const {
    std::int32_t const k = task.get_kind();
    if (k == 1 || k == 2)
        file += "." + task.get_name();
}

std::string analysis::add_change_extension(std::string const& file) const {
    std::string out = file;
    add_change_extension(out);
    return out;
}

void analysis::size_parameters(granite::circuit::parameter_table const& table) {
    parameters.resize_numbers(table.get_num_real());
    parameters.resize_integers(table.get_num_integer());
    parameters.resize_texts(table.get_num_text());
}

// The order is fixed: the table must be filled before its counts can size the store, and the store
// must have its slots before init_memory writes to them by id.
void analysis::take_parameters(granite::circuit::parameter_table const& table, void (*fill)()) {
    fill();
    size_parameters(table);
    init_memory();
}

// Fills the store from the scope in two passes, first by parameter name and then by alias, and
// finally lets the derived class adjust the result.
void analysis::init_memory() {
    // Expressions must be resolved before any value is read. If that fails, the analysis is marked
    // failed, the store stays unfilled and cleanup_parameters is not called.
    if (!scope.resolve_expressions(0)) {
        fail();
        std::cout << "Error! Unresolved expressions in " << name << "\n";
        return;
    }
    auto& table = get_parameter_table();
    // The table's own entries, read in place: setting a value changes the analysis' store and
    // scope, never the table.
    for (auto const& [key, p] : table.get_parameters()) {
        // The presence of an entry in the scope, not its value, decides whether a parameter counts
        // as given.
        if (scope.find_entry(p.name) != nullptr)
            (void)set_given_parameter(p);
        else
            (void)set_default_parameter(p);
    }
    // Aliases come after the names, so an alias found in the scope replaces the default stored in
    // the first pass, and also wins over a value given under the real name.
    for (auto const& [alias, target] : table.get_aliases()) {
        if (scope.find_entry(alias) == nullptr)
            continue;
        auto const found = table.get_parameters().find(target);
        // An alias whose target is not in the table is reported and skipped; the remaining aliases
        // are still handled.
        if (found == table.get_parameters().end()) {
            glError.do_named_packet("INTERNAL-4", alias, name);
            continue;
        }
        granite::circuit::parameter const& p = found->second;
        switch (p.get_type()) {
        case granite::circuit::parameter::evReal:
            parameters.set_dbl(p.id, scope.get_double(alias), true);
            break;
        case granite::circuit::parameter::evInteger:
            parameters.set_int(p.id, to_int32(scope.get_double(alias)), true);
            break;
        case granite::circuit::parameter::evText:
            if (p.id < parameters.get_text_count()) {
                parameters.set_str(p.id, scope.get_string(alias), true);
                parameters.mark_str(p.id);
            }
            break;
        default:
            break;
        }
    }
    cleanup_parameters();
}

// Stores the value as given and writes it back to the scope in the parameter's own type. An
// integer parameter given as 2.7 is therefore 2 in both places, and an expression is replaced by
// its number.
bool analysis::set_given_parameter(granite::circuit::parameter const& p) {
    switch (p.get_type()) {
    case granite::circuit::parameter::evReal: {
        double const v = get_scope_value(p.name);
        parameters.set_dbl(p.id, v, true);
        scope.set_param(p.name, v, false);
        return true;
    }
    case granite::circuit::parameter::evInteger: {
        std::int32_t const v = to_int32(get_scope_value(p.name));
        parameters.set_int(p.id, v, true);
        scope.set_param(p.name, static_cast<int>(v), false);
        return true;
    }
    case granite::circuit::parameter::evText: {
        std::string const s = scope.get_string(p.name);
        // An id beyond the text slots is not stored, but the scope is updated all the same.
        if (p.id < parameters.get_text_count()) {
            parameters.set_str(p.id, s, true);
            parameters.mark_str(p.id);
        }
        scope.set_param(p.name, s, false);
        return true;
    }
    default:
        glError.do_named_packet("INTERNAL-2", p.name, name);
        return false;
    }
}

// Counterpart of set_given_parameter: the same double write to store and scope, with the given
// flag false, so that later code can still tell a default from a user's value.
bool analysis::set_default_parameter(granite::circuit::parameter const& p) {
    switch (p.get_type()) {
    case granite::circuit::parameter::evReal: {
        double const v = p.get_default<double>();
        parameters.set_dbl(p.id, v, false);
        scope.set_param(p.name, v, false);
        return true;
    }
    case granite::circuit::parameter::evInteger: {
        int const v = p.get_default<int>();
        parameters.set_int(p.id, v, false);
        scope.set_param(p.name, v, false);
        return true;
    }
    case granite::circuit::parameter::evText: {
        std::string const s = p.get_default_n<std::string>();
        parameters.set_str(p.id, s, false);
        scope.set_param(p.name, s, false);
        return true;
    }
    default:
        glError.do_named_packet("INTERNAL-3", p.name, name);
        return false;
    }
}

// Reads a scope entry as a number whatever its type. A missing entry, an unresolved expression, a
// text that does not convert or an unknown type yields 0.0 instead of an error.
double analysis::get_scope_value(std::string const& param_name) const {
    auto const* entry = scope.find_entry(param_name);
    if (entry == nullptr)
        return 0.0;
    switch (entry->type) {
    case granite::scope::param::evDouble:
        return scope.get_double(*entry);
    case granite::scope::param::evString:
        try {
            return granite::util::string::to_double(scope.get_string(*entry));
        } catch (std::exception const&) {
            return 0.0; // a text that is no number
        }
    case granite::scope::param::evExpression:
        return entry->is_resolved() ? scope.get_double(*entry) : 0.0;
    default:
        return 0.0;
    }
}

} // namespace voltaic::analysis
