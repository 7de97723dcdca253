/*
 * Pins down how parameters are declared through a chained builder, stored in a table and read back
 * by name, alias, proxy or plain list. In a chain, a call with a name and an id starts a
 * parameter, the calls after it fill that pending parameter in, and it moves into the table when
 * the next one starts, when the builder is finished, or when the builder is destroyed. The tests
 * then read the table through its throwing accessors and through the plain list and plain set,
 * which are derived from the same entries. Error cases capture standard error, because a builder
 * destroyed with a parameter it cannot add reports the failure there.
 */
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/parameter.h"
#include "granite/circuit/flattened/parameter_table.h"
#include "granite/circuit/flattened/parameter_table_easy_init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using granite::circuit::parameter;
using granite::circuit::parameter_table;
using granite::circuit::parameter_table_easy_init;
namespace lang = granite::language;

// For a floating type lowest() is the most negative finite value. numeric_limits<double>::min()
// would be the smallest positive normal value and would shut out zero and every negative number.
constexpr double csLowest = std::numeric_limits<double>::lowest();
constexpr double csHighest = std::numeric_limits<double>::max();

// A builder as the registry hands it out. (Written as a statement, a bare
// `parameter_table_easy_init(&t)(...)` would declare a reference named t.)
parameter_table_easy_init declare(parameter_table& t, std::string const& type_name = {}) {
    // A caller that chains on the result works on a temporary, so its destructor runs at the end
    // of that full expression. This is why the declarations below that lack finish() still have a
    // definite moment at which the last parameter is added or reported.
    return parameter_table_easy_init(&t, type_name);
}

TEST(parameter_table, defaults_and_filled_ranges) {
    parameter_table t;
    // The line breaks mislead: `("text", 2)` at the end of a line closes "real" and opens "text",
    // and the `.def` on the next line belongs to "text". The same holds for every chain laid out
    // this way.
    declare(t)("real", 1)
        .def(2.5)("text", 2)
        .def(std::string("abc"))("dialect", 3)
        .def(lang::evIdPspice, 1.0)("both", 4)
        .def(1.5, -1.5)("count", 5)
        .def(7)
        .finish();

    parameter const& real = t.get_parameter("real");
    EXPECT_EQ(real.get_type(), parameter::evReal);
    EXPECT_EQ(real.get_default<double>(), 2.5);
    // A default given without a dialect answers for a named dialect too, so asking for Spectre
    // still yields 2.5.
    EXPECT_EQ(real.get_default_n<double>(lang::evIdSpectre), 2.5);
    // With a single value passed to def(), the p default is zero of the parameter's type, not a
    // copy of the n default. For the text parameter below the counterpart is an empty string.
    EXPECT_EQ(real.get_default_p<double>(), 0.0);
    EXPECT_EQ(real.get_min<double>(), csLowest);
    EXPECT_EQ(real.get_max<double>(), csHighest);
    // Values are held type-erased and read back as exactly the stored type: a double 2.5 is not
    // converted to int, the cast throws instead.
    EXPECT_THROW(static_cast<void>(real.get_default<int>()), boost::bad_any_cast);

    parameter const& text = t.get_parameter("text");
    EXPECT_EQ(text.get_default<std::string>(), "abc");
    EXPECT_EQ(text.get_default_p<std::string>(), "");
    // def() fills in bounds for numbers but not for text, so there is no minimum to read as a
    // double.
    EXPECT_THROW(static_cast<void>(text.get_min<double>()), boost::bad_any_cast);
    EXPECT_TRUE(text.is_in_range(std::string("anything"))); // no bounds

    parameter const& dialect = t.get_parameter("dialect");
    EXPECT_EQ(dialect.get_type(), parameter::evReal);
    EXPECT_EQ(dialect.get_default_n<double>(lang::evIdPspice), 1.0);
    EXPECT_EQ(dialect.get_default_p<double>(lang::evIdPspice), 0.0);
    // This default was given for Pspice alone. Another dialect, or a request that names no
    // dialect, has nothing to fall back on and throws rather than returning zero.
    EXPECT_THROW(static_cast<void>(dialect.get_default_n<double>(lang::evIdSpectre)),
                 boost::bad_any_cast);
    EXPECT_THROW(static_cast<void>(dialect.get_default<double>()), boost::bad_any_cast);

    EXPECT_EQ(t.get_parameter("both").get_default_p<double>(), -1.5);
    EXPECT_EQ(t.get_parameter("count").get_min<int>(), std::numeric_limits<int>::min());
    EXPECT_EQ(t.get_parameter("count").get_max<int>(), std::numeric_limits<int>::max());

    // The three reals are "real", "dialect" and "both". A default tied to one dialect still fixes
    // the type, so "dialect" counts.
    EXPECT_EQ(t.get_num_real(), 3U);
    EXPECT_EQ(t.get_num_integer(), 1U);
    EXPECT_EQ(t.get_num_text(), 1U);
}

TEST(parameter_table, range_brackets) {
    parameter_table t;
    // range_lower() sets just the lower side, and the upper side keeps the limit filled in by
    // def(). The bracket character picks whether the bound itself is accepted: '[' takes it, '('
    // refuses it.
    declare(t)("closed", 1)
        .def(1.0)
        .range_lower('[', 0.0)("open", 2)
        .def(1.0)
        .range_lower('(', 0.0)("both", 3)
        .def(0.5)
        .range(0.0, 1.0)("int_open", 4)
        .def(1)
        .range_lower('(', 0)
        .finish();
    struct row {
        char const* name;
        double value;
        bool in;
        char const* why;
    };
    // The values sit as close to the bounds as a double allows or nearly so, which means a
    // comparison with any tolerance would fail here. With a lower bound of 0.0, for example,
    // -1e-300 must be refused under '[' and 1e-300 accepted under '('.
    std::vector<row> const rows = {
        {"closed", 0.0, true, "an inclusive bound takes itself"},
        {"closed", -1e-300, false, "just below an inclusive bound"},
        {"closed", csHighest, true, "the filled upper bound is inclusive"},
        {"open", 0.0, false, "an exclusive bound refuses itself"},
        {"open", 1e-300, true, "just above an exclusive bound"},
        {"both", 0.0, true, "range() is inclusive below"},
        {"both", 1.0, true, "range() is inclusive above"},
        {"both", 1.0000000000000002, false, "one ulp above the upper bound"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(t.get_parameter(r.name).is_in_range(r.value), r.in);
    }
    parameter const& int_open = t.get_parameter("int_open");
    // For integers an open lower bound of 0 makes 1 the smallest accepted value. The bound is kept
    // as 0 with its bracket, and the test is on the comparison.
    EXPECT_FALSE(int_open.is_in_range(0));
    EXPECT_TRUE(int_open.is_in_range(1));
    EXPECT_TRUE(int_open.is_in_range(std::numeric_limits<int>::max()));
    // Bounds are read as exactly their type.
    EXPECT_THROW(static_cast<void>(int_open.is_in_range(1.0)), boost::bad_any_cast);

    // A parameter whose bounds were never set takes every value.
    parameter bare("bare", 9);
    EXPECT_TRUE(bare.is_in_range(-1e308));
}

TEST(parameter_table, a_range_before_def_stays_one_after_replaces) {
    // Both orders must end at the range from 1.0 to the highest double. For "before", def() finds
    // a lower bound of 1.0 and fills in the upper one alone. For "after", def() first fills both
    // sides and range_lower() then overwrites the lowest double with 1.0.
    parameter_table t;
    declare(t)("before", 1)
        .range_lower('[', 1.0)
        .def(5.0)("after", 2)
        .def(5.0)
        .range_lower('[', 1.0)
        .finish();
    for (char const* name : {"before", "after"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(t.get_parameter(name).get_min<double>(), 1.0);
        EXPECT_EQ(t.get_parameter(name).get_max<double>(), csHighest);
    }
}

TEST(parameter_table, declaration_errors) {
    struct row {
        // This member shares its name with the helper at namespace scope. The lambdas in the rows
        // are written outside the struct, so their `declare(t)` still finds the helper.
        std::function<void(parameter_table&)> declare;
        // The complete what() text is compared, including the qualified exception name in front,
        // so rewording a message or renaming an exception type breaks these rows.
        std::string text;
        std::vector<std::string> stored_after; // parameters the table holds afterwards
        char const* why;
    };
    std::string const p = "granite::circuit::";
    std::vector<row> const rows = {
        {[](parameter_table& t) { declare(t)("a", 1)("b", 2); },
         p + "invalid_parameter: Invalid parameter requested: a",
         {},
         "a parameter without a default is refused when the next one starts"},
        {[](parameter_table& t) { declare(t)("x", 1).def(1).def(2.0); },
         p + "invalid_parameter_default_type: Invalid parameter default requested: x",
         {"x"},
         "an int default and then a real one (the int one stays and is added)"},
        {[](parameter_table& t) { declare(t)("x", 1).def(1.0)("x", 2).def(2.0).finish(); },
         p + "duplicate_parameter: Duplicate parameter found: x",
         {"x"},
         "a name declared twice"},
        {[](parameter_table& t) { declare(t).alias("x", "y"); },
         p + "invalid_parameter: Invalid parameter requested: y",
         {},
         "an alias of nothing"},
        {[](parameter_table& t) {
             // "y" is stored when "z" starts, and the first alias is accepted. The second use of
             // "x" throws, yet both parameters remain in the table: a failing alias does not undo
             // declarations.
             declare(t)("y", 1).def(1.0)("z", 2).def(1.0).alias("x", "y").alias("x", "z");
         },
         p + "duplicate_parameter: Duplicate parameter found: x",
         {"y", "z"},
         "one alias for two parameters"},
        {[](parameter_table& t) { declare(t)("p", 1).proxy("nothing"); },
         p + "invalid_parameter: Invalid parameter requested: nothing",
         {},
         "a proxy of nothing"},
        {[](parameter_table& t) { declare(t).def(1.0); },
         p + "invalid_parameter: Invalid parameter requested",
         {},
         "a default with no parameter started"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // Each row gets its own table, so the counts checked below come from that row's
        // declaration alone.
        parameter_table t;
        // Builders left with a bad pending parameter report it while they unwind.
        testing::internal::CaptureStderr();
        try {
            r.declare(t);
            // Reached only if the declaration did not throw. ADD_FAILURE records the failure
            // without throwing, so the capture below is still closed.
            ADD_FAILURE() << "no exception";
        } catch (std::exception const& e) {
            EXPECT_EQ(e.what(), r.text);
        }
        // Fetching the text also ends the capture. GoogleTest allows one stderr capture at a time,
        // so leaving this out would abort the next row. It stands after the try block because the
        // temporary builder writes its report during unwinding.
        static_cast<void>(testing::internal::GetCapturedStderr());
        EXPECT_EQ(t.get_parameters().size(), r.stored_after.size());
        for (std::string const& name : r.stored_after) {
            EXPECT_TRUE(t.has_parameter(name)) << name;
        }
        // The type counters must move together with the stored parameters: a refused one may not
        // leave a count behind, and the "x" kept with its int default is counted once.
        EXPECT_EQ(t.get_num_real() + t.get_num_integer() + t.get_num_text(), r.stored_after.size());
    }
}

TEST(parameter_table, aliases) {
    parameter_table t;
    declare(t)("tc1", 1)
        .def(0.0)("tc", 2)
        .def(1.0)
        .alias("t1", "tc1")
        .alias("tc", "tc1") // same text as a parameter: accepted, and shadowed
        .finish();
    EXPECT_TRUE(t.has_parameter("tc1"));
    EXPECT_TRUE(t.has_parameter("t1"));
    EXPECT_FALSE(t.has_parameter("t2"));
    // Addresses are compared, not values: an alias leads to the very same object, so a change made
    // under one name is visible under the other.
    EXPECT_EQ(&t.get_parameter("t1"), &t.get_parameter("tc1"));
    // The id tells the two candidates apart: 2 is the stored "tc", while following the alias would
    // have given "tc1" with id 1.
    EXPECT_EQ(t.get_parameter("tc").id, 2U);
    EXPECT_THROW(static_cast<void>(t.get_parameter("t2")), granite::circuit::invalid_parameter);
    // The one-look-up form agrees with the pair, the stored name shadowing its alias.
    for (char const* name : {"tc1", "t1", "tc", "t2"}) {
        // get_parameter() throws for an unknown name, so it is evaluated only once has_parameter()
        // has said yes. For "t2" the expected result is a null pointer.
        EXPECT_EQ(t.find_parameter(name), t.has_parameter(name) ? &t.get_parameter(name) : nullptr)
            << name;
    }
}

TEST(parameter_table, proxies_read_their_target) {
    for (bool const target_real : {true, false}) {
        SCOPED_TRACE(target_real ? "real target" : "text target");
        parameter_table t;
        // A named builder is needed because the declaration is split across an if, and the pending
        // "p1" has to survive from one statement to the next.
        parameter_table_easy_init b(&t);
        b("p1", 1);
        if (target_real) {
            b.def(3.0).range(1.0, 5.0);
        } else {
            b.def(std::string("s"));
        }
        // Starting "p2" stores "p1", which lets proxy() find it. The 0.0 given to def() is
        // deliberately at odds with the target: it must not show through, neither as value nor as
        // type.
        b("p2", 2).proxy("p1").def(0.0).finish();

        parameter const& p2 = t.get_parameter("p2");
        EXPECT_EQ(p2.parent, &t.get_parameter("p1"));
        if (target_real) {
            EXPECT_EQ(p2.get_default<double>(), 3.0);
            EXPECT_EQ(p2.get_min<double>(), 1.0);
            // The proxy is checked against its target's range of 1.0 to 5.0, so even the 0.0 from
            // its own def() is refused.
            EXPECT_FALSE(p2.is_in_range(0.0));
            EXPECT_EQ(t.get_num_real(), 2U);
        } else {
            EXPECT_EQ(p2.get_default<std::string>(), "s");
            // A proxy is counted under its target's type. With a text target, "p2" adds to the
            // text count although its own def() was given a double.
            EXPECT_EQ(t.get_num_real(), 0U);
            EXPECT_EQ(t.get_num_text(), 2U);
        }
    }
}

TEST(parameter_table, a_builder_never_terminates_and_reports_what_it_could_not_add) {
    parameter_table t;
    declare(t)("dup", 1).def(1.0).finish();

    // Left unfinished and destroyed while another exception unwinds: the failure is reported
    // on standard error, with the type and parameter, and the first exception arrives intact.
    testing::internal::CaptureStderr();
    try {
        // The builder lives inside the try block, so it is destroyed before the handler runs. An
        // exception escaping its destructor during that unwinding would end the program through
        // std::terminate.
        parameter_table_easy_init b(&t, "testdev");
        // Neither call throws: a name clash is found only when the pending parameter is handed to
        // the table, which here happens in the destructor.
        b("dup", 2).def(2.0);
        throw std::runtime_error("plug-in failure");
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "plug-in failure");
    }
    std::string const report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("testdev"), std::string::npos) << report;
    EXPECT_NE(report.find("\"dup\""), std::string::npos) << report;
    EXPECT_NE(report.find("Duplicate parameter found: dup"), std::string::npos) << report;
    // The first declaration keeps its place: id 1 remains and the refused id 2 leaves no trace.
    EXPECT_EQ(t.get_parameter("dup").id, 1U);

    // finish() throws the failure itself, and the destructor does not report it again.
    testing::internal::CaptureStderr();
    // After finish() has thrown, the temporary builder must hold nothing pending, or its
    // destructor would print the same failure a second time. A failing finish_parameter() differs:
    // the parameter stays pending, as the next test shows.
    EXPECT_THROW(declare(t, "testdev")("dup", 3).def(3.0).finish(),
                 granite::circuit::duplicate_parameter);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A good unfinished builder adds its last parameter silently.
    testing::internal::CaptureStderr();
    { declare(t)("last", 4).def(4); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(t.get_parameter("last").get_default<int>(), 4);
}

// The table takes the builder's parameter over only when it stores it: a refused parameter
// (a name already stored, no type) leaves the table as it was and stays pending, so the
// builder's end still reports it by name.
TEST(parameter_table, a_refused_parameter_leaves_the_table_and_stays_pending) {
    struct row {
        char const* name;
        bool typed;
        char const* why;
    };
    for (row const& r :
         {row{"dup", true, "a name already stored"}, row{"untyped", false, "no default"}}) {
        SCOPED_TRACE(r.why);
        parameter_table t;
        declare(t)("dup", 1).def(1.0).unit("ohm").description("first").finish();
        testing::internal::CaptureStderr();
        {
            parameter_table_easy_init b(&t, "dev");
            // Unit and description are given values different from the stored "dup", so that a
            // partial overwrite or a moved-out string would show in the checks below.
            b(r.name, 7).unit("volt").description("second declaration");
            if (r.typed) {
                b.def(2.0, -2.0).range(-5.0, 5.0);
            }
            // After this throw the builder still owns the parameter. The checks that follow run
            // while it is alive, so they see the table before the destructor makes its own
            // attempt.
            EXPECT_ANY_THROW(b.finish_parameter());
            EXPECT_EQ(t.get_parameters().size(), 1U);
            EXPECT_EQ(t.get_parameter("dup").id, 1U);
            EXPECT_EQ(t.get_parameter("dup").unit, "ohm");
            EXPECT_EQ(t.get_parameter("dup").description, "first");
            EXPECT_EQ(t.get_parameter("dup").get_default<double>(), 1.0);
            EXPECT_EQ(t.get_num_real(), 1U);
        }
        // Read after the inner scope has closed, since the report is written by the builder's
        // destructor there.
        std::string const report = testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find(std::string("parameter \"") + r.name + "\""), std::string::npos)
            << report;
        EXPECT_FALSE(t.has_parameter("untyped"));
    }
}

TEST(parameter_table, a_moved_builder_finishes_once) {
    parameter_table t;
    auto make = [&t] { return parameter_table_easy_init(&t, "dev"); };
    parameter_table_easy_init b = make();
    b("m", 1).def(1.0).unit("ohm").description("resistance");
    // The pending parameter travels with the move, unit and description included. The source is
    // still in scope and will be destroyed later, so it must no longer hold "m", or it would try
    // to add the name again.
    parameter_table_easy_init moved(std::move(b));
    moved.finish();
    EXPECT_EQ(t.get_parameter("m").unit, "ohm");
    EXPECT_EQ(t.get_parameter("m").description, "resistance");
    EXPECT_EQ(t.get_num_real(), 1U);
}

// The plain list is what device set-up walks for every instance: it must follow the map's
// order, read each root's values, leave unreadable values to the throwing accessors, and never
// outlive a change of the table.
TEST(parameter_table, plain_list_follows_the_table) {
    parameter_table t;
    declare(t)("r", 1)
        .def(2.5)
        .range_lower('(', 1.0)("n", 2)
        .def(3)
        .range(0, 10)("s", 3)
        .def(std::string("abc"))("dialect", 4)
        .def(lang::evIdPspice, 1.0)("q", 5)
        .proxy("r")
        .def(0.0)
        .finish();
    // Brackets and bounds are stored separately, so the upper side can be opened without touching
    // the value: "n" now accepts 0 up to, but not including, 10.
    t.get_parameter("n").upper_bracket = ')';
    t.get_parameter("s").min = std::string("a");
    t.get_parameter("s").max = std::string("m");

    parameter_table::plain_list const& list = t.get_plain_parameters();
    // ASSERT rather than EXPECT, because the loop below advances a map iterator once per list
    // entry and would run past the end if the list were longer.
    ASSERT_EQ(list.size(), t.get_parameters().size());
    auto walked = t.get_parameters().begin();
    for (auto const& e : list) {
        EXPECT_EQ(e.p, &walked->second) << "the order of get_parameters()";
        ++walked;
    }
    // Asked afresh each time: a change of the table drops the list it held.
    auto const entry = [&t](std::string const& name) {
        // The entry is returned by value. A reference into the list would be left hanging once a
        // later change of the table drops that list.
        for (auto const& e : t.get_plain_parameters()) {
            if (e.p->name == name) {
                return e;
            }
        }
        ADD_FAILURE() << "no entry " << name;
        return parameter_table::plain_parameter{};
    };
    struct row {
        char const* name;
        std::int32_t type;
        bool has_default, has_bounds, bounds_readable, lower_inclusive, upper_inclusive;
        double default_real, lower_real, upper_real;
        std::int32_t default_integer, lower_integer, upper_integer;
        char const* why;
    };
    // In the table, has_bounds and has_default are independent. "dialect" has the bounds def()
    // filled in but no general default, while "s" has a default and stored bounds that do not
    // count as plain ones.
    row const rows[] = {
        {"r", parameter::evReal, true, true, true, false, true, 2.5, 1.0, csHighest, 0, 0, 0,
         "an open lower bound"},
        {"q", parameter::evReal, true, true, true, false, true, 2.5, 1.0, csHighest, 0, 0, 0,
         "a proxy reads its root"},
        {"n", parameter::evInteger, true, true, true, true, false, 0.0, 0.0, 0.0, 3, 0, 10,
         "an integer, open above"},
        {"s", parameter::evText, true, false, true, true, true, 0.0, 0.0, 0.0, 0, 0, 0,
         "text bounds stay with the accessors"},
        {"dialect", parameter::evReal, false, true, true, true, true, 0.0, csLowest, csHighest, 0,
         0, 0, "no general default: the accessor throws as before"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        parameter_table::plain_parameter const e = entry(r.name);
        EXPECT_EQ(e.type, r.type);
        EXPECT_EQ(e.has_default, r.has_default);
        EXPECT_EQ(e.has_bounds, r.has_bounds);
        EXPECT_EQ(e.bounds_readable, r.bounds_readable);
        EXPECT_EQ(e.lower_inclusive, r.lower_inclusive);
        EXPECT_EQ(e.upper_inclusive, r.upper_inclusive);
        // Only the fields matching the entry's type are compared. The zeros in a row's other
        // columns are padding and check nothing.
        if (r.type == parameter::evReal) {
            EXPECT_EQ(e.default_real, r.default_real);
            EXPECT_EQ(e.lower_real, r.lower_real);
            EXPECT_EQ(e.upper_real, r.upper_real);
        } else if (r.type == parameter::evInteger) {
            EXPECT_EQ(e.default_integer, r.default_integer);
            EXPECT_EQ(e.lower_integer, r.lower_integer);
            EXPECT_EQ(e.upper_integer, r.upper_integer);
        }
    }
    ASSERT_NE(entry("s").default_text, nullptr);
    EXPECT_EQ(*entry("s").default_text, "abc");

    // A bound of another type than its parameter is no plain bound: the readers take the
    // accessor, which throws.
    t.get_parameter("r").min = 1;
    // The int 1 is not widened to a double, so the entry loses its plain bounds while
    // bounds_readable stays true. The reference `list` taken earlier is not used from here on,
    // since this write has outdated it.
    EXPECT_FALSE(entry("r").has_bounds) << "the list was made again after the change";
    EXPECT_TRUE(entry("r").bounds_readable);
    EXPECT_THROW(static_cast<void>(t.get_parameter("r").get_min<double>()), boost::bad_any_cast);

    // Changed through the non-constant accessor, then added to: each time a new list.
    t.get_parameter("r").min = 0.5;
    EXPECT_EQ(entry("r").lower_real, 0.5);
    EXPECT_EQ(entry("q").lower_real, 0.5) << "and the proxy with it";
    declare(t)("late", 6).def(4.0).finish();
    // Six are the five declared at the start, proxy "q" included, plus "late".
    EXPECT_EQ(t.get_plain_parameters().size(), 6U);
    EXPECT_EQ(entry("late").default_real, 4.0);
}

// What set-up asks of the plain set for every instance: where a given name stands, whether an
// entry left at its default must still be tested, and whether ids name distinct slots.
TEST(parameter_table, plain_set_knows_names_defaults_in_range_and_shared_slots) {
    parameter_table t;
    declare(t)("r", 1)
        .def(2.5)
        .range_lower('(', 1.0)("low", 2)
        .def(0.5)
        .range_lower('[', 1.0)("edge", 3)
        .def(1.0)
        .range_lower('(', 1.0)("n", 1)
        .def(3)
        .range(0, 10)("free", 4)
        .def(7.0)("s", 5)
        .def(std::string("abc"))
        .alias("res", "r")
        .finish();
    // Finds the place by walking the list, independently of the set's own look-up, so the two can
    // be checked against each other. Places shift as names are added, so it is asked again after
    // each change.
    auto const place_of = [&t](std::string const& name) {
        auto const& list = t.get_plain_parameters();
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (list[k].p->name == name) {
                return k;
            }
        }
        return parameter_table::plain_name::csNoPlace;
    };
    struct row {
        char const* name;
        bool known, stored, alias, tested_as_default;
        char const* why;
    };
    row const rows[] = {
        {"r", true, true, false, false, "a default inside an open bound"},
        {"low", true, true, false, true, "a default below its bound"},
        {"edge", true, true, false, true, "a default on an open bound"},
        {"n", true, true, false, false, "an integer inside its bounds"},
        {"free", true, true, false, false, "no bounds"},
        {"s", true, true, false, true, "text is always tested"},
        {"res", true, false, true, false, "an alias only"},
        {"none", false, false, false, false, "an unknown name"},
    };
    parameter_table::plain_set const& set = t.get_plain_set();
    EXPECT_EQ(&set.list, &t.get_plain_parameters());
    // "r" and "n" both have id 1, but one is real and the other integer. Ids must be unique within
    // a type, not across types.
    EXPECT_TRUE(set.ids_distinct) << "a real and an integer may share an id";
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        parameter_table::plain_name const* found = set.find(r.name);
        // ASSERT stops the test before a null result could be dereferenced below. The unknown name
        // leaves the loop body right after it.
        ASSERT_EQ(found != nullptr, r.known);
        if (!r.known) {
            continue;
        }
        EXPECT_EQ(found->place,
                  r.stored ? place_of(r.name) : parameter_table::plain_name::csNoPlace);
        EXPECT_EQ(found->alias != nullptr, r.alias);
        if (r.alias) {
            EXPECT_EQ(found->alias->second, "r");
        }
        if (r.stored) {
            bool const tested =
                std::find(set.tested_as_default.begin(), set.tested_as_default.end(),
                          found->place) != set.tested_as_default.end();
            EXPECT_EQ(tested, r.tested_as_default);
            // The flag on the entry and the index list must say the same thing. For text the flag
            // is false even with no bounds set, meaning "not known to be in range" and not "out of
            // range".
            EXPECT_EQ(set.list[found->place].default_in_range, !r.tested_as_default);
        }
    }
    EXPECT_TRUE(std::is_sorted(set.tested_as_default.begin(), set.tested_as_default.end()));
    // The defaults by id for the slot writes, the text one left to the setter.
    using real_default = std::pair<std::uint64_t, double>;
    // Copied and sorted by id, so the check does not depend on the order in which the set lists
    // its pairs.
    std::vector<real_default> reals = set.real_defaults;
    std::sort(reals.begin(), reals.end());
    EXPECT_EQ(reals, (std::vector<real_default>{{1, 2.5}, {2, 0.5}, {3, 1.0}, {4, 7.0}}));
    EXPECT_EQ(set.integer_defaults, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{1, 3}}));
    // The end is one past the highest id among the defaults read out: the reals reach id 4, giving
    // 5, and the single integer has id 1, giving 2. The text parameter's id 5 has no part in
    // either.
    EXPECT_EQ(set.real_id_end, 5U);
    EXPECT_EQ(set.integer_id_end, 2U);
    EXPECT_EQ(set.other_defaults, std::vector<std::size_t>{place_of("s")});
    // A text default does not clear this flag, although it is left to other_defaults. A missing
    // general default does, as "dialect" shows further down.
    EXPECT_TRUE(set.defaults_read_out);

    // A name both stored and an alias is both; an alias added later and a second real on a
    // used id are seen at once.
    t.add_alias("low", "free");
    // The set is fetched anew in each check from here on, because add_alias() and the declarations
    // below change the table and outdate the reference taken earlier.
    ASSERT_NE(t.get_plain_set().find("low"), nullptr);
    EXPECT_EQ(t.get_plain_set().find("low")->place, place_of("low"));
    ASSERT_NE(t.get_plain_set().find("low")->alias, nullptr);
    EXPECT_EQ(t.get_plain_set().find("low")->alias->second, "free");
    declare(t)("again", 4).def(1.0).finish();
    // Both are reals with id 4, unlike the real and integer pair sharing id 1 above.
    EXPECT_FALSE(t.get_plain_set().ids_distinct) << "\"again\" and \"free\" hold one slot";
    // A default only a dialect gives is not read out: the setter's path takes it.
    declare(t)("dialect", 9).def(lang::evIdPspice, 1.0).finish();
    EXPECT_FALSE(t.get_plain_set().defaults_read_out);
    std::vector<std::size_t> const& others = t.get_plain_set().other_defaults;
    EXPECT_NE(std::find(others.begin(), others.end(), place_of("dialect")), others.end());
    EXPECT_EQ(t.get_plain_set().real_id_end, 5U) << "no read-out default at id 9";
}

TEST(parameter_table, memory_report) {
    parameter_table t;
    EXPECT_EQ(t.get_mem_usage(), sizeof(parameter_table));
    declare(t)("p", 1).def(1.0).alias("q", "p").finish();
    // Only growth is checked, since the exact number of bytes depends on the standard library's
    // containers and strings.
    EXPECT_GT(t.get_mem_usage(), sizeof(parameter_table));
}

} // namespace
