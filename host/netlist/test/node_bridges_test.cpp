// The node bridges: how pins use the nodes, the bridge block with its instances, models and
// digital supplies, and the digital names the pins get in the generation pass.
#include <lumenta/netlist/node_bridges.h>

#include <lumenta/netlist/line_analysis.h>
#include <lumenta/netlist/netlist_template_wksp.h>

#include "fake_design.h"
#include "fake_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace lumenta;
using lumenta_netlist_test::fake_run;
using lines = std::vector<std::string>;

// Short names for the kinds of connection keep the pin tables below readable.
constexpr TNodeConnection analog = TNodeConnection::eNode_AnalogConnected;
constexpr TNodeConnection dig_in = TNodeConnection::eNode_DigInConnected;
constexpr TNodeConnection dig_out = TNodeConnection::eNode_DigOutConnected;
constexpr TNodeConnection dav = TNodeConnection::eNode_DigDavConnected;

class node_bridges : public ::testing::Test {
protected:
    // The pins of the design in the initialisation pass, then the bridge block written at the
    // start of the generation pass.
    lines block(std::vector<std::pair<std::string, TNodeConnection>> const& pins) {
        // Asking for a name is also what records how a net is used, so the pins must be passed one
        // by one even though the answers in this pass are plain.
        for (auto const& [net, connection] : pins) {
            // In the first pass the kind of connection does not change the answer; only the
            // reference net differs, being given as 0 whatever the case of its letters.
            EXPECT_EQ(bridges.NodeFunction(net, connection),
                      CompareNoCase(net, run.options.ReferenceNode) == 0 ? "0" : net)
                << "the first pass answers the node name";
        }
        // The change of pass comes after the last pin, because the block is worked out from the
        // uses recorded until then.
        run.mode = TParseMode::eNetlistGenerationPass;
        bridges.WriteDigitalSupplies();
        return run.lines;
    }

    fake_run run;
    // Declared after run because it is constructed with it and goes on using it; members are built
    // in order of declaration and destroyed in reverse.
    TNodeBridgeManager bridges{run};
};

TEST_F(node_bridges, NoDigitalPinsNoBlock) {
    EXPECT_EQ(block({{"N1", analog}, {"VCC", analog}, {"GND", analog}}), lines{});
    EXPECT_FALSE(bridges.DigitalConnectionsFound());
    // GND was asked for last, yet 0 stands first, so the list does not follow the order of asking.
    EXPECT_EQ(run.info.VoltageNodeNameList.Items(), (lines{"0", "N1", "VCC"}))
        << "the reference net is written as 0";
}

TEST_F(node_bridges, AnalogNetWithDigitalInputsGetsAnAdcBridge) {
    // Two inputs on N1 need one bridge, not two: the net is listed once, analog name on the left
    // and digital name on the right. One model line follows, and an empty line ends the block.
    EXPECT_EQ(
        block({{"N1", analog}, {"N1", dig_in}, {"N1", dig_in}}),
        (lines{"*Add Node Bridge Data", "ADVB1 [N1][N1$AD] adc_mod", ".model adc_mod xadc", ""}));
    // The digital name is given out only now, in the generation pass. Analog pins on the same net
    // go on using N1.
    EXPECT_EQ(bridges.NodeFunction("N1", dig_in), "N1$AD");
    EXPECT_EQ(bridges.NodeFunction("n1", dig_in), "N1$AD") << "nets compare in any case";
    EXPECT_EQ(bridges.NodeFunction("N1", analog), "N1");
    EXPECT_TRUE(run.messages.empty());
}

TEST_F(node_bridges, BridgeKinds) {
    struct row {
        std::vector<std::pair<std::string, TNodeConnection>> pins;
        lines expected;
        // The kind asked for in the generation pass, on the net of the row's first pin.
        TNodeConnection asked;
        char const* answer;
        char const* why;
    };
    // The brackets run from input to output: an adc bridge has the analog net first, a dac bridge
    // the digital name first. N6 needs both, so it takes ADVB1 and ADVB2, with the model lines
    // after the instances. The last two rows cover names already in use by a net: N1$AD gives way
    // to N1AD$1, and ADVB1 is skipped for ADVB2.
    row const rows[] = {
        {{{"N4", analog}, {"N4", dig_out}},
         {"*Add Node Bridge Data", "ADVB1 [N4$DA][N4] dac_mod", ".model dac_mod xdac", ""},
         dig_out,
         "N4$DA",
         "an output driving an analog net"},
        {{{"N5", dig_out}, {"N5", dig_in}},
         {"*Add Node Bridge Data", "ADVB1 [N5$DV][N5] dav_mod", ".model dav_mod xdav", ""},
         dig_in,
         "N5$DV",
         "a digital-only net: the dav name serves inputs and outputs"},
        {{{"N6", analog}, {"N6", dig_in}, {"N6", dig_out}},
         {"*Add Node Bridge Data", "ADVB1 [N6][N6$AD] adc_mod", "ADVB2 [N6$DA][N6] dac_mod",
          ".model adc_mod xadc", ".model dac_mod xdac", ""},
         dig_out,
         "N6$DA",
         "inputs and outputs on an analog net: both bridges"},
        {{{"N7", analog}, {"N7", dav}},
         {"*Add Node Bridge Data", "ADVB1 [N7$DV][N7] dav_mod", ".model dav_mod xdav", ""},
         dav,
         "N7$DV",
         "a dav pin on an analog net"},
        {{{"GND", analog}, {"GND", dig_in}},
         {"*Add Node Bridge Data", "ADVB1 [0][GND$AD] adc_mod", ".model adc_mod xadc", ""},
         dig_in,
         "GND$AD",
         "the ground keeps its own name in the bridge name"},
        {{{"N1", analog}, {"N1", dig_in}, {"N1$AD", analog}},
         {"*Add Node Bridge Data", "ADVB1 [N1][N1AD$1] adc_mod", ".model adc_mod xadc", ""},
         dig_in,
         "N1AD$1",
         "a net already named N1$AD"},
        {{{"N1", analog}, {"N1", dig_in}, {"ADVB1", analog}},
         {"*Add Node Bridge Data", "ADVB2 [N1][N1$AD] adc_mod", ".model adc_mod xadc", ""},
         dig_in,
         "N1$AD",
         "an instance name no net has"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A run and manager of its own for each row, since nets and instance numbers left from an
        // earlier row would change the expected ADVB1.
        fake_run fresh;
        TNodeBridgeManager b(fresh);
        for (auto const& [net, connection] : r.pins) {
            (void)b.NodeFunction(net, connection);
        }
        fresh.mode = TParseMode::eNetlistGenerationPass;
        b.WriteDigitalSupplies();
        EXPECT_EQ(fresh.lines, r.expected);
        // The first pin of a row must be on the net whose digital name is expected, because its
        // net is the one asked about.
        EXPECT_EQ(b.NodeFunction(r.pins.front().first, r.asked), r.answer);
        EXPECT_TRUE(fresh.messages.empty());
    }
}

TEST_F(node_bridges, InputsWithoutDriverAreReportedAndKeepTheNet) {
    EXPECT_EQ(block({{"N3", dig_in}, {"N3", dig_in}, {"N8", dav}}),
              (lines{"*Add Node Bridge Data", ""}));
    // N3 has two inputs but is reported once. The dav pin alone on N8 gives no error and no
    // bridge, so the block holds only its heading and the closing empty line.
    EXPECT_EQ(run.messages,
              (std::vector<fake_run::message>{
                  {et_netlist_message::error, "Net N3 has digital inputs but no driver"}}));
    EXPECT_EQ(bridges.NodeFunction("N3", dig_in), "N3");
    EXPECT_EQ(bridges.NodeFunction("N8", dav), "N8");
}

TEST_F(node_bridges, LongListsGiveSeveralInstances) {
    std::vector<std::pair<std::string, TNodeConnection>> pins;
    for (int i = 0; i < 40; ++i) {
        // The leading zero makes every name three characters long, so the lengths are easy to
        // count and sorting as text agrees with the numbers.
        std::string const net = "A" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        pins.emplace_back(net, analog);
        pins.emplace_back(net, dig_in);
    }
    lines const written = block(pins);
    // Four characters a net: the pending list passes 60 characters at the sixteenth net.
    auto nets = [](int from, int to, char const* suffix) {
        std::string text;
        for (int i = from; i < to; ++i) {
            text += (text.empty() ? "A" : " A") + std::string(i < 10 ? "0" : "") +
                    std::to_string(i) + suffix;
        }
        return text;
    };
    // Fifteen nets count 60 characters, which is not yet over the limit; the sixteenth makes 64
    // and closes the instance. Forty nets thus split into 16, 16 and 8. The full instances put
    // their second list on a continuation line, while the last eight nets stay below the limit and
    // keep both lists on one line.
    EXPECT_EQ(written,
              (lines{"*Add Node Bridge Data", "ADVB1 [" + nets(0, 16, "") + "]",
                     "+ [" + nets(0, 16, "$AD") + "] adc_mod", "ADVB2 [" + nets(16, 32, "") + "]",
                     "+ [" + nets(16, 32, "$AD") + "] adc_mod",
                     "ADVB3 [" + nets(32, 40, "") + "][" + nets(32, 40, "$AD") + "] adc_mod",
                     ".model adc_mod xadc", ""}));
}

TEST_F(node_bridges, DigitalSupplies) {
    run.options.ReferenceNode = "0";
    EXPECT_EQ(
        block({{"VCC", dig_in}, {"VDD", analog}, {"VDD", dig_in}, {"0", analog}}),
        (lines{"*Add Node Bridge Data", "ADVB1 [VCC VDD][VCC$AD VDD$AD] adc_mod",
               ".model adc_mod xadc", "", "*Add Digital Supply(s)", "V_VCC VCC GND 5.000", ""}))
        << "a digital-only supply net gets its source and becomes analog; VDD is driven";
    // VCC had only an input and would otherwise lack a driver. Its supply source turns it into an
    // analog net, so the input gets the adc name like that of any other driven net.
    EXPECT_EQ(bridges.NodeFunction("VCC", dig_in), "VCC$AD");
}

TEST_F(node_bridges, DigitalSuppliesToTheGroundNamedGnd) {
    run.options.DVCC = 3.3;
    // The value is written with four significant digits: 3.3 becomes 3.300 and 12 becomes 12.00.
    run.options.DVDD = 12;
    // Supply nets are recognised in any case: vcc keeps its spelling as a node while the source is
    // named V_VCC. VDD has only an output, but its source makes the net analog, so a dac bridge
    // stands between them.
    EXPECT_EQ(block({{"vcc", dig_in}, {"VDD", dig_out}}),
              (lines{"*Add Node Bridge Data", "ADVB1 [vcc][vcc$AD] adc_mod",
                     "ADVB2 [VDD$DA][VDD] dac_mod", ".model adc_mod xadc", ".model dac_mod xdac",
                     "", "*Add Digital Supply(s)", "V_VCC vcc 0 3.300", "V_VDD VDD 0 12.00", ""}));
}

TEST_F(node_bridges, Lookups) {
    (void)bridges.NodeFunction("GND", analog);
    (void)bridges.NodeFunction("N1", dig_in);
    EXPECT_NE(bridges.GetNode("gnd"), nullptr) << "the reference net is held as 0";
    // Compares pointers, so both names must lead to the very same node and not to two equal ones.
    EXPECT_EQ(bridges.GetNode("gnd"), bridges.GetNode("0"));
    EXPECT_TRUE(bridges.GetNode("0")->AnalogConnected);
    EXPECT_EQ(bridges.GetNode(""), nullptr);
    EXPECT_EQ(bridges.GetNode("N2"), nullptr);
    // Two nodes are held, at 0 and 1, so 2 is the first index past the end. It answers null, as
    // does a negative index.
    EXPECT_EQ(bridges.GetNodeAt(2), nullptr);
    EXPECT_EQ(bridges.GetNodeAt(-1), nullptr);
    EXPECT_TRUE(bridges.GetNodeAt(1)->DigInConnected);
    // Already true in the first pass, from the recorded input alone and before any block is
    // written.
    EXPECT_TRUE(bridges.DigitalConnectionsFound());
}

// Both passes over two components bound to the design model, as the generator runs them: a
// gate whose two inputs sit on N1 and whose output drives N2, and a resistor from N1 to N2.
TEST_F(node_bridges, TemplatesOfADesignGetTheirDigitalNames) {
    using namespace lumenta_netlist_test;
    // The net objects are shared by the pins of both parts, which is what ties the gate to the
    // resistor.
    auto n1 = labelled_net("N1");
    auto n2 = labelled_net("N2");
    auto gate = part_with_model("U1", "A", "(1:1)(2:2)(3:3)");
    add_pin(*gate, "1", n1);
    add_pin(*gate, "2", n1);
    add_pin(*gate, "3", n2);
    auto resistor = part_with_model("R1", "R");
    add_pin(*resistor, "1", n1);
    add_pin(*resistor, "2", n2);
    struct placed {
        std::shared_ptr<fake_part> part;
        char const* netlist;
    };
    placed const design[] = {{gate, "AU1 [%1 %2] [%3] gate"}, {resistor, "R1 %1 %2 1k"}};
    // Lives across both passes, like the bridges, and collects its results in run.info.
    TNetlistLineAnalysis analysis(run, run.registrations);
    // Components, parsers and message lists are made anew for each part in each pass. What carries
    // over from one pass to the next is held in run, bridges and analysis.
    auto pass = [&](TParseMode mode) {
        run.mode = mode;
        TTemplateStrings all;
        for (placed const& p : design) {
            auto component = std::make_shared<fake_component>();
            component->parts.push_back(p.part);
            auto const model = p.part->implementations.front();
            TTemplateStrings errors;
            TTemplateStrings warnings;
            // Called without arguments, NodeFunction gives the parser a function to ask for names.
            // Expanding a template in the first pass thereby records the uses of its nets, and in
            // the second it fetches the bridged names.
            TNetlistTemplateParser_Wksp parser(p.netlist, &errors, &warnings,
                                               bridges.NodeFunction(), mode, component, model);
            parser.Parse();
            TTemplateStrings evaluated;
            parser.Evaluate(evaluated, nullptr);
            analysis.ProcessNetlistLines(evaluated, model.get());
            EXPECT_TRUE(errors.empty() && warnings.empty());
            all.insert(all.end(), evaluated.begin(), evaluated.end());
        }
        return all;
    };
    // Each bracket group decides the kind of connection: the first makes pins 1 and 2 inputs, the
    // second makes pin 3 an output. The resistor's pins stand outside brackets and count as
    // analog.
    EXPECT_EQ(pass(TParseMode::eInitialisationPass),
              (lines{"AU1 [N1 N1] [N2] gate", "R1 N1 N2 1k"}));
    // The block has to be written between the passes: the first must have recorded the nets, and
    // the second needs the names settled here.
    run.mode = TParseMode::eNetlistGenerationPass;
    bridges.WriteDigitalSupplies();
    EXPECT_EQ(run.lines, (lines{"*Add Node Bridge Data", "ADVB1 [N1][N1$AD] adc_mod",
                                "ADVB2 [N2$DA][N2] dac_mod", ".model adc_mod xadc",
                                ".model dac_mod xdac", ""}));
    EXPECT_EQ(pass(TParseMode::eNetlistGenerationPass),
              (lines{"AU1 [N1$AD N1$AD] [N2$DA] gate", "R1 N1 N2 1k"}));
    // The analysis saw the lines twice, yet each designator is listed once. The node list holds N1
    // and N2 but none of the bridged names.
    EXPECT_EQ(run.info.DesignatorParamList.Items(), (lines{"AU1", "R1"}));
    EXPECT_EQ(run.info.VoltageNodeNameList.Items(), (lines{"N1", "N2"}));
}

} // namespace
