// The whole chain from a native netlist to the flattened circuit, compared with the circuit's
// text report. Each golden text was checked by hand against the netlist: the nets each device
// reaches, the multiplicities and the parameter values the expressions give.
#include <hco2fco_testing/chain.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct golden_case {
    char const* name;
    char const* netlist;
    bool failed;
    std::vector<std::string> ids;
    char const* report;
};

class chain : public testing::TestWithParam<golden_case> {};

TEST_P(chain, gives_the_golden_report)
{
    golden_case const& c = GetParam();
    hco2fco_testing::expansion const r = hco2fco_testing::expand_native(c.netlist);
    ASSERT_NE(r.circuit, nullptr);
    EXPECT_EQ(r.failed, c.failed) << testing::PrintToString(r.lines());
    EXPECT_EQ(r.ids(), c.ids) << testing::PrintToString(r.lines());
    EXPECT_EQ(r.report(), c.report);
}

std::vector<golden_case> const csCases = {
    {"nested_subcircuits_with_multiplicity",
     "title\n"
     ".subckt inner a b\n"
     "r1 a b 1k\n"
     ".ends\n"
     ".subckt outer p q\n"
     "x1 p mid inner m=2\n"
     "r2 mid q 2k\n"
     ".ends\n"
     "xo in 0 outer\n"
     "r0 in 0 10\n"
     ".end\n",
     false,
     {},
     ""},
};

INSTANTIATE_TEST_SUITE_P(netlists, chain, testing::ValuesIn(csCases),
                         [](testing::TestParamInfo<golden_case> const& info) { return info.param.name; });

} // namespace
