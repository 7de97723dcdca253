// Token preparation of the dialect drivers, model types, sweep merging and IBIS pin names.
#include <granite/ast/info.h>
#include <granite/ast/node.h>
#include <granite/parser/driver_base.h>
#include <granite/parser/ibis_pins.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace {

using granite::ast::node;
using granite::parser::driver_base;

struct text_row {
    char const* input;
    char const* expected;
    char const* why;
};

// A preparation, its input and what it must leave.
struct preparation_row {
    // A pointer to member lets one table mix different preparations. It fits members that take the
    // text by reference and return nothing. prepare_number also reports whether a scale was found,
    // so it has a table of its own.
    void (driver_base::*op)(std::string&);
    char const* input;
    char const* expected;
    char const* why;
};

// One driver serves the whole table, so state carried over from one row to the next would show as
// a wrong result. The comparison is an EXPECT, which lets the later rows run after a failure.
void expect_prepared(std::initializer_list<preparation_row> rows) {
    driver_base d;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // The preparations edit their argument in place, so each row works on its own copy and the
        // literal stays as it was.
        std::string text = r.input;
        (d.*r.op)(text);
        EXPECT_EQ(text, r.expected);
    }
}

// prepare_number shortens the text in place and returns whether a scale suffix was kept. For
// "10kohm" the text is cut after k and the result is true. For "1.5v" the unit goes, nothing
// scales the number, and the result is false.
TEST(token_preparation, numbers_keep_their_scale_suffix_and_drop_the_rest) {
    driver_base d;
    struct row {
        char const* input;
        char const* expected;
        bool scaled;
        char const* why;
    };
    // The order of the tests inside prepare_number matters. mil and meg are looked for before
    // single letters, wherever they stand: "1kmil" is not cut at k, and "3megk" ends after meg. If
    // m were taken first, "2megohm" would become "2m", which is milli instead of mega and wrong by
    // a factor of 10^9. Letters before the scale letter survive, as in "4a5k", while whatever
    // follows it is dropped, as in "1m5".
    row const rows[] = {
        {"10kohm", "10k", true, "unit letters after the scale letter go"},
        {"5mils", "5mil", true, "mil is kept whole"},
        {"2megohm", "2meg", true, "meg is kept whole, not read as m"},
        {"1.5v", "1.5", false, "a unit without scale"},
        {"1e-3", "1", false, "the exponent is cut here"},
        {"3x", "3x", true, "x is a scale letter"},
        {"-4.5", "-4.5", false, "signs and points belong to the number"},
        {"7", "7", false, "a bare number"},
        {"2.5pF", "2.5p", true, "the first scale letter"},
        {"1kmil", "1kmil", true, "mil beats an earlier scale letter"},
        {"4a5k", "4a5k", true, "a scale letter after other letters"},
        {"3megk", "3meg", true, "meg beats a later scale letter"},
        {"", "", false, "nothing"},
        {"1k", "1k", true, "one scale letter after the number"},
        {"+5m", "+5m", true, "one scale letter after a signed number"},
        {"1a", "1", false, "one letter that is no scale goes"},
        {"1K", "1", false, "scale letters are lower case here"},
        {"1e", "1", false, "an exponent letter without the exponent form is no scale"},
        {"1m5", "1m", true, "a letter then a digit: the general cut"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string text = r.input;
        EXPECT_EQ(d.prepare_number(text), r.scaled);
        EXPECT_EQ(text, r.expected);
    }
    // prepare_number turned this same text into "1", so a caller that can meet an exponent has to
    // choose prepare_exp_number, or the value silently changes by a factor of 1000.
    std::string exp = "1e-3";
    d.prepare_exp_number(exp);
    EXPECT_EQ(exp, "1e-3") << "the exponent form keeps it";
    std::string exp_unit = "2.0e+6V";
    d.prepare_exp_number(exp_unit);
    EXPECT_EQ(exp_unit, "2.0e+6");
    // No digits follow the e, yet it stays. The two preparations differ on this input, since
    // prepare_number leaves "1".
    std::string exp_letter = "1e";
    d.prepare_exp_number(exp_letter);
    EXPECT_EQ(exp_letter, "1e") << "the exponent form reads e as part of the number";
    // The suffix survives behind a complete exponent, so the text still means 2000 times the scale
    // n.
    std::string exp_scale = "2e3n";
    d.prepare_exp_number(exp_scale);
    EXPECT_EQ(exp_scale, "2e3n") << "one scale letter after an exponent";
}

TEST(token_preparation, expressions_lose_case_blanks_and_delimiters) {
    driver_base d;
    // A closing quote is dropped even without a partner, as in "a*b'", but an opening brace goes
    // only together with its closing brace. That is why "{a+b'" loses one character and not two.
    // The lone quote is the first and the last character at once and must be removed once, leaving
    // an empty text.
    text_row const rows[] = {
        {"' A + B '", "a+b", "single quotes and inner blanks"},
        {"{a+b}", "a+b", "braces"},
        {"{a+b'", "{a+b", "an open brace ending in a quote keeps the brace"},
        {"#X*2#", "x*2", "hash delimiters"},
        {"%V1%", "v1", "percent delimiters"},
        {"\"a\"", "a", "double quotes"},
        {"a*b'", "a*b", "a trailing quote alone"},
        {"'", "", "a lone quote"},
        {"", "", "empty"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string text = r.input;
        d.prepare_expression(text);
        EXPECT_EQ(text, r.expected);
    }
}

// Only A to Z change case and only the listed characters go: the letters' neighbours, tabs
// and bytes above 127 stay as they are.
TEST(token_preparation, only_ascii_capitals_are_lowered_and_only_the_listed_blanks_go) {
    // In the row with bytes above 127 the first hexadecimal escape ends at X because X is no
    // hexadecimal digit. A letter from A to F in that place would be drawn into the escape and
    // change the byte. Such bytes are negative where char is signed, so lowering must not depend
    // on the locale or on a table indexed by plain char.
    expect_prepared({
        {&driver_base::prepare_expression, "AZaz@[`{", "azaz@[`{", "the ends of the letters"},
        {&driver_base::prepare_expression, "V(OUT)  -  0.5", "v(out)-0.5", "runs of blanks"},
        {&driver_base::prepare_expression, "A\tB", "a\tb", "a tab stays"},
        {&driver_base::prepare_expression, "\xC4X \xE9", "\xC4x\xE9", "bytes above 127 stay"},
        {&driver_base::prepare_measure_name, "V( A , B )", "va_b", "blanks and parentheses"},
        {&driver_base::prepare_measure_name, "Q[Z]", "q[z]", "brackets stay"},
        {&driver_base::prepare_analysis_type, "TrAn", "transient", "mixed case"},
    });
}

// The measure name rows show how a formula becomes an identifier: parentheses vanish, a comma
// turns into an underscore and operators into words between underscores. "v(a,b)-v(c)" goes
// through "va_b" and "_minus_" to "va_b_minus_vc". For analysis types two letters are enough to be
// expanded, so "tr" becomes "transient", while "t" is returned unchanged.
TEST(token_preparation, quoted_strings_regexes_and_aliases) {
    expect_prepared({
        {&driver_base::prepare_quoted_string, "\"My File.ln\"", "My File.ln",
         "quotes go, case stays"},
        {&driver_base::prepare_quoted_string, "'say \\\"hi\\\"'", "say \"hi\"",
         "escaped quotes unescaped"},
        {&driver_base::prepare_quoted_string, "plain", "plain", "nothing to strip"},
        {&driver_base::prepare_regex, "='v(.*)'", "v(.*)", "equals sign and quotes"},
        {&driver_base::prepare_regex, "=x*", "x*", "equals sign only"},
        {&driver_base::prepare_model_alias, "%nmos%", "nmos", "percent-delimited alias"},
        {&driver_base::prepare_model_alias, "nmos", "nmos", "no delimiters"},
        {&driver_base::prepare_model_alias, "%", "", "a lone delimiter"},
        {&driver_base::prepare_quoted_string, "\"", "", "a lone quote"},
        {&driver_base::prepare_expression, "{}", "", "empty braces"},
        {&driver_base::prepare_measure_name, "v(a,b)-v(c)", "va_b_minus_vc", "comma and minus"},
        {&driver_base::prepare_measure_name, "I(R1)*2", "ir1_mult_2", "lower case, multiplication"},
        {&driver_base::prepare_measure_name, "V(x) + V(y)/2", "vx_plus_vy_div_2",
         "blanks, plus and division"},
        {&driver_base::prepare_analysis_type, "TRAN", "transient", "an abbreviation in capitals"},
        {&driver_base::prepare_analysis_type, "tr", "transient", "the shortest abbreviation"},
        {&driver_base::prepare_analysis_type, "Disto", "distortion", "distortion"},
        {&driver_base::prepare_analysis_type, "noi", "noise", "noise"},
        {&driver_base::prepare_analysis_type, "ac", "ac", "no abbreviation"},
        {&driver_base::prepare_analysis_type, "t", "t", "too short to be one"},
    });
}

// extract_model_type reads the named values called type in order and appends one evModelType child
// holding n or p. The last value it recognises wins: n then p gives p, and p then q stays p
// because q is unknown. A model that already has an evModelType child gets no second one.
TEST(model_type, a_type_parameter_adds_the_model_type_once) {
    driver_base d;
    struct row {
        std::vector<std::string> type_values;
        bool typed;
        char const* expected; // "" for no evModelType added
        char const* why;
    };
    std::vector<row> const rows{
        {{"-1"}, false, "p", "-1 is p"},
        {{"1"}, false, "n", "1 is n"},
        {{"n", "p"}, false, "p", "a later type parameter overrides"},
        {{"p", "q"}, false, "p", "an unknown value keeps the earlier type"},
        {{"n"}, true, "", "a model with a type keeps it"},
        {{}, false, "", "no type parameter"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        node model(granite::ast::evModel, "m1");
        // An unrelated parameter comes first, so the type has to be found by its name and not by
        // its position.
        model.add_named_value("level", granite::ast::evIntegerValue, "1");
        for (auto const& v : r.type_values) {
            model.add_named_value("type", granite::ast::evStringValue, v);
        }
        if (r.typed) {
            model.add_child(granite::ast::evModelType, "n");
        }
        // The count is taken after the optional evModelType child was added, so a typed model must
        // show exactly this number again after the call.
        std::size_t const before = model.get_children().size();
        d.extract_model_type(&model);
        // The expectation is a char pointer. It is made a string before the test for emptiness,
        // because comparing pointers would not compare text.
        if (std::string(r.expected).empty()) {
            EXPECT_EQ(model.get_children().size(), before);
        } else {
            // This has to be an ASSERT, since the next lines read the last child and would look at
            // the wrong node if nothing had been added.
            ASSERT_EQ(model.get_children().size(), before + 1);
            EXPECT_EQ(model.get_children().back()->get_type(), granite::ast::evModelType);
            EXPECT_EQ(model.get_children().back()->get_value(), r.expected);
        }
    }
    // With no parameters at all the call must neither throw nor add a child.
    node empty(granite::ast::evModel, "m2");
    d.extract_model_type(&empty);
    EXPECT_FALSE(empty.has_children());
    node broken(granite::ast::evModel, "m3");
    // add_child makes a named value without the child that should carry its value. A type
    // parameter in that state raises missing_children and is not passed over as if it were absent.
    broken.add_child(granite::ast::evNamedValue, "type");
    EXPECT_THROW(d.extract_model_type(&broken), granite::ast::missing_children);
}

// Builds a node whose evDoubleValue children keep the order of the values. The caller owns the
// result until it is put into a parameter record and a merge consumes it.
node* collector(std::vector<std::string> const& values) {
    auto* n = new node();
    for (auto const& v : values) {
        n->add_child(granite::ast::evDoubleValue, v);
    }
    return n;
}

// Kind 0 goes to the options, kinds 1 and 2 share the sweep, and kind 3 goes to the second sweep.
// A target receives the collector's children in the order of the merge calls, so reordering the
// calls below changes the expected shape.
TEST(sweep_merge, parameters_go_to_their_targets) {
    driver_base d;
    driver_base::sweep_analysis_params params;
    auto merge = [&](int kind, std::string const& variable,
                     std::vector<std::string> const& values) {
        // Each call uses a new record, because a merge takes the node out of it and leaves a null
        // pointer behind.
        driver_base::sweep_analysis_param p;
        p.kind = kind;
        p.variable = variable;
        p.node = collector(values);
        d.merge_sweep_analysis_param(params, p);
        EXPECT_EQ(p.node, nullptr) << "the collector is consumed";
    };
    merge(0, "", {"1"});
    merge(2, "vin", {"0", "5"});
    merge(2, "temp", {"25"});
    // Kind 1 brings no variable, so its value is appended to the sweep without an evSweepVar child
    // in front of it.
    merge(1, "", {"0.1"});
    merge(3, "vdd", {"1"});
    merge(3, "ignored", {"2"});

    // params holds raw pointers. These owners free the merged nodes even when an ASSERT leaves the
    // test early, and they must live past the last merge, which is still handed params.
    std::unique_ptr<node> options(params.options), sweep(params.sweep), second(params.second_sweep);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->get_type(), granite::ast::evNetlistContainer);
    EXPECT_EQ(options->get_children().size(), 1u);
    ASSERT_NE(sweep, nullptr);
    EXPECT_TRUE(params.has_variable);
    std::vector<std::string> shape;
    for (node const* c : sweep->get_children()) {
        shape.push_back(node::type_to_string(c->get_type()) + ":" + c->get_value());
    }
    EXPECT_EQ(shape, (std::vector<std::string>{"evSweepVar:vin", "evDoubleValue:0",
                                               "evDoubleValue:5", "evSweepVar:temp",
                                               "evDoubleValue:25", "evDoubleValue:0.1"}))
        << "two variables make two evSweepVar children of one sweep";
    ASSERT_NE(second, nullptr);
    // The three children are the evSweepVar for vdd and the values 1 and 2. The variable name of
    // the later merge is dropped, but its value is kept.
    ASSERT_EQ(second->get_children().size(), 3u)
        << "one evSweepVar only, for the first second-sweep parameter";
    EXPECT_EQ(second->get_children()[0]->get_value(), "vdd");

    driver_base::sweep_analysis_param other;
    other.kind = 7;
    other.node = collector({"9"});
    d.merge_sweep_analysis_param(params, other);
    EXPECT_NE(other.node, nullptr) << "another kind is left untouched";
    // The merge did not take this node, so it still belongs to the test.
    delete other.node;
}

// A location that counts the live objects, so that deleting the node it belongs to shows.
class counted_info : public granite::parser::info {
public:
    counted_info() { ++csLive; }
    // A copy is a live object too. Without this constructor the implicit one would leave the count
    // alone, and destroying the copy would push it below the true number.
    counted_info(counted_info const& other) : granite::parser::info(other) { ++csLive; }
    counted_info& operator=(counted_info const&) = delete;
    ~counted_info() override { --csLive; }
    [[nodiscard]] std::string format_info() const override { return "counted"; }
    [[nodiscard]] info* copy() const override { return new counted_info(*this); }
    static inline int csLive = 0;
};

// The location is owned by the subtree and dies with it, so csLive tells whether the subtree was
// deleted without touching freed memory. It must be 1 after the record's scope ends and 0 after
// the explicit delete. A record that freed its node would give 0 too early and make that delete a
// second one.
TEST(sweep_merging, a_parameter_record_owns_its_text_but_never_its_subtree) {
    counted_info::csLive = 0;
    auto* subtree = new node(granite::ast::evNetlistContainer, "");
    subtree->set_parser_info(new counted_info);
    {
        driver_base::sweep_analysis_param record;
        EXPECT_TRUE(record.variable.empty()) << "constructed with an empty text";
        EXPECT_EQ(record.node, nullptr);
        record.node = subtree;
        record.variable = "vin";
        record.kind = driver_base::sweep_analysis_param::evSweepVariable;
    }
    EXPECT_EQ(counted_info::csLive, 1) << "destroying the record leaves the subtree alive";
    delete subtree;
    EXPECT_EQ(counted_info::csLive, 0);
}

std::unique_ptr<node> pins(int count) {
    auto list = std::make_unique<node>();
    for (int i = 0; i < count; ++i) {
        list->add_pin("n" + std::to_string(i));
    }
    return list;
}

// A pin that was given a function has an evNamedValue as first child, with the net below it, and
// prints as "pwr=n0". A positional pin prints just "n0". Every child of the list must itself have
// a child, which is why the mixed list further down is not passed through here.
std::vector<std::string> pin_names(node const& list) {
    std::vector<std::string> out;
    for (node const* pin : list.get_children()) {
        node const* first = (*pin)[0];
        out.push_back(first->get_type() == granite::ast::evNamedValue
                          ? first->get_value() + "=" + (*first)[0]->get_value()
                          : first->get_value());
    }
    return out;
}

// The pin at index i receives the i-th name from the list of its buffer kind. Fewer pins than
// names is fine: three_state has seven names and five pins use the first five. With more pins than
// names, as for output with six names and eight pins, the surplus is left alone.
TEST(ibis_pins, positions_are_named_by_the_buffer_kind) {
    driver_base d;
    auto three_state = pins(5);
    d.fix_ibis_buffer_pins("three_state", three_state.get());
    EXPECT_EQ(pin_names(*three_state),
              (std::vector<std::string>{"pwr=n0", "gnd=n1", "pkg_pin=n2", "out=n3", "en=n4"}));

    auto output = pins(8);
    d.fix_ibis_buffer_pins("output", output.get());
    EXPECT_EQ(pin_names(*output),
              (std::vector<std::string>{"pwr=n0", "gnd=n1", "pkg_pin=n2", "out=n3", "pwr_c=n4",
                                        "gnd_c=n5", "n6", "n7"}))
        << "pins past the list stay positional";

    auto by_number = pins(5);
    d.fix_ibis_buffer_pins("4", by_number.get());
    EXPECT_EQ(pin_names(*by_number), pin_names(*three_state)) << "a kind by its number";
    // Pins that already carry a name must not be wrapped again, so the function can be applied
    // twice to one list.
    d.fix_ibis_buffer_pins("4", by_number.get());
    EXPECT_EQ(pin_names(*by_number), pin_names(*three_state)) << "a second call changes nothing";

    auto capital = pins(4);
    d.fix_ibis_buffer_pins("Input", capital.get());
    EXPECT_EQ(pin_names(*capital), (std::vector<std::string>{"n0", "n1", "n2", "n3"}))
        << "kinds compare exactly";

    // Positions count all children of the list, not just the pins. The string node has index 1, so
    // c has index 2, beyond the two names of a series buffer.
    auto mixed = std::make_unique<node>();
    mixed->add_pin("a");
    mixed->add_child(granite::ast::evStringValue, "not a pin");
    mixed->add_pin("c");
    d.fix_ibis_buffer_pins("series", mixed.get());
    EXPECT_EQ((*(*mixed)[0])[0]->get_value(), "in");
    EXPECT_EQ((*(*mixed)[2])[0]->get_type(), granite::ast::evStringValue)
        << "the third position has no function in a series buffer: the other node used up the "
           "second";
}

// Name and number must lead to the same list object, which the comparison of addresses checks. An
// unknown kind yields an empty list instead of an error, and this is what leaves the pins of a
// misspelt kind positional.
TEST(ibis_pins, every_kind_has_its_list) {
    using granite::parser::get_ibis_buffer_pins;
    struct row {
        char const* name;
        char const* number;
        std::size_t size;
    };
    row const rows[] = {
        {"input", "1", 4},           {"output", "2", 6},           {"input_output", "3", 8},
        {"three_state", "4", 7},     {"open_drain", "5", 6},       {"io_open_drain", "6", 8},
        {"open_sink", "7", 6},       {"io_open_sink", "8", 8},     {"open_source", "9", 6},
        {"io_open_source", "10", 8}, {"input_ecl", "11", 4},       {"output_ecl", "12", 5},
        {"io_ecl", "13", 7},         {"three_state_ecl", "14", 6}, {"series", "15", 2},
        {"series_switch", "16", 2},  {"terminator", "17", 3},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(get_ibis_buffer_pins(r.name).size(), r.size);
        EXPECT_EQ(&get_ibis_buffer_pins(r.name), &get_ibis_buffer_pins(r.number));
    }
    EXPECT_EQ(get_ibis_buffer_pins("io_ecl")[1], "pkg_pin") << "ECL kinds have no ground pin";
    EXPECT_EQ(get_ibis_buffer_pins("terminator")[2], "pkg_pin");
    EXPECT_TRUE(get_ibis_buffer_pins("18").empty());
}

} // namespace
