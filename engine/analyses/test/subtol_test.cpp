#include "voltaic/analyses/subtol.h"

#include "voltaic/newton/node_checker.h"

#include "voltaic_test/capture.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using voltaic::analysis::subnode;
using voltaic::analysis::subtol;
using voltaic::analysis::subtols;

// Ground and five nets at 1..5.
class subtol_setup : public ::testing::Test {
protected:
    void SetUp() override {
        for (char const* name : {"0", "out", "x1.a", "x1.b", "OUT2", "mid"}) {
            fc.get_nodes().add_node(
                fc.get_names().get_map(granite::circuit::id::evNet).add_name(name));
        }
    }
    granite::scope& statement(std::string const& name) {
        granite::scope* st = list.statements.append();
        st->set_param("name", name, false);
        return *st;
    }
    [[nodiscard]] std::vector<std::uint64_t> indices() const {
        std::vector<std::uint64_t> out;
        for (auto const& [i, n] : s.nodes)
            out.push_back(i);
        return out;
    }

    granite::circuit::flattened fc;
    subtols list;
    subtol s;
    voltaic_test::message_capture messages;
};

// A pattern is searched case-insensitively anywhere in the name.
TEST_F(subtol_setup, node_pattern_selects_every_name_that_contains_it) {
    statement("out").set_param("reltol", 0.01, false);
    ASSERT_TRUE(s.setup(list, &fc));
    EXPECT_EQ(indices(), (std::vector<std::uint64_t>{1, 4}));
    EXPECT_DOUBLE_EQ(s.nodes.at(4).parameters.get_dbl(subnode::evReltol), 0.01);
    EXPECT_TRUE(s.nodes.at(4).parameters.is_given_dbl(subnode::evReltol));
    EXPECT_FALSE(s.nodes.at(4).parameters.is_given_dbl(subnode::evVabstol));
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/message SUBTOL-5 2"});
}

// Different parameters of two statements merge; the same one twice is a conflict.
TEST_F(subtol_setup, statements_merge_unless_they_repeat_a_parameter) {
    statement("^x1\\.a$").set_param("reltol", 0.01, false);
    statement("x1").set_param("vabsratio", 10.0, false);
    ASSERT_TRUE(s.setup(list, &fc));
    EXPECT_EQ(indices(), (std::vector<std::uint64_t>{2, 3}));
    EXPECT_TRUE(s.nodes.at(2).parameters.is_given_dbl(subnode::evReltol));
    EXPECT_TRUE(s.nodes.at(2).parameters.is_given_dbl(subnode::evVabsratio));

    subtol again;
    subtols twice;
    for (int k = 0; k < 2; ++k) {
        granite::scope* st = twice.statements.append();
        st->set_param("name", std::string("mid"), false);
        st->set_param("reltol", 0.01, false);
    }
    messages.seen.clear();
    EXPECT_FALSE(again.setup(twice, &fc));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error SUBTOL-3 reltol|mid",
                                                          "vlt/error SUBTOL-1 mid|"}));
}

TEST_F(subtol_setup, absolute_and_ratio_together_fail_the_set_up) {
    auto& st = statement("out");
    st.set_param("iabstol", 1e-9, false);
    st.set_param("iabsratio", 2.0, false);
    EXPECT_FALSE(s.setup(list, &fc));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error SUBTOL-4 iabstol|iabsratio",
                                                          "vlt/error SUBTOL-1 out|"}));
}

// A pattern the regular-expression library refuses is reported with its reason.
TEST_F(subtol_setup, bad_pattern_fails_with_the_reason) {
    statement("(out").set_param("reltol", 0.01, false);
    EXPECT_FALSE(s.setup(list, &fc));
    ASSERT_EQ(messages.seen.size(), 1U);
    EXPECT_EQ(messages.seen[0].id, "SUBTOL-1");
    ASSERT_EQ(messages.seen[0].args.size(), 2U);
    EXPECT_EQ(messages.seen[0].args[0], "(out");
    EXPECT_FALSE(messages.seen[0].args[1].empty());
}

// A subcircuit without instances warns and adds nothing; a statement without "scope" is a
// node statement; one without "name" fails silently before SUBTOL-1.
TEST_F(subtol_setup, scope_kinds) {
    auto& sub = statement("amp");
    sub.set_param("scope", std::string("subcircuit"), false);
    sub.set_param("reltol", 0.01, false);
    ASSERT_TRUE(s.setup(list, &fc));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(messages.lines(),
              (std::vector<std::string>{"vlt/warning SUBTOL-2 amp", "vlt/message SUBTOL-5 0"}));

    subtols nameless;
    nameless.statements.append()->set_param("reltol", 0.01, false);
    messages.seen.clear();
    EXPECT_FALSE(s.setup(nameless, &fc));
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error SUBTOL-1 |"});
}

// Ratios scale the checker's own tolerances of monitored nodes; a node the checker does not
// monitor has a base of 0, so its ratio gives 0 and nothing is written; reltol replaces;
// relref sets the whole checker's mode.
TEST_F(subtol_setup, apply_writes_the_checker) {
    voltaic::solver::node_checker checker(5);
    checker.resize_list(5);
    for (std::uint64_t i : {1, 2, 4})
        checker.add_node(i);
    checker.set_tolerances(1e-6, 1e-3);

    auto& a = statement("^out$");
    a.set_param("vabsratio", 10.0, false);
    a.set_param("relref", std::string("alllocal"), false);
    statement("^x1\\.b$").set_param("vabsratio", 10.0, false);
    statement("^x1\\.a$").set_param("reltol", 0.05, false);
    statement("^OUT2$").set_param("iabstol", 1e-9, false);
    ASSERT_TRUE(s.setup(list, &fc));

    s.apply_subtol(checker, subtol::evVoltage);
    EXPECT_DOUBLE_EQ(checker.abstol[1], 1e-5);
    EXPECT_DOUBLE_EQ(checker.abstol[3], 1e-6); // not monitored: left as it is
    EXPECT_DOUBLE_EQ(checker.reltol[2], 0.05);
    EXPECT_DOUBLE_EQ(checker.abstol[2], 1e-6);
    EXPECT_DOUBLE_EQ(checker.abstol[4], 1e-6); // a current tolerance leaves the voltage one
    EXPECT_TRUE(checker.local_mode);
    EXPECT_FALSE(checker.global_mode);
    for (std::uint64_t i = 1; i <= 5; ++i)
        EXPECT_EQ(checker.mode[i], 1) << i;

    s.apply_subtol(checker, subtol::evCurrent);
    EXPECT_DOUBLE_EQ(checker.abstol[4], 1e-9);
}

} // namespace
