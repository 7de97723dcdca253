// The visualisation converter's Monte Carlo handler: one statistical-experiment context per
// Monte Carlo set, with the values drawn for the random variables and the output measures of
// every run as two tables, and the descriptions of both.
#include "resdb2xxx/resdb2wavx.h"

#include "result_values.h"

#include <resdbapi/names.h>
#include <resdbapi/result.h>
#include <resdbapi/set.h>

#include <osprey/output/proxy.h>

#include <wavxapi/context.h>
#include <wavxapi/data_table.h>
#include <wavxapi/proplist.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace resdb2xxx {

namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;

namespace {

std::string prop(resdbapi::property_container const& c, std::string_view name) {
    return c.get_property_as<std::string>(std::string(name));
}

// The run set names a result of the Monte Carlo set lists (its first y member).
std::vector<std::string> run_names(resdbapi::result const& r) {
    // A result without values yields an empty list, which still takes a place in the caller's list
    // but adds no columns.
    if (!detail::holds_values(r))
        return {};
    auto const& d = r.get_data();
    auto const& names = d.get_y_values<std::string>(std::uint64_t{0});
    std::vector<std::string> out;
    // The smaller count wins: with 3 points and 8 stored names, 3 names are taken, and a name
    // array shorter than the point count is not read past its end.
    std::uint64_t const n = std::min<std::uint64_t>(d.num_points, names.size());
    for (std::uint64_t i = 0; i < n; ++i)
        out.push_back(names[i]);
    return out;
}

// The first value of the result's first y member.
double first_value(resdbapi::result const& r) {
    // Index 0 is range-checked before the read, so an empty array is met by the check and not by
    // the subscript.
    auto const& a = r.get_data().get_y_values<double>(std::uint64_t{0});
    a.range_check(0);
    return a[0];
}

// Maps the input kinds known here to the text stored as "Source"; other text, the empty string
// included, passes through unchanged.
std::string source_of(std::string const& input_type) {
    if (input_type == names::texts::input_mismatch)
        return "Mismatch";
    if (input_type == names::texts::input_snd)
        return "Process";
    if (input_type == names::texts::input_user)
        return "User";
    return input_type;
}

// Looks a run up among the child sets by name. The pointer is borrowed from the parent's map, and
// null means that the name was listed but has no set.
resdbapi::set const* run_set(resdbapi::set const& s, std::string const& name) {
    auto const& sets = s.get_sets();
    auto const it = sets.find(name);
    return it != sets.end() ? it->second.get() : nullptr;
}

// Narrows a 64-bit count to the 32-bit table dimension, throwing above 4294967295 rather than
// letting the value wrap to a small one.
std::uint32_t table_size(std::uint64_t n, std::string const& what) {
    if (n > UINT32_MAX)
        throw write_error("Monte Carlo " + what + " of " + std::to_string(n) +
                          " entries are more than a wavx table holds");
    return static_cast<std::uint32_t>(n);
}

} // namespace

// Works in two passes over the same runs: the first finds the table dimensions, the second fills
// the cells and takes the row descriptions from one run. The context is claimed between them, once
// the dimensions are known to fit.
void resdb2wavx::resdbapi_set_voltaic_monte_carlo(boost::any& event) {
    auto* s = boost::any_cast<resdbapi::set*>(event);
    std::string const role(props::role);
    std::string const input(names::texts::role_input);
    std::string const output(names::texts::role_output);

    // Sizes: the largest input and output counts of a run, and the registered runs.
    std::uint64_t inputs = 0;
    std::uint64_t outputs = 0;
    std::uint64_t runs = 0;
    // The name lists are kept, in result order, so that the second pass walks the runs in the same
    // order as the first and needs no second read of the names.
    std::vector<std::vector<std::string>> listed;
    for (resdbapi::result const& r : s->get_results()) {
        listed.push_back(run_names(r));
        for (std::string const& v : listed.back()) {
            resdbapi::set const* run = run_set(*s, v);
            if (run == nullptr)
                continue;
            // Results with another role count toward neither table. Runs with 3 and 5 inputs give
            // 5 input rows, and the shorter run leaves its last two cells at 0.
            std::uint64_t in = 0;
            std::uint64_t out = 0;
            for (resdbapi::result const& c : run->get_results()) {
                std::string const what = prop(c, role);
                in += what == input;
                out += what == output;
            }
            inputs = std::max(inputs, in);
            outputs = std::max(outputs, out);
        }
        // This is an assignment, not a sum: the last result decides the number of columns, and a
        // last result without values makes it 0.
        runs = detail::holds_values(r) ? r.get_data().num_points : 0;
    }
    // The sizes are checked before the claim, so an oversized table throws without leaving a
    // context behind.
    std::uint32_t const rows_in = table_size(inputs, "inputs");
    std::uint32_t const rows_out = table_size(outputs, "outputs");
    std::uint32_t const columns = table_size(runs, "runs");

    wavxapi::context* c = claim_context("acs monte carlo", s->name, "", s);
    // Every cell starts at 0: a registered run that was not executed keeps its column of zeros.
    auto* var_doubles =
        new wavxapi::data_table_double(rows_in, columns, nullptr, wavxapi::data::method_copy);
    auto* results =
        new wavxapi::data_table_double(rows_out, columns, nullptr, wavxapi::data::method_copy);
    // A table with no rows or no columns gets no storage. The second pass then writes no cell into
    // it: zero rows means that no run has such a result, and zero columns makes fits false.
    for (auto* t : {var_doubles, results})
        if (t->rows > 0 && t->columns > 0)
            t->allocate_data();
    // The tables are attached while still at zero; the loop below goes on filling them through
    // these same pointers, up to write_context().
    c->set_data("VarDoubles", var_doubles);
    c->set_data("Results", results);

    // The description lists are created at the first input or output met, so a set without inputs
    // gets no empty "Variables" list, and likewise for the outputs.
    wavxapi::proplist* variables = nullptr;
    wavxapi::proplist* var_rows = nullptr;
    wavxapi::proplist* objectives = nullptr;
    wavxapi::proplist* objective_rows = nullptr;
    std::uint32_t variable_count = 0;
    std::uint32_t objective_count = 0;
    bool describing = true;
    bool warned = false;
    // The column runs on across all the name lists and does not restart with the next result.
    std::uint32_t column = 0;
    for (auto const& names_of_runs : listed) {
        for (std::string const& v : names_of_runs) {
            resdbapi::set const* run = run_set(*s, v);
            // A run listed beyond the table's width (more names than the last result's points)
            // has no column: its values are left out, said once.
            bool const fits = column < columns;
            if (run != nullptr && !fits && !warned) {
                osprey::output::proxy("osprey/warn")
                    .do_named_packet("RESDB2XXX-3", s->get_unique_name(), v,
                                     static_cast<std::uint64_t>(columns));
                warned = true;
            }
            if (run != nullptr) {
                // Row counters of this run: a value's row is its position among the run's results
                // of the same role. The descriptions come from one run, so they match the other
                // runs as long as those list their results in the same order.
                std::uint32_t in = 0;
                std::uint32_t out = 0;
                for (resdbapi::result const& r : run->get_results()) {
                    std::string const what = prop(r, role);
                    if (what == input) {
                        if (describing) {
                            if (variables == nullptr) {
                                variables = c->obtain_proplist("Variables");
                                var_rows = c->obtain_proplist("VarDblRows");
                            }
                            // The link between name and row is stored both ways: the third input
                            // gets "Row" 2 here, and "VarDblRows" gets an entry "2" holding its
                            // name. Both must use the same count, hence the increment after them.
                            wavxapi::proplist* d = variables->obtain_proplist(r.get_name());
                            d->prop_set_val<std::string, wavxapi::prop::prop_string>("Description",
                                                                                     r.get_name());
                            d->prop_set_val<std::string, wavxapi::prop::prop_string>(
                                "Source", source_of(prop(r, props::input_type)));
                            d->prop_set_val<std::int32_t, wavxapi::prop::prop_int>("Type", 1);
                            d->prop_set_val<std::uint32_t, wavxapi::prop::prop_ulong>(
                                "Row", variable_count);
                            var_rows->prop_set_val<std::string, wavxapi::prop::prop_string>(
                                std::to_string(variable_count), r.get_name());
                            ++variable_count;
                        }
                        if (fits)
                            var_doubles->set_value(in, column, first_value(r));
                        ++in;
                    } else if (what == output) {
                        if (describing) {
                            if (objectives == nullptr) {
                                objectives = c->obtain_proplist("Objectives");
                                objective_rows = c->obtain_proplist("ObjectiveRows");
                            }
                            wavxapi::proplist* d = objectives->obtain_proplist(r.get_name());
                            d->prop_set_val<std::string, wavxapi::prop::prop_string>("Description",
                                                                                     r.get_name());
                            d->prop_set_val<std::uint32_t, wavxapi::prop::prop_ulong>(
                                "Row", objective_count);
                            d->prop_set_val<std::string, wavxapi::prop::prop_string>("Bounds",
                                                                                     "none");
                            objective_rows->prop_set_val<std::string, wavxapi::prop::prop_string>(
                                std::to_string(objective_count), r.get_name());
                            ++objective_count;
                        }
                        if (fits)
                            results->set_value(out, column, first_value(r));
                        ++out;
                    }
                }
                // The first run that has results ends the describing. A run set with no results
                // leaves it on, so the next run supplies the names.
                if (!run->get_results().empty())
                    describing = false;
            }
            // The column advances for a listed name without a set too, which keeps later runs in
            // their own columns. Stopping at the maximum prevents a wrap to 0, which would make
            // fits true again and overwrite the first columns.
            if (column < UINT32_MAX)
                ++column;
        }
    }
    // Packs, commits and then frees the values, so the two tables must be complete by now and are
    // not to be used afterwards.
    write_context(c);
}

} // namespace resdb2xxx
