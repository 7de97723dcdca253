// The netlist template language against a fake component: pins 1 to 4 on nets A to D, pin 5 on
// a net whose name has a dash, pin "4i" on a net of its own.
#include <lumenta/netlist/netlist_template.h>
#include <lumenta/netlist/xspice_util.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lumenta;

struct fake_component {
    // Pin "4i" is there because a trailing letter can also name a connection; "N-1" is there to
    // set off the warning about net names.
    std::map<std::string, std::string> nets{{"1", "A"}, {"2", "B"},   {"3", "C"},
                                            {"4", "D"}, {"5", "N-1"}, {"4i", "E"}};
    std::map<std::string, std::string> values; // compared in any case
};

// The base class parses and evaluates; this class supplies what it asks for: tokens, parsers for
// nested parts, net names and parameter values. Parse must run before Evaluate.
class fake_parser : public TAbstractNetlistTemplateParser {
public:
    fake_parser(std::string text, TTemplateStrings* errors, TTemplateStrings* warnings,
                TNodeFunction node, TParseMode mode, fake_component const& component)
        : TAbstractNetlistTemplateParser(std::move(text), errors, warnings, std::move(node), mode),
          component_(component) {}

    std::unique_ptr<TAbstractNetlistTemplateToken> CreateToken() override {
        return std::make_unique<TAbstractNetlistTemplateToken>(this);
    }
    // A nested part gets the same report lists, node function, pass and component as its parent,
    // so its errors land in the caller's list in the order they are found.
    std::unique_ptr<TAbstractNetlistTemplateParser>
    CreateSubParser(std::string const& text) override {
        return std::make_unique<fake_parser>(text, ErrorStrings(), WarningStrings(), NodeFunction(),
                                             ParseMode(), component_);
    }
    // An empty name tells the base class that the pin is not mapped, which it reports as "Could
    // not map Pin".
    std::string GetNodeName(std::string const& pin, TParameterDataList const*) override {
        auto it = component_.nets.find(pin);
        return it == component_.nets.end() ? std::string() : it->second;
    }
    // The map itself is case-sensitive, so it is scanned with CompareNoCase. A missing name and an
    // empty value both give an empty string, and so both count as not set for ?, ~ and #.
    std::string GetParameterValue(std::string const& name) override {
        for (auto const& v : component_.values) {
            if (CompareNoCase(v.first, name) == 0) {
                return v.second;
            }
        }
        return {};
    }

private:
    // Held by reference, also by the nested parsers, so the component has to outlive the parser.
    fake_component const& component_;
};

// Joins the lines with "\n" so that an expected string can show where a line ends: "a\nbc" stands
// for the two lines "a" and "bc".
std::string joined(TTemplateStrings const& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += (i ? "\n" : "") + lines[i];
    }
    return out;
}

// The node function of a digital bridge in miniature: the connection is visible in the text.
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
    // Reached only for a value outside the four cases, which leaves the net unmarked.
    return net;
}

struct expansion {
    std::string text;
    TTemplateStrings errors;
    TTemplateStrings warnings;
};

// Runs one template through parsing and evaluation with a new parser. With no list, parameter
// values come from the component; a null node function leaves net names as they are.
expansion expand(std::string const& text, fake_component const& component, TParseMode mode,
                 TNodeFunction node = mark_connection, TParameterDataList const* list = nullptr) {
    expansion e;
    // The parser writes to the lists in e through pointers, so e is declared first and outlives
    // it.
    fake_parser parser(text, &e.errors, &e.warnings, std::move(node), mode, component);
    parser.Parse();
    TTemplateStrings lines;
    parser.Evaluate(lines, list);
    e.text = joined(lines);
    return e;
}

TEST(NetlistTemplate, ExpandsTemplatesAndReportsInTheInitialisationPass) {
    // One template with the values set on the component. The text must be the same in both passes,
    // while the errors and warnings are those of the initialisation pass alone.
    struct row {
        char const* text;
        std::map<std::string, std::string> values;
        char const* expected;
        // Compared in order: a fault inside a part comes before the message of the token that
        // needed the part, so "?IC x" gives the separator error first. Text before a fault is
        // kept, as "R1 @ x" still writes "R1 ", and an unmapped pin does not stop the rest: "R%9
        // %1" gives "R A".
        std::vector<std::string> errors;
        // A warning does not change the output: "%5" still writes N-1.
        std::vector<std::string> warnings;
        char const* why;
    };
    using v = std::map<std::string, std::string>;
    // Two rules are easy to miss. Bracket groups go by position: the first marks its pins as
    // digital inputs, the second as outputs, the third writes nothing. A pin is looked up whole
    // before its last letter is taken as a connection: "4i" is a pin of its own and gives E, while
    // "3v" is not, so it is pin 3 with v and gives C:dav.
    row const rows[] = {
        {"R%1 %2 @VALUE", v{{"VALUE", "1k"}}, "RA B 1k", {}, {}, "pins and a value"},
        {"R%1 %2 @VALUE", v{}, "RA B", {"Parameter Undefined (VALUE)"}, {}, "blank dropped"},
        {"R%1 %2 &VALUE", v{}, "RA B", {}, {}, "& may be empty"},
        {"@value", v{{"VALUE", "2"}}, "2", {}, {}, "names compare in any case"},
        {"?IC|IC=@IC|", v{{"IC", "v"}}, "IC=v", {}, {}, "then-part when set"},
        {"?IC|IC=@IC|", v{}, "", {}, {}, "nothing when not set"},
        {"?IC|a||b|", v{{"IC", "1"}}, "a", {}, {}, "then of then-else"},
        {"?IC|a||b|", v{}, "b", {}, {}, "else of then-else"},
        {"?IC|a|,b,", v{}, "b", {}, {}, "the else-part has its own separator"},
        {"?IC|a|b|", v{}, "b|", {}, {}, "no else-part: the rest is plain text"},
        {"~IC|a||b|", v{}, "a", {}, {}, "negated then"},
        {"~IC|a||b|", v{{"IC", "1"}}, "b", {}, {}, "negated else"},
        {"~IC/a/", v{{"IC", "1"}}, "", {}, {}, "negated, set, no else"},
        {"X #TEMP|TEMP=@TEMP |rest", v{}, "X ", {}, {}, "# without value drops the rest too"},
        {"#TEMP|TEMP=@TEMP |rest", v{{"TEMP", "27"}}, "TEMP=27 rest", {}, {}, "# with value"},
        {"#| ref |&X", v{{"X", "x"}}, " ref x", {}, {}, "text following"},
        {"#| ref |&X", v{}, "", {}, {}, "no text following"},
        {"#|a\\nb|c", v{}, "a\nbc", {}, {}, "the rest joins the part's last line"},
        {"#|a|c\\nd", v{}, "ac\nd", {}, {}, "the rest's further lines follow"},
        {"[%1 %2] [%3] [%4]", v{}, "[A:in B:in] [C:out] ", {}, {}, "third group writes nothing"},
        {"[?X|%1|]", v{{"X", "1"}}, "[A]", {}, {}, "a part inside a group starts normal"},
        {"%3v %3A %4i", v{}, "C:dav C E", {}, {}, "connection letters; 4i maps unchanged"},
        {"%%", v{}, "%", {}, {}, "doubled percent"},
        {"\\x", v{}, "\\x", {}, {}, "a backslash escapes nothing else"},
        {"\\\\n", v{}, "\\\n", {}, {}, "backslash, then a line break"},
        {"a\\Nb", v{}, "a\nb", {}, {}, "upper-case N breaks too"},
        {"]x", v{}, "]x", {}, {}, "a closing bracket is plain text"},
        {"@\"Initial Voltage\"", v{{"Initial Voltage", "5"}}, "5", {}, {}, "quoted name"},
        {"@VALUEk", v{{"VALUE", "1"}}, "", {"Parameter Undefined (VALUEk)"}, {}, "longest name"},
        {"@VALUE", v{{"VALUE", "%1-%%-%2"}}, "A-%-B", {}, {}, "pin references in a value"},
        {"@VALUE",
         v{{"VALUE", "%9"}},
         "",
         {"Could not map Pin (9)", "Parameter Undefined (VALUE)"},
         {},
         "an unmapped pin in a value"},
        {"?IC", v{}, "", {"Expected separator character after parameter name"}, {}, "no part"},
        {"?IC x",
         v{},
         "",
         {"Expected Separator Character", "Expected separator character after parameter name"},
         {},
         "not a separator"},
        {"?IC|abc",
         v{},
         "",
         {"Expected closing Separator", "Expected separator character after parameter name"},
         {},
         "unclosed part"},
        {"?IC||", v{}, "", {"Expected separator character after parameter name"}, {}, "empty"},
        {"a#", v{}, "a", {}, {}, "special character at the end"},
        {"# x",
         v{},
         "",
         {"Expected Separator Character", "Expected separator character after # character"},
         {},
         "# without name or part"},
        {"#T x",
         v{},
         "",
         {"Expected Separator Character", "Expected separator character after parameter name"},
         {},
         "# with a name, no part"},
        {"R1 @ x", v{}, "R1 ", {"Expected parameter name"}, {}, "@ without name ends the parse"},
        {"R1 @", v{}, "R1 ", {}, {}, "@ at the end"},
        {"?|a|", v{}, "", {"Expected parameter name"}, {}, "? without name"},
        {"a% b", v{}, "a", {"Expected Alphanumeric Pin ID after % character"}, {}, "no pin id"},
        {"a%", v{}, "a", {}, {}, "percent at the end"},
        {"[%1", v{}, "[]", {"Expected closing brace ]"}, {}, "unclosed group writes empty"},
        {"@\"abc",
         v{},
         "",
         {"Expected closing delimiter", "Expected parameter name"},
         {},
         "unclosed quote"},
        {"R%9 %1", v{}, "R A", {"Could not map Pin (9)"}, {}, "unmapped pin"},
        {"%5", v{}, "N-1", {}, {"Net name (N-1) contains non-alphanumeric characters."}, "net"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.why) + ": " + r.text);
        fake_component component;
        component.values = r.values;
        expansion const init = expand(r.text, component, TParseMode::eInitialisationPass);
        EXPECT_EQ(init.text, r.expected);
        EXPECT_EQ(init.errors, r.errors);
        EXPECT_EQ(init.warnings, r.warnings);
        // A second parser repeats the template with the same values; the lists are passed in
        // again, so their staying empty is due to the pass and not to missing lists.
        expansion const gen = expand(r.text, component, TParseMode::eNetlistGenerationPass);
        EXPECT_EQ(gen.text, r.expected) << "both passes write the same";
        EXPECT_TRUE(gen.errors.empty()) << "the generation pass reports nothing";
        EXPECT_TRUE(gen.warnings.empty());
    }
}

TEST(NetlistTemplate, WithoutNodeFunctionTheNetIsWritten) {
    fake_component component;
    // The groups still write their brackets and the v is still taken off pin 3; only the marking
    // of the nets is gone.
    EXPECT_EQ(expand("[%1] [%2] %3v", component, TParseMode::eInitialisationPass, nullptr).text,
              "[A] [B] C");
}

TEST(NetlistTemplate, KeepsTokensAndPinsOfItsOwnTemplate) {
    fake_component component;
    TTemplateStrings errors;
    // Ten tokens, with the blanks between references counted as text: X, %2, blank, %1, blank, %2,
    // blank, ?A|%3|, blank, [%4]. That puts the conditional at index 7 and the group at 9.
    fake_parser parser("X%2 %1 %2 ?A|%3| [%4]", &errors, nullptr, nullptr,
                       TParseMode::eInitialisationPass, component);
    parser.Parse();
    EXPECT_EQ(parser.PinsList().Items(), (std::vector<std::string>{"1", "2"}))
        << "sorted, once each, sub-templates not included";
    ASSERT_EQ(parser.Count(), 10);
    EXPECT_EQ(parser.Items(1)->Kind, TNetlistTokenKind::ePinReference);
    EXPECT_EQ(parser.Items(7)->Kind, TNetlistTokenKind::eConditional_IfThen);
    // Pin 3 is listed by the parser of the then-part, which is why the outer list holds only 1 and
    // 2.
    EXPECT_EQ(parser.Items(7)->Value_Case1->PinsList().Items(), std::vector<std::string>{"3"});
    EXPECT_EQ(parser.Items(9)->Kind, TNetlistTokenKind::eDigitalInputPinArray);
    EXPECT_EQ(parser.Items(9)->Value_Case1->TokenMode(), TTokenMode::eDigitalInput);
    EXPECT_EQ(parser.Items(9)->Value_Case1->Owner(), &parser);
    // Ten is one past the last index; the answer is null and not an error.
    EXPECT_EQ(parser.Items(10), nullptr);
    EXPECT_TRUE(errors.empty());

    fake_parser ignore_all("#T|a|b", &errors, nullptr, nullptr, TParseMode::eInitialisationPass,
                           component);
    ignore_all.Parse();
    ASSERT_EQ(ignore_all.Count(), 1) << "the # token takes the rest of the template";
    EXPECT_EQ(ignore_all.Items(0)->Kind, TNetlistTokenKind::eConditional_IfThenElseIgnoreAll);
    // The part "a" is the first case; everything after its closing separator becomes the second
    // case, a template of its own.
    EXPECT_EQ(ignore_all.Items(0)->Value_Case2->Template(), "b");
}

TEST(NetlistTemplate, EvaluationContinuesTheLastLineAndAddsToTheList) {
    fake_component component;
    component.values = {{"VALUE", "1k"}};
    // Null lists are allowed: the parser then has nowhere to report and still writes its text.
    fake_parser parser("@VALUE\\n+ x", nullptr, nullptr, nullptr,
                       TParseMode::eNetlistGenerationPass, component);
    parser.Parse();
    TTemplateStrings lines{"first", "R1 "};
    // The first call turns "R1 " into "R1 1k" and adds "+ x". The second goes on from that last
    // line, giving "+ x1k", and adds another "+ x". Evaluate clears nothing, so a caller who wants
    // separate text must start a new line or list.
    parser.Evaluate(lines, nullptr);
    parser.Evaluate(lines, nullptr);
    EXPECT_EQ(lines, (TTemplateStrings{"first", "R1 1k", "+ x1k", "+ x"}));
}

TEST(NetlistTemplate, ValuesFromAParameterList) {
    struct row {
        char const* designator;
        char const* prefix; // none when null
        char const* expected;
        // Whether the missing prefix is reported. The designator is written either way.
        bool reports;
        char const* why;
    };
    row const rows[] = {
        {"1", "R", "R1", false, "the prefix goes in front"},
        {"r5", "R", "r5", false, "already starts with the prefix in any case"},
        {"U1", "X", "XU1", false, "a subcircuit call"},
        {"5", nullptr, "5", true, "no prefix: reported, value kept"},
        {"5", "", "5", true, "an empty prefix counts as none"},
    };
    fake_component component;
    // A value that would show up in the text if the component were asked even though a list is
    // given.
    component.values = {{"Designator", "ignored"}};
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        TParameterDataList list;
        (void)list.AddParameter("Designator", r.designator);
        // Null leaves the parameter out of the list and "" adds it empty, so the last two rows
        // reach the same report in different ways.
        if (r.prefix != nullptr) {
            (void)list.AddParameter("Spice Prefix", r.prefix);
        }
        expansion const e =
            expand("@DESIGNATOR", component, TParseMode::eInitialisationPass, nullptr, &list);
        EXPECT_EQ(e.text, r.expected);
        EXPECT_EQ(e.errors,
                  r.reports ? TTemplateStrings{"No Spice Prefix specified"} : TTemplateStrings{});
    }
    TParameterDataList list;
    (void)list.AddParameter("Value", "2k");
    // The name is matched in any case here too: the list holds "Value" and the template asks for
    // VALUE.
    EXPECT_EQ(expand("&VALUE", component, TParseMode::eInitialisationPass, nullptr, &list).text,
              "2k");
    EXPECT_EQ(expand("&other", component, TParseMode::eInitialisationPass, nullptr, &list).text, "")
        << "a name not in the list is empty, whatever the component holds";
}

TEST(NetlistTemplate, AskingForTheModelMarksItRequiredUpToTheTopParser) {
    fake_component component;
    component.values = {{"MODEL", "2N2222"}, {"X", "1"}};
    // X has to be in the list as well: once a list is given the component is no longer asked, and
    // without X the part holding @MODEL would be skipped.
    TParameterDataList list;
    (void)list.AddParameter("Model", "2N2222");
    (void)list.AddParameter("X", "1");
    TParameterDataList const* const lists[] = {nullptr, &list};
    for (TParameterDataList const* l : lists) {
        // @MODEL stands inside a conditional part, so a nested parser meets it and the mark has to
        // travel up to this one.
        fake_parser parser("Q1 ?X|@MODEL|", nullptr, nullptr, nullptr,
                           TParseMode::eNetlistGenerationPass, component);
        parser.Parse();
        // Parsing alone does not set the mark; it depends on the list given to Evaluate.
        EXPECT_FALSE(parser.ModelRequired());
        TTemplateStrings lines;
        parser.Evaluate(lines, l);
        EXPECT_EQ(joined(lines), "Q1 2N2222");
        // A list marks it itself; without one it is the binding's to mark.
        EXPECT_EQ(parser.ModelRequired(), l != nullptr);
    }
}

TEST(NetlistTemplate, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    std::string text;
    // Each # takes the rest of the template as a nested template, so 5000 repeats would nest 5000
    // levels deep.
    for (int i = 0; i < 5000; ++i) {
        text += "#|x|";
    }
    fake_component component;
    expansion const e = expand(text, component, TParseMode::eInitialisationPass);
    ASSERT_FALSE(e.errors.empty());
    EXPECT_EQ(e.errors.front(), "Template nested too deeply");
    // Every accepted level writes its part only when text follows; the deepest has none.
    EXPECT_EQ(e.text, "");

    // Here the nesting ends early: the outer group takes all up to the single closing bracket, and
    // the next one finds none left, so it writes "[]" and ends its parse. The outer brackets
    // around that give "[[]]".
    std::string brackets(5000, '[');
    expansion const b = expand(brackets + "]", component, TParseMode::eNetlistGenerationPass);
    EXPECT_TRUE(b.errors.empty());
    EXPECT_EQ(b.text, "[[]]") << "the inner group has no closing bracket of its own";
}

} // namespace
