// The netlist template bound to a component of a design model in miniature: a part R1 whose
// model maps pins 1, 2 and 3 to nets A, B and C, its values read from the part and the model.
#include <lumenta/netlist/netlist_template_wksp.h>

#include "fake_design.h"

#include <lumenta/netlist/xspice_util.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lumenta;
using namespace lumenta_netlist_test;

// Part, model and component here are the same objects the parser reaches through the component, so
// a test edits them in place and the next expand call sees the change.
struct design {
    design() {
        part = part_with_model("R1", "R", "(1:1)(2:2)(3:3)");
        // The model is the part's own first implementation and not a copy, so renaming it or
        // adding parameters to it changes the part's implementation too.
        model = part->implementations[0];
        model->name = "RMOD";
        nets = {labelled_net("A"), labelled_net("B"), labelled_net("C")};
        for (std::size_t i = 0; i < nets.size(); ++i) {
            // Pins are numbered from 1 while the vector counts from 0: nets[0], labelled A, goes
            // to pin 1. The port map pairs a part pin with a model pin, and here both numbers are
            // equal.
            add_pin(*part, std::to_string(i + 1), nets[i]);
        }
        component = std::make_shared<fake_component>();
        component->parts.push_back(part);
    }

    std::shared_ptr<fake_part> part;
    std::shared_ptr<fake_implementation> model;
    std::vector<std::shared_ptr<fake_net>> nets;
    std::shared_ptr<fake_component> component;
};

// Makes the kind of connection the parser asked for visible in the expanded text. An analog pin
// gives the bare net name, so "[%3]" expanding to "[C:out]" proves that pin 3 was asked for as a
// digital output.
std::string mark_connection(std::string const& net, TNodeConnection c) {
    switch (c) {
    case TNodeConnection::eNode_AnalogConnected:
        return net;
    case TNodeConnection::eNode_DigInConnected:
        return net + ":in";
    case TNodeConnection::eNode_DigOutConnected:
        return net + ":out";
    case TNodeConnection::eNode_DigDavConnected:
        return net + ":dav";
    }
    // Reached just for a value outside the four enumerators. Without a default label, a compiler
    // can still warn when a new enumerator is not handled above.
    return net;
}

// Holds what a parser run leaves behind, because the parser itself is gone when expand returns.
struct expansion {
    std::string text;
    TTemplateStrings errors;
    TTemplateStrings warnings;
    bool model_required = false;
};

// Runs one template through a new parser, so no state passes from one call to the next. A non-null
// list supplies the port map and values that the model would otherwise give.
expansion expand(design const& d, std::string const& text,
                 TParseMode mode = TParseMode::eInitialisationPass,
                 TParameterDataList const* list = nullptr) {
    expansion e;
    // The parser is given the addresses of the lists in e, so e is declared first and outlives it.
    TNetlistTemplateParser_Wksp parser(text, &e.errors, &e.warnings, mark_connection, mode,
                                       d.component, d.model);
    parser.Parse();
    TTemplateStrings lines;
    parser.Evaluate(lines, list);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The line break goes between lines only: "a" and "b" become "a\nb". No lines and a single
        // empty line both give an empty text, so a test that must tell them apart looks at the
        // lines directly.
        e.text += (i ? "\n" : "") + lines[i];
    }
    e.model_required = parser.ModelRequired();
    return e;
}

TEST(NetlistTemplateWksp, TemplatesTakeTheComponentsValuesAndNets) {
    struct row {
        char const* text;
        std::map<std::string, std::string> values; // the part's parameters
        // Blanks left at the end by an empty value are gone, so "R%1 %2 @VALUE" without a value
        // gives "RA B". Blanks at the front stay: "%4 x" gives " x" when pin 4 does not map.
        char const* expected;
        std::vector<std::string> errors;
        char const* why;
    };
    using v = std::map<std::string, std::string>;
    // In the # rows the name guards the whole remainder: with TEMP set to 27 the block gives
    // "TEMP=27 " and then "rest", without it even "rest" is dropped. In the last row the value
    // "%2/%%" is expanded in its turn, pin 2 giving B and the doubled percent one percent sign.
    row const rows[] = {
        {"R%1 %2 @VALUE", v{{"VALUE", "1k"}}, "RA B 1k", {}, "pins and a value"},
        {"R%1 %2 @VALUE", v{{"VALUE", ""}}, "RA B", {"Parameter Undefined (VALUE)"}, "empty"},
        {"R%1 %2 @VALUE", v{}, "RA B", {"Parameter Undefined (VALUE)"}, "missing"},
        {"R%1 %2 &VALUE", v{}, "RA B", {}, "& may be empty"},
        {"?IC|IC=@IC|", v{{"ic", "v"}}, "IC=v", {}, "set, names in any case"},
        {"?IC|IC=@IC|", v{}, "", {}, "not set"},
        {"?IC|a||b|", v{{"IC", "1"}}, "a", {}, "then"},
        {"?IC|a||b|", v{}, "b", {}, "else"},
        {"#TEMP|TEMP=@TEMP |rest", v{}, "", {}, "nothing at all, the rest included"},
        {"#TEMP|TEMP=@TEMP |rest", v{{"TEMP", "27"}}, "TEMP=27 rest", {}, "with the rest"},
        {"[%1 %2] [%3]", v{}, "[A:in B:in] [C:out]", {}, "digital inputs, then outputs"},
        {"%%", v{}, "%", {}, "a doubled percent"},
        {"\\x", v{}, "\\x", {}, "a backslash escapes nothing else"},
        {"\\\\n", v{}, "\\\n", {}, "a backslash, then a line break"},
        {"@\"Initial Voltage\"", v{{"Initial Voltage", "0.5"}}, "0.5", {}, "a quoted name"},
        {"%1v", v{}, "A:dav", {}, "a connection letter on a pin that maps without it"},
        {"%4 x", v{}, " x", {"Could not map Pin (4)"}, "a pin the port map lacks"},
        {"@Designator %1 %2 @VALUE", v{{"Value", "2k"}}, "R1 A B 2k", {}, "the designator"},
        {"@VAL %1", v{{"VAL", "%2/%%"}}, "B/% A", {}, "pin references inside a value"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.text);
        // A new design for each row keeps the parameters of one row from satisfying the next.
        design d;
        for (auto const& [name, value] : r.values) {
            d.part->parameters.push_back({name, value});
        }
        expansion const e = expand(d, r.text);
        EXPECT_EQ(e.text, r.expected);
        EXPECT_EQ(e.errors, r.errors);
        // The second run uses the same design and differs only in the mode. Its text must match
        // the first run's, even for the rows where that run reported an error.
        expansion const quiet = expand(d, r.text, TParseMode::eNetlistGenerationPass);
        EXPECT_EQ(quiet.text, r.expected);
        EXPECT_TRUE(quiet.errors.empty()) << "the generation pass reports nothing";
    }
}

TEST(NetlistTemplateWksp, ThePartsValueWinsOverTheModels) {
    design d;
    d.model->parameters.push_back({"VALUE", "2k"});
    EXPECT_EQ(expand(d, "@VALUE").text, "2k") << "the model's own when the part has none";
    // A parameter that is present but empty still hides the model's "2k", so the lookup stops at
    // the first place where the name exists, not at the first value with text in it.
    d.part->parameters.push_back({"Value", ""});
    expansion const e = expand(d, "R@VALUE");
    EXPECT_EQ(e.text, "R") << "the part's, even empty";
    EXPECT_EQ(e.errors, TTemplateStrings{"Parameter Undefined (VALUE)"});
}

TEST(NetlistTemplateWksp, ValuesTheNetlistOutputFormsItself) {
    design d;
    d.part->parameters.push_back({"MODELLOCATION", "part.lib"});
    d.part->parameters.push_back({"Designator", "from the part"});

    // IC is not set, so the else-part is expanded, and @MODEL inside it gives the model's name.
    expansion e = expand(d, "?IC|x||@MODEL|");
    EXPECT_EQ(e.text, "RMOD");
    EXPECT_TRUE(e.model_required) << "asked inside a sub-template, marked on the top parser";
    EXPECT_EQ(expand(d, "&MODELLOCATION").text, "part.lib") << "no data file: the part's";
    // Two data files are listed to show that the first one is taken. It also goes before the
    // part's MODELLOCATION, unlike a plain value such as VALUE, where the part wins.
    d.model->datafiles = {"models/r.lib", "other.lib"};
    EXPECT_EQ(expand(d, "&MODELLOCATION").text, "models/r.lib");

    d.model->parameters.push_back({"Model", "RSPECIAL"});
    e = expand(d, "@MODEL");
    EXPECT_EQ(e.text, "RSPECIAL") << "a MODEL parameter of the model is a plain value";
    EXPECT_FALSE(e.model_required);

    // Designator: the model's Spice prefix in front; the part's parameter is not consulted.
    d.part->designator = "U1";
    // Index 0 is the Spice prefix that part_with_model put there; the Model parameter was pushed
    // behind it. A change to that order in the fake would make this line edit the wrong parameter.
    d.model->parameters[0].value = "X";
    EXPECT_EQ(expand(d, "@Designator").text, "XU1");
    d.model->parameters.erase(d.model->parameters.begin()); // no Spice Prefix
    // Without a prefix the designator expands to nothing rather than to a bare "U1". Two errors
    // follow, the cause first and then the undefined parameter.
    e = expand(d, "@Designator %1");
    EXPECT_EQ(e.text, " A");
    EXPECT_EQ(e.errors, (TTemplateStrings{"No Spice Prefix specified for SIM Model",
                                          "Parameter Undefined (Designator)"}));
    e = expand(d, "@Designator %1", TParseMode::eNetlistGenerationPass);
    EXPECT_EQ(e.text, " A");
    EXPECT_TRUE(e.errors.empty());
}

TEST(NetlistTemplateWksp, NodesFromTheWholeComponentAndFromAParameterList) {
    design d;
    // Model pin OUT is listed only for pin 7, which another part of the component has.
    d.model->port_map += "(7:OUT)";
    // This part carries pin 7 but is not the one that owns the model, so finding net D requires a
    // search over the parts of the component.
    auto other = std::make_shared<fake_part>();
    other->designator = "R1";
    other->part_id = 2;
    add_pin(*other, "7", labelled_net("D"));
    d.component->parts.push_back(other);
    EXPECT_EQ(expand(d, "%OUT").text, "D");

    TParameterDataList list;
    // Each pair is part pin, then model pin, so "(2:1)" sends %1 to part pin 2 on net B and
    // "(1:2)" sends %2 to pin 1 on net A. The swapped result shows that the list's map was used.
    list.AddParameter("Port Map", "(2:1)(1:2)");
    list.AddParameter("VALUE", "3k");
    expansion const e = expand(d, "%1 %2 @VALUE", TParseMode::eInitialisationPass, &list);
    EXPECT_EQ(e.text, "B A 3k") << "the list's map and values in place of the model's";

    design bare;
    // The part still holds its implementation with a port map for pin 1. What counts is the null
    // model handed to the parser below, which does not fall back to the part's own.
    bare.model.reset();
    TTemplateStrings errors;
    TNetlistTemplateParser_Wksp parser("%1 &VALUE", &errors, nullptr, nullptr,
                                       TParseMode::eInitialisationPass, bare.component, nullptr);
    parser.Parse();
    TTemplateStrings lines;
    parser.Evaluate(lines, nullptr);
    // The result is one empty line, not an empty list. Only the pin is reported, because a value
    // asked for with & may be empty.
    EXPECT_EQ(lines, TTemplateStrings{""}) << "no model: no nodes and no values";
    EXPECT_EQ(errors, TTemplateStrings{"Could not map Pin (1)"});
}

// The check needs Parse but no Evaluate. It writes bare parameter names in template order, and
// does so in the generation pass too, where Evaluate reports nothing.
TEST(NetlistTemplateWksp, CheckingParametersNamesTheMissingOnes) {
    struct row {
        char const* text;
        std::vector<std::string> missing;
        char const* why;
    };
    // A conditional's own name is checked as well as the part that applies. For "?IC|@TOL||@LEN|"
    // IC is missing, so IC is named, the else-part is chosen and LEN follows; TOL is not looked
    // at.
    row const rows[] = {
        {"@VALUE &Designator @model %1", {}, "on the part, and formed ones"},
        {"@TOL &LEN", {"TOL", "LEN"}, "neither on the model nor on the part"},
        {"?VALUE|@TOL||@LEN|", {"TOL"}, "the then-part when the parameter exists"},
        {"?IC|@TOL||@LEN|", {"IC", "LEN"}, "the else-part when it does not"},
        {"~IC|@TOL|", {"IC", "TOL"}, "negated: the then-part when it does not exist"},
        {"~VALUE|@TOL||@LEN|", {"LEN"}, "negated: the else-part when it exists"},
        {"#IC|@TOL|@LEN", {"IC", "TOL", "LEN"}, "both parts of a # block"},
        {"#|@TOL|@VALUE", {"TOL"}, "no name to check on #|"},
        {"[@TOL]", {}, "pin groups are not examined"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.text);
        design d;
        d.part->parameters.push_back({"Value", "1k"});
        TTemplateStrings errors;
        TNetlistTemplateParser_Wksp parser(r.text, &errors, nullptr, nullptr,
                                           TParseMode::eNetlistGenerationPass, d.component,
                                           d.model);
        parser.Parse();
        EXPECT_EQ(parser.CheckParametersExist(), r.missing.empty());
        EXPECT_EQ(errors, r.missing);
    }
    design d;
    // The answer depends on the whole list and not just on what this call adds. A caller that
    // reuses a list with old messages gets false although nothing is missing.
    TTemplateStrings errors{"an earlier message"};
    TNetlistTemplateParser_Wksp parser("@MODEL", &errors, nullptr, nullptr,
                                       TParseMode::eNetlistGenerationPass, d.component, d.model);
    parser.Parse();
    EXPECT_FALSE(parser.CheckParametersExist()) << "the list was not empty";
    // The mark is set although Evaluate never ran on this parser.
    EXPECT_TRUE(parser.ModelRequired());
    EXPECT_EQ(errors.size(), 1U);
}

TEST(NetlistTemplateWksp, CheckingPinsReportsEachPartOnWhichAPinDoesNotMap) {
    design d;
    // This part has no pins, so each pin of the template fails on it. The check wants a pin on
    // every part, whereas Evaluate is content to find it on any of them.
    auto second = std::make_shared<fake_part>();
    second->designator = "R1";
    second->part_id = 2;
    second->descriptor = "R1B";
    d.part->descriptor = "R1A";
    d.component->parts.push_back(second);
    TTemplateStrings errors;
    TNetlistTemplateParser_Wksp parser("%1 %2v ?IC|%9|", &errors, nullptr, nullptr,
                                       TParseMode::eNetlistGenerationPass, d.component, d.model);
    parser.Parse();
    // The component to check is the argument, not the one given to the constructor, so a null here
    // means no work and a true result.
    EXPECT_TRUE(parser.CheckPinMappings(nullptr, nullptr)) << "no component: nothing checked";
    EXPECT_TRUE(errors.empty());

    // Pins 1 and 2 are on the first part only; pin 9 is on none (found inside the conditional).
    EXPECT_FALSE(parser.CheckPinMappings(d.component.get(), nullptr));
    // Messages are ordered by part and then by place in the template: one for the first part and
    // three for the second. They quote the pin with its connection letter, as in %2v, and name the
    // part by its descriptor, since both designators are R1.
    EXPECT_EQ(errors, (TTemplateStrings{
                          "can't map template PinID: %9 to Sch pin in part 1 of Component: R1A",
                          "can't map template PinID: %1 to Sch pin in part 2 of Component: R1B",
                          "can't map template PinID: %2v to Sch pin in part 2 of Component: R1B",
                          "can't map template PinID: %9 to Sch pin in part 2 of Component: R1B",
                      }));

    TTemplateStrings clean;
    TNetlistTemplateParser_Wksp ok("%1 %3", &clean, nullptr, nullptr,
                                   TParseMode::eNetlistGenerationPass, d.component, d.model);
    ok.Parse();
    // The second part is removed after Parse, which shows that the parts are read when the check
    // is called. With it still present, %1 and %3 would fail there.
    d.component->parts.pop_back();
    EXPECT_TRUE(ok.CheckPinMappings(d.component.get(), nullptr));
}

TEST(NetlistTemplateWksp, TokensKnowTheModelOfTheirParser) {
    design d;
    TNetlistTemplateParser_Wksp parser("@VALUE", nullptr, nullptr, nullptr,
                                       TParseMode::eNetlistGenerationPass, d.component, d.model);
    parser.Parse();
    // The cast succeeds only if the parser made its tokens of the workspace type. The assertion
    // after it ends the test before a null token is used.
    auto const* token = dynamic_cast<TNetlistTemplateToken_Wksp*>(parser.Items(0));
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->SimImpl(), d.model.get());
    EXPECT_TRUE(token->ParameterExists("Spice Prefix"));
    EXPECT_FALSE(token->ParameterExists("VALUE"));
    // A token without a parser must answer a null model instead of following the null pointer.
    TNetlistTemplateToken_Wksp const loose(nullptr);
    EXPECT_EQ(loose.SimImpl(), nullptr);
}

} // namespace
