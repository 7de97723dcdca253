/*
 * Drives a circuit simulator on behalf of a caller: load a netlist, adjust parameters and options,
 * register extra sweeps, run an analysis, then fetch results by signal name. Requests go into
 * sim_, while results and messages come back through receiver_, which is filled during the run. A
 * DC, AC or noise run first writes the expected sweep points to keys_ as text, and the matching
 * getter uses those keys to put the received rows into request order. Extra sweeps must therefore
 * be added before the run, and results fetched before another run replaces them. Outcomes are
 * reported as a message text with a success flag.
 */
#include "voltaic/simulation/ftsx/interface.h"

#include "voltaic/simulation/simulation_impl/analysis.h"

#include "osprey/options.h"

#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/subcircuit.h>

#include <iostream>
#include <stdexcept>

namespace voltaic::ftsx {

namespace {

// A point-list sweep: "type" "points", "np" and "point_1" ... "point_<np>".
simulation_impl::sweep point_sweep(simulation_impl::sweep::et_var_type type,
                                   std::string const& name, std::vector<double> const& values) {
    simulation_impl::sweep s(type, name);
    s.set_param("type", std::string("points"), false);
    s.set_param("np", static_cast<int>(values.size()), false);
    // Point names count from 1 while the vector counts from 0: values {0.5, 2} give np = 2,
    // point_1 = 0.5 and point_2 = 2. extract_sweep reads these same names back, so the two must
    // change together.
    for (std::size_t i = 0; i < values.size(); ++i)
        s.set_param("point_" + std::to_string(i + 1), values[i], false);
    return s;
}

// An unknown word is not an error here; it falls through to var_unset, the same type run_dc gives
// its primary sweep.
simulation_impl::sweep::et_var_type kind_of(std::string const& word) {
    if (word == "param")
        return simulation_impl::sweep::var_param;
    if (word == "dev")
        return simulation_impl::sweep::var_dev;
    if (word == "temp")
        return simulation_impl::sweep::var_temp;
    return simulation_impl::sweep::var_unset;
}

std::string invalid_text(std::string const& signal) {
    return "** ERROR ** Invalid output signal: " + signal;
}

} // namespace

interface::interface(std::string ftsx_name, std::string library_name)
    : ftsx_name_(std::move(ftsx_name)), library_name_(std::move(library_name)) {}

interface::~interface() = default;

int interface::run() {
    // No work is done: the notice goes to standard output and the nonzero result tells the caller
    // that nothing ran.
    std::cout << "\nFTSX: Not supported on this platform\n";
    return 1;
}

interface::answer interface::load_netlist(std::string const& path) {
    // The registered sweeps go together with the old netlist, so a sweep over one circuit's
    // parameter is not applied to the next one. This happens before parsing, so a failed load also
    // leaves the sweep lists empty.
    sim_.clear(simulation::clear_all);
    dc_sweeps_.clear();
    ac_sweeps_.clear();
    noise_sweeps_.clear();
    // Messages of a load that still succeeds come with the next answer.
    if (sim_.parser.add_netlist(path) && sim_.parse_netlists())
        return {"", true};
    return {receiver_.get_error_string(), false};
}

interface::answer interface::set_param(std::string const& name, double value) {
    // Reading the messages also empties the receiver, so this answer carries what had piled up
    // before the change. Anything reported while the parameter is being set stays behind for a
    // later answer.
    std::string const messages = receiver_.get_error_string();
    sim_.top_subcircuit().body.parameters.set_param(name, value, false);
    return {messages, true};
}

interface::answer interface::set_temp(double value) {
    // Temperature is an ordinary parameter of the top subcircuit under a reserved name, so it
    // follows the same message order as set_param.
    return set_param("granite::temp", value);
}

interface::answer interface::set_model_param(std::string const& model, std::string const& param,
                                             double value) {
    // The call comes before the messages are read, so the answer includes what this very change
    // reported. set_param and set_option do it the other way round.
    bool const ok = sim_.set_model_param(model, param, value);
    return {receiver_.get_error_string(), ok};
}

interface::answer interface::set_paramset_param(std::string const& set, std::string const& param,
                                                double value) {
    bool const ok = sim_.set_paramset_param(set, param, value);
    return {receiver_.get_error_string(), ok};
}

interface::answer interface::set_option(std::string const& name, double value) {
    std::string const messages = receiver_.get_error_string();
    try {
        // An exception from creating or setting the option ends here and becomes a false flag. Its
        // own text is not passed on; the answer holds just the messages collected beforehand.
        osprey::options::instance().get_or_create(name).set_value_as<double>(value, true);
    } catch (std::exception const&) {
        return {messages, false};
    }
    return {messages, true};
}

interface::answer interface::get_node_number(std::string const& /*node*/,
                                             std::uint64_t& /*number*/) {
    // Fails for whatever node is asked and leaves the caller's number untouched, so the flag has
    // to be checked before the number is used.
    return {"** ERROR ** unsupported function get_node_number()", false};
}

// Shared by the three add functions, which differ only in the list they pass. A sweep is
// identified by its name alone: adding "vdd" as "param" and later as "dev" leaves one entry, the
// second. The list decides the nesting order of the run.
interface::answer interface::add_sweep(std::vector<simulation_impl::sweep>& list,
                                       std::string const& kind, std::string const& name,
                                       std::vector<double> const& values) {
    simulation_impl::sweep const made = point_sweep(kind_of(kind), name, values);
    bool replaced = false;
    for (simulation_impl::sweep& s : list) {
        if (s.var_name != name)
            continue;
        // Overwriting in place keeps the sweep's position. With "a", "b" registered, adding "a"
        // again keeps "a" outside "b", whereas erasing and appending would swap the nesting and
        // the order of fetched values.
        s = made;
        replaced = true;
    }
    if (!replaced)
        list.push_back(made);
    return {"", true};
}

interface::answer interface::add_dc_sweep(std::string const& kind, std::string const& name,
                                          std::vector<double> const& values) {
    return add_sweep(dc_sweeps_, kind, name, values);
}

interface::answer interface::add_ac_sweep(std::string const& kind, std::string const& name,
                                          std::vector<double> const& values) {
    return add_sweep(ac_sweeps_, kind, name, values);
}

interface::answer interface::add_noise_sweep(std::string const& kind, std::string const& name,
                                             std::vector<double> const& values) {
    return add_sweep(noise_sweeps_, kind, name, values);
}

interface::answer interface::run_request(simulation_impl::analysis const& request) {
    // The request is queued first and then run with the simulator's tasks. Messages are read after
    // the run and returned on success too, so a true flag can come with a nonempty text.
    sim_.analyses.add_analysis(request);
    bool const ok = sim_.run_tasks().code == 0;
    return {receiver_.get_error_string(), ok};
}

// The primary sweep goes in front and the extra ones follow in registration order, which makes the
// primary the outermost loop of the generated keys. The keys have to be built after both are in
// place, since they cover the full list.
interface::answer interface::run_swept(simulation_impl::analysis& request,
                                       simulation_impl::sweep primary,
                                       std::vector<simulation_impl::sweep> const& extra,
                                       bool keys) {
    request.sweeps.push_back(std::move(primary));
    request.sweeps.insert(request.sweeps.end(), extra.begin(), extra.end());
    if (keys)
        populate_sweep_order(request);
    return run_request(request);
}

interface::answer interface::run_dc(std::string const& swept, std::vector<double> const& values) {
    sim_.clear(simulation::clear_actions);
    simulation_impl::analysis request("dc");
    // The caller gives a name without a kind, so the primary sweep is marked var_unset. The
    // registered DC sweeps nest inside it.
    return run_swept(request, point_sweep(simulation_impl::sweep::var_unset, swept, values),
                     dc_sweeps_, true);
}

interface::answer interface::run_ac(std::vector<double> const& frequencies) {
    sim_.clear(simulation::clear_actions);
    simulation_impl::analysis request("ac");
    // Frequency is the outermost sweep. With frequencies {1, 10} and one registered sweep {5, 6},
    // get_ac returns the values for 1/5, 1/6, 10/5 and 10/6 in that order.
    return run_swept(request, point_sweep(simulation_impl::sweep::var_freq, "freq", frequencies),
                     ac_sweeps_, true);
}

interface::answer interface::run_noise(std::string const& output_node,
                                       std::string const& reference_node,
                                       std::string const& input_source,
                                       std::vector<double> const& frequencies) {
    sim_.clear(simulation::clear_actions);
    simulation_impl::analysis request("noise");
    // The two output nodes and the input source travel as named parameters in the request's scope,
    // not as sweeps, so they play no part in the keys.
    request.scope.set_param("outp", output_node, false);
    request.scope.set_param("outn", reference_node, false);
    request.scope.set_param("insrc", input_source, false);
    return run_swept(request, point_sweep(simulation_impl::sweep::var_freq, "freq", frequencies),
                     noise_sweeps_, true);
}

interface::answer interface::run_tran(double start, double stop, double step) {
    sim_.clear(simulation::clear_actions);
    simulation_impl::analysis request("tran");
    request.scope.set_param("tstart", start, false);
    request.scope.set_param("tstop", stop, false);
    request.scope.set_param("tstep", step, false);
    // Goes straight to run_request because there are no sweeps to put in order; get_tran returns
    // the points as they arrived and does not consult keys_.
    return run_request(request);
}

void interface::populate_sweep_order(simulation_impl::analysis const& request) {
    // extract_sweep only appends, so keys of the previous run must be dropped first or they would
    // be looked up again.
    keys_.clear();
    extract_sweep(0, request.sweeps.size(), request.sweeps, "");
}

// Builds every combination of sweep points by recursion, one sweep per level, with the last sweep
// varying fastest. Sweeps {1, 2} and {5, 6} give "1/5/", "1/6/", "2/5/", "2/6/". A sweep with no
// points yields no keys, and an empty sweep list yields a single empty key.
void interface::extract_sweep(std::uint64_t depth, std::uint64_t count,
                              std::vector<simulation_impl::sweep> const& sweeps,
                              std::string const& prefix) {
    if (depth == count) {
        keys_.push_back(prefix);
        return;
    }
    simulation_impl::sweep const& s = sweeps.at(depth);
    auto const points = static_cast<std::uint64_t>(s.get_double("np"));
    for (std::uint64_t i = 1; i <= points; ++i) {
        double const v = s.get_double("point_" + std::to_string(i));
        // The text must equal what output::sweep_key makes of the same numbers, including the
        // slash after the last value, because the two are compared as strings.
        extract_sweep(depth + 1, count, sweeps, prefix + output::key_text(v) + "/");
    }
}

interface::answer interface::get_tran(std::string const& signal, std::vector<double>& times,
                                      std::vector<double>& values) {
    if (!receiver_.has_signal(signal))
        return {invalid_text(signal), false};
    std::vector<double> const& data = receiver_.get_data(signal); // before anything changes
    // Both vectors are replaced, unlike get_swept, which appends. get_data throws for a known
    // signal without real values, and coming first it leaves the caller's vectors as they were.
    values = data;
    times = receiver_.get_sweep_values();
    return {"", true};
}

// Returns values in the order of keys_ whatever order the points arrived in. If rows came as "2/"
// then "1/", the order map holds "2/" at 0 and "1/" at 1, so keys "1/", "2/" pick rows 1 and 0.
// Values are appended to what the vector already holds.
template <class T, class Get>
interface::answer interface::get_swept(std::string const& signal, std::vector<T>& values,
                                       Get const& get) {
    if (!receiver_.has_signal(signal))
        return {invalid_text(signal), false};
    std::vector<T> const& data = get(signal);
    auto const& order = receiver_.get_sweep_order();
    for (std::string const& key : keys_) {
        auto const found = order.find(key);
        if (found == order.end())
            return {"Unable to match up sweep values on extraction.", false};
        // at() turns a row index beyond the received data into an exception instead of an
        // out-of-range read.
        values.push_back(data.at(found->second));
    }
    return {"", true};
}

interface::answer interface::get_dc(std::string const& signal, std::vector<double>& values) {
    return get_swept(
        signal,
        values, [this](std::string const& s) -> auto const& { return receiver_.get_data(s); });
}

interface::answer interface::get_noise(std::string const& signal, std::vector<double>& values) {
    // Noise values are kept in the same real-valued store as DC values, and both runs build keys_
    // the same way, so one lookup serves both.
    return get_dc(signal, values);
}

interface::answer interface::get_ac(std::string const& signal,
                                    std::vector<std::complex<double>>& values) {
    return get_swept(
        signal, values, [this](std::string const& s) -> auto const& {
            // The lambda's declared reference return type hands get_swept the stored vector
            // itself; plain deduction would copy the whole vector on each fetch.
            return receiver_.get_data_complex(s);
        });
}

} // namespace voltaic::ftsx
