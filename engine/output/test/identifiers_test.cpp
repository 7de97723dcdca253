// Output and result identifiers, sweep points and the exit exception: their orderings, texts,
// copies and memory counts.
#include "voltaic/output/exceptions.h"
#include "voltaic/output/exit_exception.h"
#include "voltaic/output/output_id.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/output/types.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <utility>
#include <vector>

using voltaic::output::output_id;
using voltaic::output::result_id;
using voltaic::output::sweep_point;

TEST(output_id, the_default_identifier_has_serial_0_and_kind_minus_1) {
    // The kind has no place in the text: "0::" is the serial followed by an empty name and an
    // empty title.
    output_id const id;
    EXPECT_EQ(id.serial, 0u);
    EXPECT_EQ(id.kind, -1);
    EXPECT_TRUE(id.name.empty());
    EXPECT_TRUE(id.title.empty());
    EXPECT_EQ(id.to_string(), "0::");
}

TEST(output_id, to_string_is_serial_name_and_title_between_colons) {
    // The rows include the largest 64-bit serial, which must print unsigned, and a title that
    // itself holds a colon. Colons are not escaped, so only the first two are separators for
    // certain when the name has none.
    struct row {
        output_id id;
        char const* text;
    } const rows[] = {
        {{0, "op", "", voltaic::anal_id::evOp}, "0:op:"},
        {{12, "transient", "tr1", voltaic::anal_id::evTran}, "12:transient:tr1"},
        {{18446744073709551615ull, "ac", "a:b", voltaic::anal_id::evAc},
         "18446744073709551615:ac:a:b"},
        {{3, "setup_phase", "", voltaic::anal_id::evNone}, "3:setup_phase:"},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(r.id.to_string(), r.text);
        // The stream operator has to give the same text as to_string().
        std::ostringstream os;
        os << r.id;
        EXPECT_EQ(os.str(), r.text);
    }
}

TEST(output_id, map_keys_compare_the_serial_alone) {
    std::map<output_id, int> m;
    m[output_id(1, "dc", "x", voltaic::anal_id::evDc)] = 1;
    m[output_id(1, "ac", "y", voltaic::anal_id::evAc)] = 2; // the same key
    m[output_id(0, "tran", "", voltaic::anal_id::evTran)] = 3;
    // Three assignments make two entries. The second finds the key with serial 1 already there, so
    // it replaces the value 1 by 2 and leaves the stored key untouched.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m.begin()->second, 3);
    EXPECT_EQ(m.rbegin()->second, 2);
    EXPECT_EQ(m.rbegin()->first.name, "dc"); // the key keeps its first texts
    // Unsigned: the largest serial sorts last.
    EXPECT_TRUE(output_id(5, "", "", -1) < output_id(~0ull, "", "", -1));
    // Equality looks at more than the serial, unlike the ordering. These two identifiers would be
    // one key in a map and still compare unequal, so == must not be used to predict whether a map
    // holds an entry.
    EXPECT_FALSE(output_id(1, "dc", "", 1) == output_id(1, "ac", "", 0));
}

TEST(result_id, orders_by_serial_then_by_sub_number) {
    std::map<result_id, int> m;
    m[{2, 1}] = 0;
    m[{1, 3}] = 1;
    m[{1, 1}] = 2;
    // The largest sub-number still sorts before {2, 1}, because the sub-number counts only between
    // equal serials.
    m[{1, ~0ull}] = 3;
    m[{1, 1}] = 4; // replaces
    std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;
    // Walking the map gives its keys in sorted order, so the collected list is the ordering under
    // test. Five assignments leave four keys.
    for (auto const& [k, v] : m)
        keys.emplace_back(k.serial, k.sub);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> const want{
        {1, 1}, {1, 3}, {1, ~0ull}, {2, 1}};
    EXPECT_EQ(keys, want);
    // The inner parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(m[(result_id{1, 1})], 4);
    std::ostringstream os;
    os << result_id(7, 2);
    EXPECT_EQ(os.str(), "(7.2)");
}

TEST(sweep_point, a_point_of_count_n_holds_n_empty_values_and_is_no_time_point) {
    output_id const id(4, "dc", "sweep", voltaic::anal_id::evDc);
    // A count of zero is valid and gives a point with no values.
    sweep_point const none(id, 0);
    EXPECT_TRUE(none.values.empty());
    EXPECT_FALSE(none.is_time_point);
    sweep_point const three(id, 3);
    ASSERT_EQ(three.values.size(), 3u);
    for (auto const& v : three.values) {
        EXPECT_TRUE(v.name.empty());
        EXPECT_TRUE(v.unit.empty());
        EXPECT_TRUE(v.text.empty());
        // The number has to be set to zero and not left indeterminate, since a new point can be
        // read before it is filled.
        EXPECT_EQ(v.value, 0.0);
    }
    EXPECT_EQ(three.id, id);
    EXPECT_FALSE(three.is_time_point);
}

TEST(sweep_point, a_copy_is_independent_of_its_original) {
    sweep_point p(output_id(1, "transient", "", voltaic::anal_id::evTran), 1);
    p.values[0] = {"time", "seconds", "", 1e-9};
    p.is_time_point = true;
    // Copied after the value and the flag are set, so the checks below cover both, not just the
    // identifier given at construction.
    sweep_point c(p);
    EXPECT_EQ(c.values[0].name, "time");
    EXPECT_EQ(c.values[0].value, 1e-9);
    EXPECT_TRUE(c.is_time_point);
    EXPECT_EQ(c.id, p.id);
    // Changes a number, a text in the values and a text in the identifier, so sharing of any of
    // the three would show in p.
    c.values[0].value = 2e-9;
    c.values[0].name = "x";
    c.id.title = "changed";
    EXPECT_EQ(p.values[0].value, 1e-9);
    EXPECT_EQ(p.values[0].name, "time");
    EXPECT_TRUE(p.id.title.empty());
}

// A refilled point equals its source in every field, whatever it held before: the same texts,
// other texts of the same or another length, fewer or more values.
TEST(sweep_point, a_refilled_point_equals_its_source) {
    // Starts with no values and moves the list in, so the number of values follows from the list
    // and not from the constructor's count.
    auto point = [](output_id const& id, std::vector<voltaic::output::sweep_value> values,
                    bool time) {
        sweep_point p(id, 0);
        p.values = std::move(values);
        p.is_time_point = time;
        return p;
    };
    output_id const tran(1, "transient", "", voltaic::anal_id::evTran);
    output_id const dc(4, "dc", "sweep of v1", voltaic::anal_id::evDc);
    sweep_point const source = point(tran, {{"time", "seconds", "", 2e-9}}, true);
    struct row {
        char const* why;
        sweep_point before;
    };
    // Each row leaves something a careless refill could keep. "xyzabcdef" is as long as
    // "transient", and "tame" as "time", so comparing lengths alone would miss the change. The
    // third row has a second value to drop and a text "a" to clear, and the last has no value to
    // reuse.
    row const rows[] = {
        {"the last point of the same stream", point(tran, {{"time", "seconds", "", 1e-9}}, true)},
        {"texts of the same length",
         point(output_id(1, "xyzabcdef", "", 3), {{"tame", "secondz", "", 1e-9}}, true)},
        {"another stream with more values",
         point(dc, {{"v1", "XXX unused tbrm", "a", 1.0}, {"temp", "", "", 27.0}}, false)},
        {"an empty point", sweep_point()},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        sweep_point p = r.before;
        p.refill(source);
        // Asserted, not just expected, because the lines below index the first value.
        ASSERT_EQ(p.values.size(), 1u);
        EXPECT_EQ(p.values[0].name, "time");
        EXPECT_EQ(p.values[0].unit, "seconds");
        EXPECT_EQ(p.values[0].text, "");
        EXPECT_EQ(p.values[0].value, 2e-9);
        EXPECT_EQ(p.id, tran);
        EXPECT_TRUE(p.is_time_point);
    }
    // The opposite direction to the rows: the text goes from empty to "a" and the time flag from
    // true to false, so neither may be merely added to what was there.
    sweep_point back = source;
    back.refill(point(dc, {{"v1", "XXX unused tbrm", "a", 1.0}}, false));
    EXPECT_EQ(back.id, dc);
    EXPECT_EQ(back.values[0].text, "a");
    EXPECT_FALSE(back.is_time_point);
}

TEST(sweep_point, memory_counts_the_object_the_values_and_the_texts) {
    output_id const id(1, "op", "", voltaic::anal_id::evOp);
    sweep_point const empty(id, 0);
    // The reference for the differences below, taken with the short name "op" and no title.
    auto const base = empty.get_mem_usage();
    // No values: the object and the identifier's two texts with their overhead.
    EXPECT_GE(base, sizeof(sweep_point) + id.name.capacity() + id.title.capacity());
    // The upper limit is loose, but it catches a count that takes in far more than the object and
    // two short texts.
    EXPECT_LT(base, sizeof(sweep_point) + 256);
    sweep_point two(id, 2);
    auto const with_two = two.get_mem_usage();
    // A lower limit only, so the count may also include overhead or spare capacity of the vector.
    EXPECT_GE(with_two - base, 2 * sizeof(voltaic::output::sweep_value));
    // A long text adds its reserved length beyond the short-text buffer.
    auto const short_capacity = std::string().capacity();
    two.values[1].name = std::string(1000, 'n');
    // With a short-text buffer of 15 characters, as in libstdc++, the growth has to be at least
    // 1000 - 15 = 985. The buffer is subtracted because it already lies inside the object's size.
    EXPECT_GE(two.get_mem_usage() - with_two, 1000u - short_capacity);
    // The identifier's texts are counted too.
    sweep_point titled(output_id(1, "op", std::string(500, 't'), 4), 0);
    EXPECT_GE(titled.get_mem_usage() - base, 500u - short_capacity);
}

TEST(value_types, device_return_types_map_to_column_value_types) {
    using namespace voltaic::output;
    // The index is the return type's code: 1 and 2 give real, 3 and 4 integer, 5 and 6 text, 7 and
    // 8 complex. Codes 0 and 9 have no value type.
    et_value_type const want[] = {evNoValue, evReal, evReal,    evInteger, evInteger,
                                  evText,    evText, evComplex, evComplex, evNoValue};
    for (std::uint32_t t = 0; t < 10; ++t)
        EXPECT_EQ(value_type_of_return_type(t), want[t]) << t;
    // 4294967295 stands for any code far out of range; it must give evNoValue rather than read
    // beyond a table.
    EXPECT_EQ(value_type_of_return_type(~0u), evNoValue);
}

TEST(output_exceptions, every_kind_keeps_its_text_and_is_caught_by_its_base) {
    using namespace voltaic::output;
    // Caught by reference to the base, so the object is not sliced and what() still answers for
    // the thrown type.
    try {
        throw invalid_measure_device_power("no power for r1");
    } catch (invalid const& e) {
        EXPECT_STREQ(e.what(), "no power for r1");
    }
    // This kind builds its message from the collection's name and puts its own qualified type name
    // in front; the kinds before and after keep the given text as it is.
    try {
        throw invalid_collection("tran");
    } catch (invalid const& e) {
        EXPECT_STREQ(e.what(),
                     "voltaic::output::invalid_collection: Invalid collection requested: tran");
    }
    try {
        throw duplicate("twice");
    } catch (std::exception const& e) {
        EXPECT_STREQ(e.what(), "twice");
    }
}

TEST(exit_exception, carries_its_signed_code) {
    // -1 checks that the code stays signed, in the number and in the text, and 0 that it is
    // carried like any other code.
    for (std::int32_t code : {25, 37, -1, 0}) {
        try {
            throw voltaic::exit_exception(code);
        } catch (std::exception const& e) {
            // Code that catches std::exception can reach the number only through this cast, which
            // needs the type to derive publicly from it.
            auto const* x = dynamic_cast<voltaic::exit_exception const*>(&e);
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(x->exit_code(), code);
            EXPECT_EQ(std::string(e.what()),
                      "voltaic::exit_exception: exit code " + std::to_string(code));
        }
    }
}
