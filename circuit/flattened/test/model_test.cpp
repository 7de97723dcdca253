// Model cards: extraction from the card's scope, the stored forms and their text.
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/model.h"
#include "granite/circuit/flattened/model_preprocessor.h"
#include "granite/circuit/flattened/parameter.h"
#include "granite/circuit/flattened/parameter_table.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using granite::circuit::model;
using granite::circuit::model_base;
using granite::circuit::model_base_value;
using granite::circuit::model_full;
using granite::circuit::parameter;
using granite::circuit::parameter_table;
using granite::circuit::parameter_table_easy_init;

// A warning copied into plain strings, so that a test can inspect it after the packet itself is
// gone. The arguments keep the order they have in the payload.
struct message {
    std::string id;
    std::vector<std::string> args;
};

// The model warnings sent while it lives.
class warnings : public osprey::event::tracker {
public:
    warnings() {
        // The handler writes to this object through the captured this, so the connection must not
        // outlive it; passing it to track leaves that to the tracker base.
        track(osprey::event::nsTransmitter.connect("granite/expander/warn", [this](boost::any& a) {
            // The pointer form of any_cast yields null for another content type, so such events
            // are skipped instead of throwing. The any holds a packet pointer, hence the double
            // dereference below.
            if (auto const* const* p = boost::any_cast<osprey::output::packet const*>(&a)) {
                message m{(*p)->get_format_name(), {}};
                for (std::size_t i = 0; i < (*p)->get_payload()->get_arg_count(); ++i) {
                    m.args.push_back((*p)->get_payload()->arg_text(i));
                }
                got.push_back(m);
            }
        }));
    }
    std::vector<message> got;
};

// Parameters: r (real, 1 for n and 2 for p), n (integer 3), s (text "abc"), gg (real 0.5)
// and g, a proxy of gg that a card may give as gg; the alias "res" for r.
void declare(parameter_table& table) {
    // Each name and id pair opens a parameter, and the calls that follow it apply to that
    // parameter. The ids run from 0 to 4 and are the slot numbers used by the tests, so a card
    // using this table is made with five slots. The id of gg is 4 and that of g is 3, although gg
    // is declared first.
    parameter_table_easy_init{&table}("r", 0)
        .def(1.0, 2.0)("n", 1)
        .def(3)("s", 2)
        .def(std::string("abc"))("gg", 4)
        .def(0.5)("g", 3)
        .proxy("gg")
        .alias("res", "r")
        .finish();
}

// The real name joins the texts inside sub(...) and mod(...) with a dot and drops what stands
// before them: x1.sub(amp)mod(nmos) gives amp.nmos. Without a sub part the mod text stands alone,
// and a name with no usable mod text, such as mod(), comes back unchanged.
TEST(model, real_names) {
    struct row {
        std::string name;
        std::string real;
    };
    std::vector<row> const rows = {
        {"x1.sub(amp)mod(nmos)", "amp.nmos"},
        {"mod(nmos)", "nmos"},
        {"inst(x2)sub(a)mod(b)", "a.b"},
        {"sub(a)mod(b)sub(c)mod(d)", "c.d"}, // the last "sub(" decides
        {"nmos", "nmos"},
        {"mod()", "mod()"},
        {"", ""},
    };
    for (row const& r : rows) {
        model_full m(0);
        m.set_name(r.name);
        EXPECT_EQ(m.get_real_name(), r.real) << r.name;
    }
}

TEST(model, extraction_of_given_values_and_defaults) {
    parameter_table table;
    declare(table);
    // The builder's single defaults leave the p-type defaults at 0, 0 and "".
    struct row {
        std::vector<std::pair<std::string, double>> reals;
        std::int32_t polarity;
        double r;
        int n;
        std::string s;
        char const* why;
    };
    // The polarity picks the default column, and a given value overrides either one. In the alias
    // row both r and res write slot 0, and 7.0 remains. Reals given for the integer n are cut
    // toward zero, so 2.9 becomes 2 and -2.9 becomes -2, while 1e30 is clamped to the largest int.
    std::vector<row> const rows = {
        {{}, model::evNoPolarity, 1.0, 3, "abc", "defaults"},
        {{}, model::evNType, 1.0, 3, "abc", "n-type takes the n defaults"},
        {{}, model::evPType, 2.0, 0, "", "p-type takes the p defaults"},
        {{{"r", 5.0}}, model::evPType, 5.0, 0, "", "given"},
        {{{"r", 5.0}, {"res", 7.0}}, model::evNoPolarity, 7.0, 3, "abc", "the alias wins"},
        {{{"n", 2.9}}, model::evNoPolarity, 1.0, 2, "abc", "an integer truncates"},
        {{{"n", -2.9}}, model::evNoPolarity, 1.0, -2, "abc", "toward zero"},
        {{{"n", 1e30}}, model::evNoPolarity, 1.0, 2147483647, "abc", "held within int"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        model_full m(5);
        m.set_parameter_table(&table);
        m.set_polarity(r.polarity);
        for (auto const& [name, value] : r.reals) {
            m.get_scope().set_param(name, value, false);
        }
        // The argument asks for the preprocessor to run, but this card has none, and extraction
        // still succeeds.
        ASSERT_TRUE(m.extract_parameters(true));
        EXPECT_EQ(m.get_double_parameter(0), r.r);
        EXPECT_EQ(m.get_int_parameter(1), r.n);
        EXPECT_EQ(m.get_string_parameter(2), r.s);
        // Slot 0 counts as given only when the row supplies r. Rows that supply just n must leave
        // it unmarked although it holds a default.
        EXPECT_EQ(m.is_user_parameter(0), !r.reals.empty() && r.reals[0].first == "r");
        EXPECT_FALSE(m.is_user_parameter(1) && r.reals.empty());
    }
}

TEST(model, wrong_kinds_send_model_2_and_take_the_default) {
    parameter_table table;
    declare(table);
    warnings w;
    model_full m(5);
    m.set_name("x1.sub(amp)mod(nmos)");
    m.set_parameter_table(&table);
    // Two mismatches, text for the real r and a number for the text s, are mixed with two
    // acceptable values, so the warning count below shows that only the mismatches are reported.
    m.get_scope().set_param("r", std::string("big"), false);
    m.get_scope().set_param("s", 4.0, false);
    m.get_scope().set_param("gg", 9.0, false);
    m.get_scope().set_param("n", granite::expression("1+1"), false);
    // Extraction reads evaluated values, so the expression is resolved first; 1+1 then arrives as
    // the number 2 for the integer n.
    ASSERT_TRUE(m.get_scope().resolve_expressions(0));
    ASSERT_TRUE(m.extract_parameters(false));

    EXPECT_EQ(m.get_double_parameter(0), 1.0) << "the default";
    EXPECT_TRUE(m.is_user_parameter(0)) << "still counts as given";
    EXPECT_EQ(m.get_string_parameter(2), "abc");
    EXPECT_EQ(m.get_int_parameter(1), 2) << "an expression is a number";
    // The card never names g. Slot 3 belongs to g, which as a proxy of gg takes the 9.0 given
    // under that name.
    EXPECT_EQ(m.get_double_parameter(3), 9.0) << "given under its second name";
    EXPECT_TRUE(m.is_user_parameter(3));
    ASSERT_EQ(w.got.size(), 2U);
    for (message const& msg : w.got) {
        EXPECT_EQ(msg.id, "MODEL-2");
        ASSERT_EQ(msg.args.size(), 2U);
        EXPECT_EQ(msg.args[0], "amp.nmos");
    }
    // The order of the two warnings is left open. With exactly two of them, this check and the
    // next together mean one for r and one for s.
    EXPECT_EQ(w.got[0].args[1] == "r" || w.got[1].args[1] == "r", true);
    EXPECT_EQ(w.got[0].args[1] == "s" || w.got[1].args[1] == "s", true);
}

TEST(model, range_warnings) {
    // Lower bound 0 exclusive, upper bound 1 inclusive; a parameter with one bound only.
    parameter_table table;
    parameter ratio("ratio", 0);
    ratio.type = parameter::evReal;
    ratio.default_n = 0.5;
    ratio.default_p = 0.5;
    ratio.min = 0.0;
    ratio.max = 1.0;
    ratio.lower_bracket = '(';
    ratio.upper_bracket = ']';
    table.add_parameter(ratio);
    // Only min is set here. The test later gives this parameter -5.0, which is below min, and
    // expects no warning, because a range is tested only when both bounds exist.
    parameter one_bound("low", 1);
    one_bound.type = parameter::evReal;
    one_bound.default_n = 1.0;
    one_bound.min = 0.0;
    table.add_parameter(one_bound);

    struct row {
        double value;
        bool warned;
        char const* why;
    };
    std::vector<row> const rows = {
        {0.0, true, "at the exclusive bound"},
        {1.0, false, "at the inclusive bound"},
        {0.5, false, "inside"},
        {1.5, true, "above"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A new listener for each row keeps the warnings of earlier rows out of the count.
        warnings w;
        model_full m(2);
        m.set_name("mod(q)");
        m.set_parameter_table(&table);
        m.get_scope().set_param("ratio", r.value, false);
        m.get_scope().set_param("low", -5.0, false);
        ASSERT_TRUE(m.extract_parameters(false));
        // A range warning only reports: 1.5 lies above the upper bound, yet extraction returns
        // true and slot 0 holds 1.5.
        EXPECT_EQ(m.get_double_parameter(0), r.value) << "the value stays stored";
        ASSERT_EQ(w.got.size(), r.warned ? 1U : 0U) << "one bound is never tested";
        if (r.warned) {
            EXPECT_EQ(w.got[0].id, "MODEL-1");
            ASSERT_EQ(w.got[0].args.size(), 3U);
            // The message carries the real name, so mod(q) appears as q, followed by the parameter
            // name and the offending value.
            EXPECT_EQ(w.got[0].args[0], "q");
            EXPECT_EQ(w.got[0].args[1], "ratio");
            // The value travels as text; parsing it back keeps the check independent of how the
            // number is formatted.
            EXPECT_EQ(std::stod(w.got[0].args[2]), r.value);
        }
    }
}

// A preprocessor with a fixed answer. It leaves twice the value of slot 0 in the card's extra
// data, which lets a test tell whether it ran, apart from what it returned. The call is const, so
// its result has to go into the card.
class answer : public granite::circuit::model_preprocessor {
public:
    explicit answer(bool result) : result_(result) {}
    bool operator()(model& card) const override {
        card.get_extra_data() = card.get_double_parameter(0) * 2;
        return result_;
    }

private:
    bool result_;
};

TEST(model, preprocessor_and_failures) {
    parameter_table table;
    declare(table);
    answer const yes(true);
    answer const no(false);

    // A card without a parameter table reports failure through the return value, not by throwing.
    model_full without_table(5);
    EXPECT_FALSE(without_table.extract_parameters(true));

    model_full m(5);
    m.set_parameter_table(&table);
    m.set_preprocessor(&no);
    // The counter goes up on failed extractions too: the run without the preprocessor makes it 1,
    // the one the preprocessor rejects makes it 2, and the accepted one makes it 3.
    EXPECT_EQ(m.get_generation(), 0U);
    EXPECT_TRUE(m.extract_parameters(false)) << "not asked to run it";
    EXPECT_EQ(m.get_generation(), 1U) << "each extraction counts, with or without the preprocessor";
    EXPECT_TRUE(m.get_extra_data().empty());
    EXPECT_FALSE(m.extract_parameters(true)) << "its answer";
    // The rejected run still leaves its data behind: slot 0 holds the default 1.0, so the
    // preprocessor stored 2.0.
    EXPECT_EQ(boost::any_cast<double>(m.get_extra_data()), 2.0);
    m.set_preprocessor(&yes);
    EXPECT_TRUE(m.extract_parameters(true));
    EXPECT_EQ(m.get_generation(), 3U);

    // A positional card fills ids in name order; an entry that does not evaluate stops it.
    parameter_table positional;
    parameter_table_easy_init{&positional}("p0", 0)
        .def(0.0)("p1", 1)
        .def(0.0)("p2", 2)
        .def(std::string())
        .finish();
    positional.set_positional(true);
    model_full card(3);
    card.set_parameter_table(&positional);
    // None of these names is in the table. Being positional, it takes the values in name order, so
    // a, b and c fill slots 0, 1 and 2, and c must be text because p2 is.
    card.get_scope().set_param("a", 1.5, false);
    card.get_scope().set_param("b", 2.5, false);
    card.get_scope().set_param("c", std::string("t"), false);
    ASSERT_TRUE(card.extract_parameters(false));
    EXPECT_EQ(card.get_double_parameter(0), 1.5);
    EXPECT_EQ(card.get_double_parameter(1), 2.5);
    EXPECT_EQ(card.get_string_parameter(2), "t");
    model_full too_many(3);
    too_many.set_parameter_table(&positional);
    // Copying the scope brings over a, b and c, and d makes a fourth value for three slots.
    // Extraction then fails as a whole.
    too_many.get_scope().copy_from(card.get_scope());
    too_many.get_scope().set_param("d", 1.0, false);
    EXPECT_FALSE(too_many.extract_parameters(false)) << "more values than slots";
}

TEST(model, base_cards_keep_overridden_values) {
    parameter_table table;
    declare(table);
    model_base base(5);
    base.set_parameter_table(&table);
    base.get_scope().set_param("r", 5.0, false);
    ASSERT_TRUE(base.extract_parameters(true));
    EXPECT_EQ(base.get_double_parameter(0), 5.0);

    // The marks go on after the first extraction, when slot 0 holds the given 5.0 and slot 3 the
    // default 0.5. The scope then offers 6.0 and 7.0 for them, and both stored values must stay.
    base.set_override(0);
    base.set_mixed(3);
    EXPECT_EQ(base.get_source(0), model_base_value::evOverride);
    base.get_scope().set_param("r", 6.0, false);
    base.get_scope().set_param("g", 7.0, false);
    ASSERT_TRUE(base.extract_parameters(true));
    EXPECT_EQ(base.get_double_parameter(0), 5.0) << "an override mark survives extraction";
    EXPECT_EQ(base.get_double_parameter(3), 0.5) << "so does a mixed one";
    // Writing to a slot marked as override is dropped without an exception, so a caller learns of
    // it only by reading the value back.
    base.set_parameter(0, 8.0);
    EXPECT_EQ(base.get_double_parameter(0), 5.0);
    base.set_base(0);
    base.set_parameter(0, 8.0);
    EXPECT_EQ(base.get_double_parameter(0), 8.0) << "set_base makes it writable again";
    // A slot has no fixed type: the int replaces the stored double, and from then on the integer
    // getter is the one that matches.
    base.set_parameter(0, 3);
    EXPECT_EQ(base.get_int_parameter(0), 3) << "a new value of a new type";
}

TEST(model, getters_fail_by_slot_and_type) {
    model_base base(2);
    base.set_parameter(0, 1.5);
    model_full full(2);
    full.set_parameter(0, 1.5);

    // Calling through the common base class shows that both card forms throw the same exceptions
    // for the same misuse.
    for (model const* card : {static_cast<model const*>(&base), static_cast<model const*>(&full)}) {
        try {
            // Two slots have ids 0 and 1, so 2 is the first outside. Slot 1 below exists but was
            // never set, and that counts as a type error, not a range error.
            static_cast<void>(card->get_double_parameter(2));
            FAIL() << "beyond the slots";
        } catch (std::out_of_range const& e) {
            // rfind with position 0 can match only at the start, so this tests the beginning of
            // the message and ignores the index and size that follow.
            EXPECT_EQ(std::string(e.what()).rfind("vector::_M_range_check", 0), 0U);
        }
        try {
            static_cast<void>(card->get_double_parameter(1));
            FAIL() << "an empty slot";
        } catch (granite::circuit::invalid_parameter_type const& e) {
            EXPECT_STREQ(e.what(),
                         "granite::circuit::invalid_parameter_type: Invalid parameter type");
        }
    }
    EXPECT_THROW(full.set_parameter(2, 1.0), std::out_of_range) << "setters test the slot too";
    EXPECT_THROW(base.set_parameter(5, 1.0), std::out_of_range);
    EXPECT_THROW(base.set_override(5), std::out_of_range);
    EXPECT_THROW(static_cast<void>(base.get_source(2)), std::out_of_range);

    // The base card's integer and text getters say "throw!" first; the real one says nothing.
    struct row {
        std::uint64_t slot;
        int getter; // 0 real, 1 integer, 2 text
        std::string printed;
    };
    // Slot 1 is empty and slot 0 holds a real. The integer and text getters print in both cases,
    // so the output depends on the getter and not on why it failed.
    std::vector<row> const rows = {
        {1, 1, "throw!\n"}, {1, 2, "throw!\n"}, {1, 0, ""}, {0, 1, "throw!\n"}, {0, 2, "throw!\n"},
    };
    for (row const& r : rows) {
        // Each capture has to be read before the next one starts. The exception is therefore
        // caught inside the loop, so that the read below is reached for every row.
        testing::internal::CaptureStdout();
        try {
            if (r.getter == 0) {
                static_cast<void>(base.get_double_parameter(r.slot));
            } else if (r.getter == 1) {
                static_cast<void>(base.get_int_parameter(r.slot));
            } else {
                static_cast<void>(base.get_string_parameter(r.slot));
            }
            // FAIL would return from the test here and leave the capture open; ADD_FAILURE records
            // the failure and goes on.
            ADD_FAILURE() << "no throw";
        } catch (granite::circuit::invalid_parameter_type const&) {
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.printed);
    }
    testing::internal::CaptureStdout();
    EXPECT_THROW(static_cast<void>(full.get_int_parameter(1)),
                 granite::circuit::invalid_parameter_type);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the full card prints nothing";
}

TEST(model, text_forms) {
    granite::scope empty;
    std::ostringstream scope_text;
    // Printing an empty scope supplies that part of the expected text, so the test fixes the
    // card's format and not the scope's.
    scope_text << empty;

    model_full full(3);
    full.set_name("m1");
    full.set_parameter(0, 1.5);
    full.set_parameter(1, 3);
    // Every entry ends in a newline and the comma comes before the next one. Slot 2 was never set
    // and prints as ERROR, where a getter would throw.
    EXPECT_EQ(full.to_string(),
              "model_full(m1 - [0]=1.5\n,[1]=3\n,[2]=ERROR\n)scope(" + scope_text.str() + ")");

    model_base base(2);
    base.set_name("b1");
    base.set_parameter(0, 0.25);
    base.set_parameter(1, 1e-12);
    // The mark comes after the value, since a write to an override slot would be ignored and 1e-12
    // would never be stored.
    base.set_override(1);
    EXPECT_EQ(base.to_string(),
              "model_base(b1 - [0]=0.25 @evBase\n,[1]=1e-12 @evOverride\n)scope(" +
                  scope_text.str() + ")");
    // With no slots the list is empty, but the separator after the name remains.
    model_base none(0);
    none.set_name("z");
    EXPECT_EQ(none.to_string(), "model_base(z - )scope(" + scope_text.str() + ")");

    model_full text(1);
    text.set_parameter(0, std::string("abc"));
    EXPECT_NE(text.to_string().find("[0]=abc\n"), std::string::npos);
}

TEST(model, memory_figures) {
    model_full full(2);
    full.set_parameter(0, 1.0);
    // Each of the two slots costs one boost::any, set or not, and only slot 0 adds the size of its
    // content.
    EXPECT_EQ(full.get_mem_usage(), sizeof(model_full) + 2 * sizeof(boost::any) + sizeof(double));
    model_base base(2);
    base.set_parameter(1, 2);
    // The name counts by its capacity, not its length, so the expectation has to be computed from
    // the card itself. Scope and name vary; the other terms are fixed, so a change to the class
    // layout or to the accounting shows up here.
    std::uint64_t const abstract =
        base.get_scope().get_mem_usage() + base.get_name().capacity() + 296;
    EXPECT_EQ(base.get_mem_usage(), abstract + 368 + 32 + 16 + 20);
}

} // namespace
