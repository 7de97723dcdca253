// What the small-signal analyses share: the parameter tables and stores, the default file of
// the initial values, the tolerances that fall back to the global options (AC) or keep their
// defaults (noise, transfer function), the footers and the hand-over to the nested sweeps.
#include "analysis_fixtures.h"

#include "voltaic/analyses/params.h"
#include "voltaic/circuit/results.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/smallsignal/acflow.h"
#include "voltaic/smallsignal/analysis_ac.h"
#include "voltaic/smallsignal/analysis_ac_sweep.h"
#include "voltaic/smallsignal/analysis_noise.h"
#include "voltaic/smallsignal/analysis_noise_sweep.h"
#include "voltaic/smallsignal/analysis_xf.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/solver/circuit.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/params/scope.h>
#include <osprey/options.h>
#include <osprey/testing/message_recorder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using analyses_test::fixture_task;
using voltaic::analysis::statement_view;

// Each test fills statement, task or the global options first and calls make afterwards, because
// the expectations are about what an analysis picks up while it is built. The guard is declared
// first and so destroyed last, after the task and the statement.
class frame : public ::testing::Test {
protected:
    // Builds an analysis from the current statement and task; "ac" with kind 0 becomes a statement
    // named "ac0". A later change to the options is tested by making another analysis.
    template <class Analysis>
    std::unique_ptr<Analysis> make(std::string const& kind_name, std::int32_t kind) {
        statement_view const s{&statement, kind_name, kind_name + "0", kind_name + "0", kind};
        // The empty request list is spelled with its type because make_unique forwards its
        // arguments and cannot deduce a type from bare braces.
        return std::make_unique<Analysis>(s, std::vector<voltaic::analysis::sweep_request const*>{},
                                          task);
    }
    voltaic_test::option_guard options;
    fixture_task task;
    granite::scope statement;
};

TEST_F(frame, stores_are_sized_per_class_and_the_tables_filled_once) {
    auto ac = make<voltaic::analysis::analysis_ac>("ac", 0);
    auto noise = make<voltaic::analysis::analysis_noise>("noise", 3);
    auto xf = make<voltaic::analysis::analysis_xf>("xf", 8);
    // One expectation per class. The table size is the sum of the two stores, as each parameter
    // has one slot: 3 + 3 = 6 for ac, 3 + 6 = 9 for noise, 3 + 5 = 8 for xf.
    struct row {
        voltaic::analysis::analysis const* a;
        std::uint64_t numbers;
        std::uint64_t texts;
        std::size_t table;
    };
    for (row const r :
         {row{ac.get(), 3, 3, 6}, row{noise.get(), 3, 6, 9}, row{xf.get(), 3, 5, 8}}) {
        EXPECT_EQ(r.a->parameters.get_number_count(), r.numbers) << r.a->kind_name;
        EXPECT_EQ(r.a->parameters.get_integer_count(), 0U) << r.a->kind_name;
        EXPECT_EQ(r.a->parameters.get_text_count(), r.texts) << r.a->kind_name;
        EXPECT_TRUE(r.a->is_small_signal()) << r.a->kind_name;
    }
    // The tables are static, so other tests in the same process may have constructed these classes
    // already; the exact sizes hold only if no constructor adds its entries again.
    EXPECT_EQ(voltaic::analysis::analysis_ac::csParamTable.get_parameters().size(), 6U);
    EXPECT_EQ(voltaic::analysis::analysis_noise::csParamTable.get_parameters().size(), 9U);
    EXPECT_EQ(voltaic::analysis::analysis_xf::csParamTable.get_parameters().size(), 8U);
    // A second analysis of a kind finds its table filled.
    auto second = make<voltaic::analysis::analysis_ac>("ac", 0);
    // Still 6, where a second filling that appended would give 12.
    EXPECT_EQ(voltaic::analysis::analysis_ac::csParamTable.get_parameters().size(), 6U);
    // Nothing was set in the statement, so this and the texts below are the defaults.
    EXPECT_EQ(ac->get_initerror(), "warn");
    EXPECT_EQ(noise->get_initerror(), "warn");
    EXPECT_EQ(noise->parameters.get_str(voltaic::analysis::analysis_noise::evOutn), "0");
    EXPECT_EQ(xf->parameters.get_str(voltaic::analysis::analysis_xf::evOutp), "0");
}

// The default name is the run identifier, ".init." and the kind name, with "spice" standing in
// while no identifier is set.
TEST_F(frame, the_initial_value_file_is_named_after_the_run_and_the_kind) {
    // The engine's options hold no run identifier until the program sets one.
    ASSERT_FALSE(osprey::options::instance().has("cml::id"));
    EXPECT_EQ(make<voltaic::analysis::analysis_ac>("ac", 0)->get_wrinit(), "spice.init.ac");
    osprey::options::instance().set_option_as<std::string>("cml::id", "run7");
    EXPECT_EQ(make<voltaic::analysis::analysis_ac>("ac", 0)->get_wrinit(), "run7.init.ac");
    EXPECT_EQ(make<voltaic::analysis::analysis_noise>("noise", 3)->get_wrinit(), "run7.init.noise");
    EXPECT_EQ(make<voltaic::analysis::analysis_xf>("xf", 8)->get_wrinit(), "run7.init.xf");
    // A given name is kept, and a change-set task appends its name to it as to the default.
    statement.set_param("wrinit", std::string("mine.ic"), false);
    // Both fields are set before make, since the analysis is built with the task. The name is
    // joined with a dot: "mine.ic" and "c2" give "mine.ic.c2".
    task.kind = 1;
    task.name = "c2";
    EXPECT_EQ(make<voltaic::analysis::analysis_ac>("ac", 0)->get_wrinit(), "mine.ic.c2");
}

// Three sources compete: the statement, the global options and the built-in default. Every global
// value here differs from the defaults checked further down, so each expected number points to a
// single source.
TEST_F(frame, only_ac_falls_back_to_the_global_tolerances) {
    auto& opts = osprey::options::instance();
    opts.set_option_as<double>("reltol", 1e-4);
    opts.set_option_as<double>("vabstol", 1e-5);
    opts.set_option_as<double>("iabstol", 1e-10);
    statement.set_param("reltol", 1e-3, false);
    auto ac = make<voltaic::analysis::analysis_ac>("ac", 0);
    // The statement's 1e-3 wins over the global 1e-4; the two tolerances the statement leaves out
    // come from the globals.
    EXPECT_EQ(ac->parameters.get_dbl(voltaic::analysis::analysis_ac::evReltol), 1e-3);
    EXPECT_EQ(ac->parameters.get_dbl(voltaic::analysis::analysis_ac::evVabstol), 1e-5);
    EXPECT_EQ(ac->parameters.get_dbl(voltaic::analysis::analysis_ac::evIabstol), 1e-10);
    // Emptied so that the reltol of 1e-3 does not reach the next two analyses, which would hide
    // the default.
    statement = granite::scope();
    auto noise = make<voltaic::analysis::analysis_noise>("noise", 3);
    // The globals still stand at 1e-4, 1e-5 and 1e-10, so these values cannot have come from them.
    EXPECT_EQ(noise->parameters.get_dbl(voltaic::analysis::analysis_noise::evReltol), 1e-6);
    EXPECT_EQ(noise->parameters.get_dbl(voltaic::analysis::analysis_noise::evVabstol), 1e-6);
    EXPECT_EQ(noise->parameters.get_dbl(voltaic::analysis::analysis_noise::evIabstol), 1e-12);
    auto xf = make<voltaic::analysis::analysis_xf>("xf", 8);
    EXPECT_EQ(xf->parameters.get_dbl(voltaic::analysis::analysis_xf::evReltol), 1e-6);
}

// The outer analysis resolves its tolerances first, one from the statement and two from the
// globals, and the nested sweep must receive the resolved values.
TEST_F(frame, the_nested_sweep_takes_the_tolerances_and_the_initial_value_texts) {
    auto& opts = osprey::options::instance();
    opts.set_option_as<double>("vabstol", 2e-6);
    opts.set_option_as<double>("iabstol", 3e-12);
    statement.set_param("reltol", 1e-3, false);
    statement.set_param("rdinit", std::string("in.ic"), false);
    statement.set_param("wrinit", std::string("out.ic"), false);
    statement.set_param("initerror", std::string("ignore"), false);
    auto ac = make<voltaic::analysis::analysis_ac>("ac", 0);
    // Declared before the nested sweep, so it is destroyed after the sweep built on it.
    fixture_task child;
    std::unique_ptr<voltaic::analysis::analysis> nested =
        ac->create_nested_sweep(child, voltaic::analysis::sweep_point{});
    auto const* sweep = dynamic_cast<voltaic::analysis::analysis_ac_sweep*>(nested.get());
    ASSERT_NE(sweep, nullptr);
    // The three texts are rdinit, wrinit and initerror; the tolerances arrive as plain members
    // instead and are read as such below.
    EXPECT_EQ(sweep->parameters.get_text_count(), 3U);
    EXPECT_EQ(sweep->parameters.get_str(voltaic::analysis::analysis_ac_sweep::evRdinit), "in.ic");
    EXPECT_EQ(sweep->get_wrinit(), "out.ic");
    EXPECT_EQ(sweep->get_initerror(), "ignore");
    EXPECT_EQ(sweep->reltol, 1e-3);
    EXPECT_EQ(sweep->vabstol, 2e-6);
    EXPECT_EQ(sweep->iabstol, 3e-12);
    // Unlike the analysis that created it, the nested sweep does not count as small-signal.
    EXPECT_FALSE(sweep->is_small_signal());
    EXPECT_TRUE(nested->check());
}

// The good density comes first with round numbers: sqrt(4e-18) = 2e-9 at the output, a gain of
// |0.5 + 0.5j| = sqrt(0.5), and their quotient, about 2.83e-9, at the input.
TEST_F(frame, a_negative_or_undefined_noise_density_is_reported_and_counts_as_zero) {
    voltaic::analysis::sweeps none;
    voltaic::solver::results_cache cache;
    voltaic::analysis::analysis_noise_sweep sweep(
        task, voltaic::analysis::sweep_point{}, none, task.get_id(),
        voltaic::output::output_id(1, "noise", "noise0", 3), cache);
    // Two nodes: ground and the input, whose adjoint value 0.5 + 0.5j is the gain.
    sweep.ac_results.size = 2;
    sweep.ac_results.allocate_solution_mem();
    // Real and imaginary parts alternate, so node k takes words 2k and 2k + 1; node 1 is at words
    // 2 and 3.
    sweep.ac_results.solutions[0][2] = 0.5;
    sweep.ac_results.solutions[0][3] = 0.5;
    sweep.input_positive = 1;
    sweep.frequency = 1234.0;
    sweep.calculate_input_noise(4e-18);
    EXPECT_DOUBLE_EQ(sweep.output_noise, 2e-9);
    EXPECT_DOUBLE_EQ(sweep.gain, std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(sweep.input_noise, 2e-9 / std::sqrt(0.5));
    EXPECT_FALSE(sweep.failed());
    // Started after the valid call, so the count below covers the two bad densities alone.
    voltaic_test::message_capture messages;
    // NaN needs its own case because it compares false with everything: a plain "below zero" test
    // would let it through.
    for (double const bad : {-1e-20, std::nan("")}) {
        sweep.calculate_input_noise(bad);
        // The valid call left 2e-9 here, so a zero shows that the bad density overwrote the old
        // result.
        EXPECT_EQ(sweep.output_noise, 0.0);
        EXPECT_EQ(sweep.input_noise, 0.0);
    }
    EXPECT_TRUE(sweep.failed());
    auto const reports = messages.with_id("NOISE-1");
    // One report per bad value, not just one per sweep; the assertion also guards the indexing
    // that follows.
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].channel, "vlt/error");
    // Parsed back to a number so that the check does not depend on how the frequency is formatted.
    EXPECT_EQ(std::stod(reports[0].args.at(0)), 1234.0);
}

TEST_F(frame, a_store_too_small_for_the_fixed_slots_is_an_internal_fault) {
    auto ac = make<voltaic::analysis::analysis_ac>("ac", 0);
    // Leaves slots 0 and 1, so slot 2, which is passed to complete_wrinit, is just past the end.
    ac->parameters.resize_texts(2);
    try {
        voltaic::analysis::small_signal::complete_wrinit(*ac, 2);
        FAIL() << "no exception";
    } catch (voltaic::invalid_analysis_param const& e) {
        EXPECT_STREQ(e.what(), "voltaic::invalid_analysis_param: invalid param: str @ 2");
    }
    // The ac store holds three numbers; with two left, one of the tolerances has no slot.
    ac->parameters.resize_numbers(2);
    EXPECT_THROW(voltaic::analysis::small_signal::set_tolerance(*ac),
                 voltaic::invalid_analysis_param);
}

TEST_F(frame, footers_and_headers_print_as_the_analyses_announce_them) {
    osprey::testing::message_recorder printed({"vlt/stdout_string"});
    make<voltaic::analysis::analysis_ac>("ac", 0)->output_footer();
    std::string text;
    // Joined across messages and arguments, so the test does not care how the text was split for
    // printing.
    for (auto const& m : printed.seen)
        for (auto const& a : m.args)
            text += a;
    EXPECT_EQ(
        text,
        "\n*****************************************\n**    AC sweep simulation completed    **\n"
        "*****************************************\n\n");
    // The recorder keeps adding to seen; without clearing it, the next text would start with the
    // previous footer.
    printed.seen.clear();
    // The STB title is one character longer than the AC one, and the rule lines here have 42
    // asterisks instead of 41.
    voltaic::analysis::small_signal::print_footer("**    STB sweep simulation completed    **\n",
                                                  true);
    text.clear();
    for (auto const& m : printed.seen)
        for (auto const& a : m.args)
            text += a;
    EXPECT_EQ(
        text,
        "\n******************************************\n**    STB sweep simulation completed    **\n"
        "******************************************\n\n");
    printed.seen.clear();
    make<voltaic::analysis::analysis_ac>("ac", 0)->output_header();
    std::string header;
    for (auto const& m : printed.seen)
        for (auto const& a : m.args)
            header += a;
    auto const reltol = header.find("reltol");
    auto const vabstol = header.find("vabstol");
    auto const iabstol = header.find("iabstol");
    ASSERT_NE(reltol, std::string::npos) << header;
    EXPECT_LT(reltol, vabstol);
    EXPECT_LT(vabstol, iabstol);
    EXPECT_NE(header.find("AC Analysis"), std::string::npos) << header;
}

} // namespace

namespace {

TEST(acflow_check, a_non_finite_word_anywhere_but_the_ground_real_part_is_found) {
    // 7 nodes, 14 words: the checked words 1 to 13 cover the four-word strides and the tail.
    voltaic_test::option_guard options;
    voltaic::register_options(osprey::options::instance());
    granite::circuit::flattened fc;
    auto& nets = fc.get_names().get_map(granite::circuit::id::evNet);
    for (int i = 1; i < 7; ++i)
        fc.get_nodes().add_node(nets.add_name("n" + std::to_string(i)));
    voltaic::solver::circuit c;
    // The circuit only borrows the flattened circuit, which is declared earlier and therefore
    // outlives it.
    c.fc = &fc;
    voltaic::solver::results r(1, 2);
    r.size = c.num_nodes();
    r.allocate_solution_mem();
    voltaic::analysis::acflow flow(r, c);
    std::uint64_t const words = 2 * c.num_nodes();
    // Leaving out word 0 gives 13 checked words: three strides of four and one word for the tail.
    ASSERT_EQ(words, 14U);
    double* x = r.solutions[0];
    double const big = std::numeric_limits<double>::max();
    // Rewrites every word, which also removes the bad value of the previous round. Words 1 and 3
    // are both -max, so adding them would overflow to -inf and raise a false alarm.
    auto finite = [&] {
        // The largest values of both signs: finite, and no sum of them may look infinite.
        for (std::uint64_t k = 0; k < words; ++k)
            x[k] = k % 2 == 0 ? big : -big;
    };
    finite();
    flow.check_solution_nan();
    EXPECT_FALSE(flow.non_finite);
    for (double const bad :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        // Word 0 must give false even right after word 13 of the previous bad value gave true, so
        // the flag has to be set anew by each check and not merely raised.
        for (std::uint64_t at = 0; at < words; ++at) {
            SCOPED_TRACE(testing::Message() << bad << " at word " << at);
            finite();
            x[at] = bad;
            flow.check_solution_nan();
            EXPECT_EQ(flow.non_finite, at != 0) << "the real part of ground is not looked at";
        }
    }
}

} // namespace
