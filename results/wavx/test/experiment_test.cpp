// Statistical experiments and their run variants: counts, names and rows, result errors,
// references, and the Monte Carlo experiment as the repository converter fills it, through
// files written and reopened in all three forms.
#include "wavx_test_support.h"

#include "wavxapi/context_acs_awcm_apply.h"
#include "wavxapi/context_acs_awcm_build.h"
#include "wavxapi/context_acs_experiment.h"
#include "wavxapi/context_acs_monte_carlo.h"
#include "wavxapi/data_table.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/utils.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using wavx_test::forms;
using wavx_test::printed;
using wavx_test::scratch;
using wavxapi::context;
using wavxapi::context_acs_experiment;
using wavxapi::context_acs_monte_carlo;
using wavxapi::data;
using wavxapi::data_table_double;
using wavxapi::data_table_string;
using wavxapi::prop;
using wavxapi::proplist;

// Each variable is registered in both directions: its name leads to a list holding "Row" and
// "Source", and the row number, written as decimal text, leads back to the name. Double and string
// variables number their rows separately, so row 0 can exist in both blocks. Only properties are
// written here, so a row may be listed before its table is set.
void list_variable(context_acs_experiment& e, std::string const& name, std::uint32_t row,
                   std::string const& source, bool is_double = true) {
    proplist* item = e.get_variables_proplist()->obtain_proplist(name);
    item->prop_set_val<std::uint32_t, prop::prop_ulong>("Row", row);
    item->prop_set_val<std::string, prop::prop_string>("Source", source);
    proplist* rows = is_double ? e.get_var_dbl_rows_proplist() : e.get_var_str_rows_proplist();
    rows->prop_set_val<std::string, prop::prop_string>(wavxapi::int2string(row), name);
}

// Objectives use the same two-way registration, but there is a single list of rows. Listing a
// second name for a row overwrites the row-to-name entry, while the earlier name keeps its own
// "Row" and still finds the data. The limits are stored whatever the bounds text says.
void list_objective(context_acs_experiment& e, std::string const& name, std::uint32_t row,
                    std::string const& bounds, double low = 0, double high = 0) {
    proplist* item = e.get_objectives_proplist()->obtain_proplist(name);
    item->prop_set_val<std::uint32_t, prop::prop_ulong>("Row", row);
    item->prop_set_val<std::string, prop::prop_string>("Bounds", bounds);
    item->prop_set_val<double, prop::prop_double>("LowerBound", low);
    item->prop_set_val<double, prop::prop_double>("UpperBound", high);
    e.get_objective_rows_proplist()->prop_set_val<std::string, prop::prop_string>(
        wavxapi::int2string(row), name);
}

// A table of rows x columns cells, each row.size() == columns.
template <class Table, class T> Table* table_of(std::vector<std::vector<T>> const& cells) {
    auto const rows = static_cast<std::uint32_t>(cells.size());
    // An empty cell list has no first row to measure, so the column count is then 0 instead of a
    // read past the end.
    auto const columns = rows == 0 ? 0U : static_cast<std::uint32_t>(cells[0].size());
    // The table starts from a null source and is filled cell by cell below. Callers pass the
    // returned pointer straight to a setter and do not delete it themselves.
    auto* table = new Table(rows, columns, nullptr, data::method_copy);
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            table->set_value(r, c, cells[r][c]);
        }
    }
    return table;
}

// The steps build on one another on one object that belongs to no file: results first, then the
// objectives naming their rows, then errors, then inputs. Moving a block changes what the later
// expectations see.
TEST(wavx_experiment, counts_bounds_and_errors_of_a_filled_experiment) {
    context_acs_experiment e("e", "");
    EXPECT_EQ(e.get_num_objectives(), 0U);
    EXPECT_EQ(e.get_num_runs(), 0U);
    EXPECT_EQ(e.source_counts.size(), 3U);
    e.set_results(table_of<data_table_double, double>({{9, 9}}));
    // Rows are objectives and columns are runs. Each cell holds 5 * row + run + 1, so a value read
    // back tells which cell it came from: row 1, run 3 gives 5 + 3 + 1 = 9.
    e.set_results(table_of<data_table_double, double>(
        {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}));
    EXPECT_EQ(e.get_num_objectives(), 3U);
    EXPECT_EQ(e.get_num_runs(), 5U);
    EXPECT_EQ(e.data_items.size(), 1U); // the second block replaced the first
    struct bound_case {
        char const* text;
        int code;
    };
    // The code for "both" is the sum of "lower" (1) and "upper" (2). Matching is exact and
    // case-sensitive: "Both" and the unknown word "either" give 0, the same as "none".
    bound_case const bounds[] = {{"both", 3}, {"upper", 2}, {"lower", 1},
                                 {"none", 0}, {"Both", 0},  {"either", 0}};
    std::uint32_t row = 0;
    for (auto const& b : bounds) {
        SCOPED_TRACE(b.text);
        // Six names share three rows, so each row is written twice: "o lower" and "o either" both
        // get row 2. Looking up by name still works for both, while the way back from the row
        // gives the later one.
        list_objective(e, std::string("o ") + b.text, row % 3, b.text, -1, 2);
        EXPECT_EQ(e.get_objective_bounds(std::string("o ") + b.text), b.code);
        ++row;
    }
    EXPECT_EQ(e.get_objective_lower_bound("o both"), -1.0);
    EXPECT_EQ(e.get_objective_upper_bound("o both"), 2.0);
    EXPECT_EQ(e.get_objective_num("o lower"), 2U);
    EXPECT_EQ(e.get_objective_name(2), "o either"); // the last written for row 2
    EXPECT_EQ(e.get_result("o upper", 3), 9.0);
    // The runs are numbered 0 to 4, so 5 is the first index out of range; it yields 0 and not a
    // neighbouring cell.
    EXPECT_EQ(e.get_result("o upper", 5), 0.0);  // beyond the runs
    EXPECT_EQ(e.get_result("unlisted", 0), 0.0); // a name not listed reads nothing
    EXPECT_EQ(e.get_result_runs("unlisted"), nullptr);
    // The pointer leads to the objective's row of values, one per run. It is not deleted here,
    // unlike the filter arrays below, which the caller must release.
    ASSERT_NE(e.get_result_runs("o lower"), nullptr);
    EXPECT_EQ(e.get_result_runs("o lower")[4], 15.0);

    // Without "ResultErrors" every run is good.
    EXPECT_FALSE(e.has_result_errors());
    EXPECT_EQ(e.get_num_good_runs("o both"), 5U);
    EXPECT_EQ(e.get_result_error_runs("o both"), nullptr);
    // The filter is a new array with one byte per run, 1 for good and 0 for failed. It is built
    // even when there is no error table, and the caller frees it with delete[].
    unsigned char* all_good = e.get_result_error_filter("o both");
    EXPECT_EQ(std::vector<unsigned char>(all_good, all_good + 5), std::vector<unsigned char>(5, 1));
    delete[] all_good;
    // Only the empty text means success; one blank is an error.
    e.set_result_errors(table_of<data_table_string, std::string>(
        {{"", " ", "", "", "diverged"}, {"", "", "", "", ""}, {"", "", "", "", ""}}));
    // The error table has the same shape as the results, so the objective's row and the run pick
    // the cell. In row 0, runs 1 and 4 hold text, which leaves 5 - 2 = 3 good runs; row 1 is all
    // empty and keeps 5.
    EXPECT_TRUE(e.has_result_error("o both", 1));
    EXPECT_EQ(e.get_result_error("o both", 1), " ");
    EXPECT_EQ(e.get_result_error("o both", 4), "diverged");
    EXPECT_EQ(e.get_result_error("o both", 0), "");
    EXPECT_EQ(e.get_num_good_runs("o both"), 3U);
    EXPECT_EQ(e.get_num_good_runs("o upper"), 5U);
    unsigned char* filter = e.get_result_error_filter("o both");
    EXPECT_EQ(std::vector<unsigned char>(filter, filter + 5),
              (std::vector<unsigned char>{1, 0, 1, 1, 0}));
    delete[] filter;

    // "w" is given row 1, not 0, so that a lookup ignoring the stored row would return 1 instead
    // of the expected 4.
    list_variable(e, "w", 1, "Process");
    list_variable(e, "corner", 0, "User", false);
    e.set_inputs_double(table_of<data_table_double, double>({{1, 1, 1, 1, 1}, {2, 3, 4, 5, 6}}));
    e.set_inputs_string(table_of<data_table_string, std::string>({{"a", "b", "c", "d", "e"}}));
    // The count comes from the blocks, not from the listed names: two double rows plus one string
    // row make 3, although only "w" and "corner" are listed.
    EXPECT_EQ(e.get_num_variables(), 3U);
    EXPECT_EQ(e.get_input_double("w", 2), 4.0);
    EXPECT_EQ(e.get_input_string("corner", 3), "d");
    EXPECT_EQ(e.get_input_runs_string("corner")[4], "e");
    EXPECT_EQ(e.get_variable_name(1, data::data_double), "w");
    EXPECT_EQ(e.get_variable_name(0, data::data_string), "corner");
    // Integers have no input block, so this type gives an empty name even though row 0 is listed
    // for strings.
    EXPECT_EQ(e.get_variable_name(0, data::data_int), "");
    EXPECT_EQ(e.get_variable_source("w"), "Process");
    EXPECT_EQ(e.get_variable_num("w"), 1U);
}

// The experiment and the run hang under one root, because a reference holds the unique id of its
// target and not a pointer to it.
TEST(wavx_experiment, references_of_a_result_and_temporary_objects) {
    wavxapi::context root("root");
    auto* e = dynamic_cast<context_acs_experiment*>(root.obtain_context("acs experiment", "e", ""));
    ASSERT_NE(e, nullptr);
    context* run = root.obtain_context("transient", "run 2", "");
    EXPECT_FALSE(e->has_references("gain", 2));
    // Comparing addresses shows that a miss returns the shared empty map, so a mere question does
    // not create a "References" entry.
    EXPECT_EQ(&e->get_references("gain", 2), &wavxapi::nsEmptyContextMap);
    e->add_reference("gain", 2, run);
    // Adding the same run again is not merged. Each reference gets a generated name starting with
    // "wavx", so the two do not collide and the map holds 2.
    e->add_reference("gain", 2, run);
    ASSERT_TRUE(e->has_references("gain", 2));
    auto const& refs = e->get_references("gain", 2);
    ASSERT_EQ(refs.size(), 2U);
    for (auto const& [name, reference] : refs) {
        EXPECT_EQ(name.rfind("wavx", 0), 0U) << name;
        EXPECT_EQ(reference->get_context_type(), "reference");
        EXPECT_EQ(reference->title, run->get_unique_id());
    }
    // A run set that exists but holds nothing has no references.
    e->contexts.at("References")->contexts.at("gain")->obtain_context("set", "7", "");
    // References are nested by result name and then by run number as text, so the bare set "7"
    // made above stands for run 7 of "gain".
    EXPECT_FALSE(e->has_references("gain", 7));
    EXPECT_EQ(&e->get_references("gain", 7), &wavxapi::nsEmptyContextMap);

    std::size_t const children = e->contexts.size();
    // With no "Temporary Objects" set present, both calls must neither fail nor create one, which
    // the unchanged child count shows.
    e->free_temporary_object("nothing");
    e->free_temporary_objects();
    EXPECT_EQ(e->contexts.size(), children);
    context* temporary = e->obtain_context("set", "Temporary Objects", "");
    temporary->obtain_context("table", "a view", "");
    e->free_temporary_object("another");
    EXPECT_EQ(temporary->contexts.size(), 1U);
    // Freeing by name removes the one object and leaves the set in place, now empty. Only
    // free_temporary_objects removes the set itself.
    e->free_temporary_object("a view");
    EXPECT_TRUE(temporary->contexts.empty());
    e->free_temporary_objects();
    EXPECT_EQ(e->contexts.count("Temporary Objects"), 0U);
}

// As the repository converter fills a Monte Carlo result set: three runs, two mismatch inputs,
// one output; run 1 was never executed, so its cells keep the tables' zeros.
void fill_as_converter(context_acs_experiment& mc) {
    list_variable(mc, "m1", 0, "Mismatch");
    list_variable(mc, "m2", 1, "Mismatch");
    list_objective(mc, "vout", 0, "none");
    auto* inputs = new data_table_double(2, 3, nullptr, data::method_copy);
    auto* results = new data_table_double(1, 3, nullptr, data::method_copy);
    // Run 1 is skipped on purpose. For run 2 the formulas give 0.5 + 2 = 2.5, -0.25 * 3 = -0.75
    // and 1.5 * 3 = 4.5. These are exact in binary, so the tests can compare with equality even
    // after a text form.
    for (std::uint32_t run : {0U, 2U}) {
        inputs->set_value(0, run, 0.5 + run);
        inputs->set_value(1, run, -0.25 * (run + 1));
        results->set_value(0, run, 1.5 * (run + 1));
    }
    mc.set_inputs_double(inputs);
    mc.set_results(results);
}

TEST(wavx_experiment, monte_carlo_as_the_converter_writes_it_reopens_in_every_form) {
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("mc.wavx");
        {
            // The inner scope ends the writer's life before the same path is opened again for
            // reading.
            wavxapi::wavxfile f(path, form.format, form.compress);
            auto* mc = dynamic_cast<context_acs_monte_carlo*>(
                f.obtain_context("acs monte carlo", "monte_carlo", "Monte Carlo"));
            ASSERT_NE(mc, nullptr);
            fill_as_converter(*mc);
            // The commit comes before free_data, so whatever the release drops has already been
            // written.
            mc->commit();
            mc->free_data();
        }
        wavxapi::wavxfile f(path, wavxapi::wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* mc = dynamic_cast<context_acs_monte_carlo*>(f.contexts.at("monte_carlo"));
        ASSERT_NE(mc, nullptr);
        auto* inputs = dynamic_cast<data_table_double*>(mc->get_inputs_double());
        ASSERT_NE(inputs, nullptr);
        // Opening the file must not load the block. No read_data call follows, so the getters for
        // single cells have to fetch the values themselves.
        EXPECT_FALSE(inputs->loaded);
        EXPECT_EQ(mc->get_num_variables_double(), 2U);
        EXPECT_EQ(inputs->columns, 3U);
        EXPECT_EQ(mc->get_num_objectives(), 1U);
        EXPECT_EQ(mc->get_num_runs(), 3U);
        // Going from row to name and from name to source checks that both directions of the
        // registration survived the file.
        EXPECT_EQ(mc->get_variable_source(mc->get_variable_name(0, data::data_double)), "Mismatch");
        EXPECT_EQ(mc->get_variable_source(mc->get_variable_name(1, data::data_double)), "Mismatch");
        EXPECT_EQ(mc->get_objective_bounds("vout"), 0);
        EXPECT_EQ(mc->get_input_double("m1", 2), 2.5);
        EXPECT_EQ(mc->get_input_double("m2", 2), -0.75);
        EXPECT_EQ(mc->get_result("vout", 2), 4.5);
        EXPECT_EQ(mc->get_input_double("m1", 1), 0.0); // never executed
        EXPECT_EQ(mc->get_input_double("m2", 1), 0.0);
        EXPECT_EQ(mc->get_result("vout", 1), 0.0);
        std::string const out = printed([&] { mc->debug("  "); });
        // Searching backwards from position 0 can match only there, so this is a test for a
        // prefix. No seed was set, and the heading then shows 0.
        EXPECT_EQ(out.rfind("  Context ACS Monte Carlo [monte_carlo] - Monte Carlo\n    Seed: 0\n\n"
                            "    Context acs_experiment [monte_carlo] - Monte Carlo\n",
                            0),
                  0U)
            << out;
        EXPECT_NE(out.find("    Num Runs: 3\n"), std::string::npos) << out;
    }
}

TEST(wavx_experiment, variants_reopen_with_their_own_blocks_and_headings) {
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("v.wavx");
        {
            wavxapi::wavxfile f(path, form.format, form.compress);
            auto* apply = dynamic_cast<wavxapi::context_acs_awcm_apply*>(
                f.obtain_context("acs awcm apply", "apply", "a"));
            auto* build = dynamic_cast<wavxapi::context_acs_awcm_build*>(
                f.obtain_context("acs awcm build", "build", "b"));
            auto* mc = dynamic_cast<context_acs_monte_carlo*>(
                f.obtain_context("acs monte carlo", "mc", "m"));
            ASSERT_TRUE(apply != nullptr && build != nullptr && mc != nullptr);
            // This array leaves scope before f, which was declared earlier, is destroyed. The
            // block must therefore hold its own copy of the two values.
            double worst[] = {1.25, -3};
            apply->set_worst_case_values(
                new wavxapi::data_vector_double(2, worst, data::method_copy));
            apply->set_worst_case_level(3.5);
            build->set_perturbation_level(0.125);
            mc->prop_set_val<double, prop::prop_double>("RandomSeed", 2.5);
            mc->set_random_seed(7); // held as a double: unchanged
            // Only the apply variant gets inputs and results; the helper takes the common
            // experiment type, so it fits each variant.
            fill_as_converter(*apply);
            // The casts give the braced list a single element type, without which the loop could
            // not deduce it.
            for (context* c : {static_cast<context*>(apply), static_cast<context*>(build),
                               static_cast<context*>(mc)}) {
                c->commit();
            }
        }
        wavxapi::wavxfile f(path, wavxapi::wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* apply = dynamic_cast<wavxapi::context_acs_awcm_apply*>(f.contexts.at("apply"));
        auto* build = dynamic_cast<wavxapi::context_acs_awcm_build*>(f.contexts.at("build"));
        auto* mc = dynamic_cast<context_acs_monte_carlo*>(f.contexts.at("mc"));
        ASSERT_TRUE(apply != nullptr && build != nullptr && mc != nullptr);
        auto* worst =
            dynamic_cast<wavxapi::data_vector_double*>(apply->data_items.at("WostCaseValues"));
        ASSERT_NE(worst, nullptr);
        EXPECT_EQ(worst->get_value(0), 1.25);
        EXPECT_EQ(apply->get_result("vout", 2), 4.5);
        std::string const a = printed([&] { apply->debug("      "); });
        EXPECT_EQ(
            a.rfind("      Context ACS AWCM Apply [apply] - a\n        Worst Case Level: 3.5\n", 0),
            0U)
            << a;
        // The experiment part is indented by four spaces whatever indent was passed: six here,
        // none for the build variant below.
        EXPECT_NE(a.find("\n\n    Context acs_experiment [apply] - a\n"), std::string::npos) << a;
        apply->free_data(); // the worst-case values only
        EXPECT_FALSE(worst->loaded);
        // The results were read by get_result above and stay in memory, because free_data on this
        // variant does not reach the experiment's blocks.
        EXPECT_TRUE(apply->get_results()->loaded);
        std::string const b = printed([&] { build->debug(""); });
        EXPECT_EQ(b.rfind("Context ACS AWCM Build [build] - b\n  DOE Perturbation Level: 0.125\n\n"
                          "    Context acs_experiment [build] - b\n",
                          0),
                  0U)
            << b;
        EXPECT_EQ((mc->prop_get_val<double, prop::prop_double>("RandomSeed")), 2.5);
        std::string const m = printed([&] { mc->debug(""); });
        EXPECT_NE(m.find("  Seed: 0\n"), std::string::npos) << m; // another type prints as 0
        // On a fresh object no "RandomSeed" of another type is in the way, so the value is stored
        // and printed.
        context_acs_monte_carlo seeded("s", "");
        seeded.set_random_seed(42);
        EXPECT_NE(printed([&] { seeded.debug(""); }).find("  Seed: 42\n"), std::string::npos);
    }
}

} // namespace
