// The simulator options: normalised values, the two statements and the stored form.
#include <lumenta/netlist/output_parameters.h>
#include <lumenta/netlist/spice_options.h>

#include <gtest/gtest.h>

namespace {

using namespace lumenta;

// Each test gets a new fixture, so changed options do not carry over. The count read by
// GetRequestedCpuCount() lies outside this object and is not reset here.
struct options_fixture : ::testing::Test {
    options_fixture() { options.SetState_Default(); }
    TSpiceOptions options;
};

TEST_F(options_fixture, DefaultsAreNormalisedByKind) {
    // Values are held as four digits with a suffix. The .OPTIONS text writes this same default as
    // MAXMOS_DIM=1E9.
    EXPECT_EQ(options.Option(2).DefaultValue(), "1.000g");
    EXPECT_EQ(options.Option(6).DefaultValue(), "-1");
    EXPECT_EQ(options.Option(7).DefaultValue(), "10.00n");
    EXPECT_EQ(options.Option(9).Value, "10.00m");
    EXPECT_EQ(options.Option(3).DefaultValue(), "false");
}

TEST_F(options_fixture, SetByNameNormalises) {
    options.SetOptionValueByName("reltol", "1e-3");
    EXPECT_EQ(options.Option(9).Value, "1.000m");
    // The leading integer is kept and the text after it dropped; "auto" below has no leading
    // integer and gives -1, not 0.
    options.SetOptionValueByName("NumCpus", "4 cores");
    EXPECT_EQ(options.Option(6).Value, "4");
    options.SetOptionValueByName("NumCpus", "auto");
    EXPECT_EQ(options.Option(6).Value, "-1") << "the automatic count";
    // An unknown name must be passed over without an exception.
    options.SetOptionValueByName("NOSUCH", "1");
    // The name matches in lower case too. Text that is no number replaces the default 1 with 0
    // instead of leaving it in place.
    options.SetOptionValueByName("round_abstol", "x");
    EXPECT_EQ(options.Option(0).Value, "0");
}

TEST_F(options_fixture, GlobalStatementLeavesNumcpusToTheRun) {
    options.SetOptionValue(6, "4");
    std::vector<std::string> strings;
    // Writing the statement also sets the count that GetRequestedCpuCount() returns, so this call
    // has to come before that check. NUMCPUS itself stays out of the text.
    options.GetState_NetlistStrings(strings);
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0], "*Global Options");
    EXPECT_EQ(strings[1], ".OPTIONS\r\n+ ROUND_ABSTOL=1\r\n+ ROUND_RELTOL=1\r\n+ MAXMOS_DIM=1E9\r\n"
                          "+ CHECK_DCMAX=false\r\n+ FILTER=false\r\n+ TRAN_LIMITING=true");
    EXPECT_EQ(GetRequestedCpuCount(), 4);
    options.SetOptionValue(6, "AUTO");
    strings.clear();
    options.GetState_NetlistStrings(strings);
    EXPECT_EQ(GetRequestedCpuCount(), -1) << "an unreadable count is the automatic one";
}

TEST_F(options_fixture, AdditionalOptionsStandInBothStatements) {
    options.additionalOptions = " TNOM=27 ";
    std::vector<std::string> strings;
    options.GetState_NetlistStrings(strings);
    EXPECT_NE(strings.at(1).find("\r\n+ TRAN_LIMITING=true\r\n+ TNOM=27"), std::string::npos);
    std::string p;
    options.GetState_cNetlistParamString(p);
    // Comparing the whole text shows that the blanks around TNOM=27 are trimmed. This form has no
    // .OPTIONS head, only continuation lines.
    EXPECT_EQ(p,
              "\r\n+ IABSTOL=1E-8\r\n+ VABSTOL=1E-5\r\n+ RELTOL=0.01\r\n+ GMIN=1E-9\r\n+ TNOM=27");
}

TEST_F(options_fixture, StoredFormHoldsOnlyChangedOptions) {
    TOutputParameters P;
    // With nothing changed, no numbered option is written, only these five entries in this order.
    options.Export_ToParameters(P);
    std::vector<std::string> names;
    for (auto const& pair : P.Pairs()) {
        names.push_back(pair.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"OPTION_Method", "OPTION_DVCC", "OPTION_DVDD",
                                               "OPTION_SpiceRefNode", "OPTION_additionalOptions"}));
    options.SetOptionValueByName("RELTOL", "1m");
    options.IntegrationMethod = TIntegrationMethod::eGear3;
    TOutputParameters changed;
    options.Export_ToParameters(changed);
    EXPECT_EQ(changed.GetState_ParameterAsString("OPTION_RELTOL"), "1.000m");
    EXPECT_EQ(changed.GetState_ParameterAsString("OPTION_Method"), "Gear 3");

    TSpiceOptions back;
    // The stored text leaves out unchanged options, so the receiving object starts from the
    // defaults.
    back.SetState_Default();
    back.Import_FromParameters(
        TOutputParameters::FromText(changed.GetState_ParameterText() + "|OPTION_NUMCPUS=AUTO"));
    EXPECT_EQ(back.Option(9).Value, "1.000m");
    EXPECT_EQ(back.IntegrationMethod, TIntegrationMethod::eGear3);
    EXPECT_EQ(back.Option(6).Value, "-1");
    EXPECT_DOUBLE_EQ(back.DVDD, 15);

    EXPECT_EQ(IntegrationMethodFromText("gear 4"), TIntegrationMethod::eGear4);
    // The blank belongs to the name: without it the text matches no method and falls back to
    // trapezoidal instead of failing.
    EXPECT_EQ(IntegrationMethodFromText("Gear4"), TIntegrationMethod::eTrapezoidal);
}

} // namespace
