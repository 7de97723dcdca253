#include "voltaic/analyses/analysis.h"

#include "analysis_fixtures.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include "granite/circuit/flattened/parameter_table.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"
#include "granite/params/expression.h"
#include "osprey/exceptions.h"
#include "osprey/options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using analyses_test::fixture_task;
using voltaic::analysis::analysis;
using voltaic::analysis::statement_view;

// An analysis with one parameter of each type, an alias, and a second number: the shape the
// concrete analyses have.
class table_analysis : public analysis {
public:
    table_analysis(statement_view const& s, voltaic::analysis::task_link& t) : analysis(s, t) {
        init_param_table();
        size_parameters(csParamTable);
        init_memory();
    }
    bool check() override { return true; }
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    static void init_param_table() {
        if (!csParamTable.get_parameters().empty())
            return;
        granite::circuit::parameter_table_easy_init(&csParamTable, "table_analysis")("reltol", 0)
            .def(1e-3)
            .description("relative tolerance")("tstop", 1)
            .def(0.0)("maxiters", 0)
            .def(5)("method", 0)
            .def(std::string("trap"))
            .alias("itl4", "maxiters")
            .finish();
    }
    static granite::circuit::parameter_table csParamTable;
};
granite::circuit::parameter_table table_analysis::csParamTable;

class analysis_base : public ::testing::Test {
protected:
    table_analysis make(std::string const& kind_name = "transient") {
        statement_view s{&statement, kind_name, "tr1", "lbl", 7};
        return table_analysis(s, task);
    }
    voltaic_test::option_guard options;
    fixture_task task;
    granite::scope statement;
};

// Without given values every entry takes its default, no mark is set, and the usage text of
// a transient analysis has empty brackets.
TEST_F(analysis_base, defaults_are_stored_unmarked) {
    auto a = make();
    EXPECT_EQ(a.parameters.get_dbl(0), 1e-3);
    EXPECT_FALSE(a.parameters.is_given_dbl(0));
    EXPECT_EQ(a.parameters.get_int(0), 5);
    EXPECT_FALSE(a.parameters.is_given_int(0));
    EXPECT_EQ(a.parameters.get_str(0), "trap");
    EXPECT_FALSE(a.parameters.is_given_str(0));
    EXPECT_EQ(a.get_alf_analysis_settings_string(), "0:transient[]");
    EXPECT_EQ(a.exit_code, 24U);
    EXPECT_EQ(a.output.title, "tr1");
    EXPECT_EQ(a.output.name, "transient");
    ASSERT_EQ(task.out.calls.size(), 1U);
    EXPECT_EQ(task.out.calls[0], "register transient:tr1");
}

// Integers truncate toward zero, a text given for a number is read as one.
TEST_F(analysis_base, given_values_are_converted_and_marked) {
    struct row {
        double given;
        std::int32_t stored;
    };
    for (row const r : {row{2.9, 2}, row{-2.9, -2}, row{7.0, 7}}) {
        SCOPED_TRACE(r.given);
        statement.clear();
        statement.set_param("maxiters", r.given, false);
        statement.set_param("reltol", std::string("1e-3"), false);
        auto a = make();
        EXPECT_EQ(a.parameters.get_int(0), r.stored);
        EXPECT_TRUE(a.parameters.is_given_int(0));
        EXPECT_DOUBLE_EQ(a.parameters.get_dbl(0), 0.001);
        EXPECT_TRUE(a.parameters.is_given_dbl(0));
        EXPECT_FALSE(a.parameters.is_given_dbl(1));
    }
}

// A value under the alias replaces the one under the parameter's own name.
TEST_F(analysis_base, alias_wins_over_the_parameter_name) {
    statement.set_param("maxiters", 3.0, false);
    statement.set_param("itl4", 9.0, false);
    auto a = make();
    EXPECT_EQ(a.parameters.get_int(0), 9);
    EXPECT_TRUE(a.parameters.is_given_int(0));
}

// Only given values enter the usage text; a number with three significant digits.
TEST_F(analysis_base, usage_text_lists_given_values_of_a_transient_only) {
    statement.set_param("reltol", 0.0012345, false);
    auto tran = make();
    EXPECT_EQ(tran.get_alf_analysis_settings_string(), "0:transient[reltol=0.00123]");
    auto dc = make("dc");
    EXPECT_EQ(dc.get_alf_analysis_settings_string(), "1:dc[]");
}

// An expression of the statement that cannot be resolved fails the analysis with a line.
TEST_F(analysis_base, unresolved_expression_fails_with_a_line) {
    statement.set_param("tstop", granite::expression("nosuchparam*2"), false);
    voltaic_test::stdout_capture out;
    auto a = make();
    EXPECT_EQ(a.status.state, 2);
    EXPECT_EQ(out.text(), "Error! Unresolved expressions in tr1\n");
}

TEST_F(analysis_base, initerror_words_give_their_modes) {
    struct row {
        char const* word;
        std::int32_t mode;
    };
    for (row const r : {row{"ignore", 0}, row{"error", 2}, row{"noprint", 3}, row{"warn", 1},
                        row{"", 1}, row{"Error", 1}}) {
        SCOPED_TRACE(r.word);
        EXPECT_EQ(analysis::initerror_mode(r.word), r.mode);
    }
}

// Change runs (kinds 1 and 2) write files of their own; new and sweep-point tasks do not.
TEST_F(analysis_base, change_extension_only_in_change_tasks) {
    auto a = make();
    task.name = "c1";
    struct row {
        std::int32_t kind;
        char const* file;
    };
    for (row const r : {row{0, "x.init.op"}, row{1, "x.init.op.c1"}, row{2, "x.init.op.c1"},
                        row{3, "x.init.op"}, row{4, "x.init.op"}}) {
        SCOPED_TRACE(r.kind);
        task.kind = r.kind;
        EXPECT_EQ(a.add_change_extension(std::string("x.init.op")), r.file);
    }
}

TEST_F(analysis_base, punch_point_registers_its_own_stream) {
    auto a = make();
    a.set_tpunch_point(1e-9);
    EXPECT_EQ(a.tpunch_label, "1ns");
    EXPECT_EQ(a.output.title, "tr1_tp1ns");
    EXPECT_EQ(a.output.serial, 1U);
    EXPECT_EQ(a.kind, 7);
    EXPECT_EQ(task.out.calls.back(), "register transient:tr1_tp1ns");
}

TEST_F(analysis_base, write_init_name_needs_the_run_identifier) {
    auto a = make("op");
    EXPECT_THROW((void)a.get_wrinit(), osprey::invalid_option);
    osprey::options::instance().set_option_as<std::string>("cml::id", "run7");
    EXPECT_EQ(a.get_wrinit(), "run7.init.op");
}

// The base's own operations: no check passes, no run succeeds.
TEST_F(analysis_base, base_operations_refuse) {
    class bare : public analysis {
    public:
        bare(voltaic::analysis::task_link& t)
            : analysis(t, voltaic::output::output_id(4, "lf", "lf1", 2)) {}
        granite::circuit::parameter_table& get_parameter_table() override { return table; }
        granite::circuit::parameter_table table;
    };
    bare b(task);
    EXPECT_FALSE(b.check());
    EXPECT_EQ(b.run(), std::make_pair(false, false));
    EXPECT_EQ(b.kind_name, "lf");
    EXPECT_EQ(b.name, "lf1");
    EXPECT_TRUE(task.out.calls.empty());
    b.set_output_id(voltaic::output::output_id(9, "x", "y", 3));
    EXPECT_EQ(b.output.kind, 3);
    EXPECT_EQ(b.kind, 2);
}

} // namespace
