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
     // Three devices of three pins each (the resistor's bulk pin defaults to ground); x1's
     // multiplicity 2 under xo's 1; r=10, 2k and 1k; xo.x1.r1 from in to xo.mid.
     "num devices:     3\n"
     "num nets:        3\n"
     "num connections: 9\n"
     "\n\n"
     "Devices\n=======\n"
     "r0 model= r=10\n"
     "xo.r2 model= r=2000\n"
     "xo.x1.r1 model= r=1000\n"
     "\n"
     "Subcircuits\n===========\n"
     " {params[],funcs[],parent[{params[],funcs[],parent[]}]}\n"
     "xo {params[granite::multiplicity=1],funcs[],parent[{params[],funcs[],parent[{params[],funcs[],"
     "parent[]}]}]}\n"
     "xo.x1 {params[granite::inst_multiplicity=2,granite::multiplicity=#granite::multiplicity*"
     "granite::inst_multiplicity#->(2)],funcs[],parent[{params[granite::multiplicity=1],funcs[],"
     "parent[{params[],funcs[],parent[{params[],funcs[],parent[]}]}]}]}\n"
     "\n"
     "Devices Connections\n===================\n"
     "r0 .b(0) .n(0) .p(in)\n"
     "xo.r2 .b(0) .n(0) .p(xo.mid)\n"
     "xo.x1.r1 .b(0) .n(xo.mid) .p(in)\n"
     "\n"
     "Net Connections\n===============\n"
     "0 .b(r0) .b(xo.r2) .b(xo.x1.r1) .n(r0) .n(xo.r2)\n"
     "in .p(r0) .p(xo.x1.r1)\n"
     "xo.mid .n(xo.x1.r1) .p(xo.r2)\n"
     "\n"},
};

INSTANTIATE_TEST_SUITE_P(netlists, chain, testing::ValuesIn(csCases),
                         [](testing::TestParamInfo<golden_case> const& p) { return std::string(p.param.name); });

} // namespace
