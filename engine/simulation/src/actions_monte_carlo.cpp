/*
 * Holds a job's Monte Carlo state and the small steps its set-up is built from. A declared
 * variable becomes a checked distribution request, which the distribution collection answers with
 * an id; a run then draws a value from that distribution for each name it does not hold yet. The
 * default distribution is registered on construction, before any variable can add its own.
 */
#include "voltaic/simulation/actions/monte_carlo.h"

#include "voltaic/base/global_objects.h"

#include "granite/params/scope.h"
#include "osprey/mem_info.h"

#include <boost/format.hpp>

#include <cmath>
#include <ostream>

namespace voltaic::actions {

monte_carlo_var::~monte_carlo_var() = default;

bool monte_carlo_run::add_var(values& map, std::string const& name,
                              monte_carlo_impl::distribution& d) {
    // A value the run already holds stays and costs no draw, so values read back from the state
    // file survive. The result tells the caller whether there is something new to save.
    if (map.count(name) != 0)
        return false;
    map.emplace(name, d.next_value());
    return true;
}

namespace {

// Gives for example mismatch{a=1,b=2}, and user{} for a family without values.
void print_section(std::ostream& os, char const* title, monte_carlo_run::values const& values) {
    os << title << '{';
    bool first = true;
    for (auto const& [name, value] : values) {
        if (!first)
            os << ',';
        first = false;
        os << name << '=' << value;
    }
    os << '}';
}

} // namespace

std::ostream& operator<<(std::ostream& os, monte_carlo_run const& run) {
    os << "monte_carlo_run(";
    print_section(os, "mismatch", run.mismatch);
    os << ',';
    print_section(os, "snd", run.snd);
    os << ',';
    print_section(os, "user", run.user);
    return os << ')';
}

monte_carlo::monte_carlo() {
    default_distribution = distributions.add_distribution(monte_carlo_distribution{});
}

monte_carlo::monte_carlo(voltaic::simulation& sim) : monte_carlo() {
    simulation = &sim;
}

monte_carlo::~monte_carlo() = default;

void monte_carlo::clear() {
    runs.clear();
    instances.clear();
    vars.clear();
    state_file.clear();
    derived_vars_file.clear();
    run_list.clear();
    num_runs = 0;
    total_runs = 0;
    // The distributions themselves are kept, and id 0 is still right: the constructor registered
    // the default one first, in an empty collection.
    default_distribution = 0;
}

void monte_carlo::extract_mem_usage(osprey::mem_info& info) const {
    info.add_size(sizeof(*this));
}

void monte_carlo::output(std::string const& text) const {
    glStdoutStr.output(text);
}

monte_carlo_inst& monte_carlo::get_instance(std::string const& path) {
    return instances[path];
}

monte_carlo_run const& monte_carlo::get_run(std::uint64_t run) const {
    auto it = runs.find(run);
    // An unknown run throws; indexing the map instead would quietly create a run without values.
    if (it == runs.end())
        throw invalid_run(run);
    return it->second;
}

bool monte_carlo::distribution_for(monte_carlo_var const& var, granite::scope const* globals,
                                   std::uint64_t& id) {
    // The nominal value scales only relative bounds; a variable with no global parameter of its
    // name is adjusted around 1.
    double nominal = 1.0;
    if (globals != nullptr && globals->find_entry(var.name) != nullptr)
        nominal = globals->get_double(var.name);

    monte_carlo_distribution request;
    auto bounds = [&] {
        // A NaN adjustment counts as given.
        if (var.minadj != 0.0 || var.maxadj != 0.0) {
            // One adjustment is enough to choose this branch. With a nominal of 50, minadj -0.1
            // and maxadj 0.1 give 45 to 55.
            request.min = (1.0 + var.minadj) * nominal;
            request.max = (1.0 + var.maxadj) * nominal;
        } else {
            request.min = var.min;
            request.max = var.max;
        }
    };
    if (var.distribution == "normal" || var.distribution == "lognormal") {
        request.kind = var.distribution == "normal" ? monte_carlo_distribution::evNormal
                                                    : monte_carlo_distribution::evLognormal;
        request.mean = var.mean;
        request.sigma = var.sigma;
    } else if (var.distribution == "uniform" || var.distribution == "loguniform") {
        request.kind = var.distribution == "uniform" ? monte_carlo_distribution::evUniform
                                                     : monte_carlo_distribution::evLoguniform;
        bounds();
    }
    // Tested here because add_distribution() throws on the same problem; this way the user gets a
    // message that names the variable.
    if (auto const why = request.problem(); !why.empty()) {
        glError.do_named_packet("MC-10", var.name, why);
        return false;
    }
    id = distributions.add_distribution(request);
    return true;
}

} // namespace voltaic::actions
