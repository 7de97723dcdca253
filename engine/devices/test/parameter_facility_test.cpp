// The index-addressed parameter facility: tables and their unique names, defaults (with the
// other-parameter rule), reading, setting and scaling by name, the parameter map, and the
// dependency resolution order.
#include "voltaic/base/generic.h"
#include "voltaic/devices/parameter.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

namespace vd = voltaic::devices;

// Tests the parameter facility through holder, a small class whose static table describes its
// parameters and whose virtual accessors keep the values in maps. The base class looks a name up
// in the table, gets an index and a type, and calls the accessor for that type, so the numbers
// here must agree with the table entries. Defaults, netlist items and control scopes all write
// through set_value, whose last argument records whether the value was given. Later tests cover
// the order in which dependencies resolve and the messages for those that do not.
enum : std::uint64_t { evLength = 0, evWidth = 1, evCount = 2, evLabel = 3 };

// Keeps its values in maps; the table: length (alias len), width (defaults from length when
// that is given), count (int), label (text).
class holder : public vd::parameter {
public:
    static vd::parameter_table const& table() {
        // The table is built once, on first use, and shared by all holders.
        static vd::parameter_table const t = [] {
            vd::parameter_table built;
            vd::parameter_table_easy_init fill(&built);
            // Each call returns the filler, so entries chain. The C++ type of the two defaults
            // decides whether a parameter is real, integer or text, so writing 5.0 for 5 would
            // turn count into a real. The entry for len repeats evLength and so shares its value
            // with length; width names length as its other parameter.
            fill("length", evLength, 1.0, 2.0, 0.0, 0.0, "", "",
                 "length")("len", evLength, 1.0, 2.0, 0.0, 0.0, "", "", "alias of length")(
                "width", evWidth, 3.0, 4.0, 0.0, 0.0, "", "length",
                "width")("count", evCount, 5, 6, 0, 0, "", "",
                         "count")("label", evLabel, std::string("a"), std::string("b"), "label");
            return built;
        }();
        return t;
    }
    [[nodiscard]] vd::parameter_table const& get_param_table() const override { return table(); }
    void set_value(std::uint64_t i, double v, bool g) override {
        // The flag is stored under the same index for all three types, so each parameter needs an
        // index of its own.
        reals[i] = v;
        given[i] = g;
    }
    void set_value(std::uint64_t i, int v, bool g) override {
        ints[i] = v;
        given[i] = g;
    }
    void set_value(std::uint64_t i, std::string const& v, bool g) override {
        texts[i] = v;
        given[i] = g;
    }
    // Reading with [] creates a missing entry with a zero value. Tests that ask whether something
    // was written therefore use count() or empty() on the maps instead of a getter.
    double get_value(std::uint64_t i) override { return reals[i]; }
    int get_value_int(std::uint64_t i) override { return ints[i]; }
    std::string get_value_str(std::uint64_t i) override { return texts[i]; }
    bool is_given(std::uint64_t i) override { return given[i]; }
    bool is_given_int(std::uint64_t i) override { return given[i]; }
    bool is_given_str(std::uint64_t i) override { return given[i]; }
    // Elements of a std::map keep their address when others are inserted, so the pointer stays
    // usable while further values are set.
    double* get_data_ptr(std::uint64_t i) override { return &reals[i]; }

    std::map<std::uint64_t, double> reals;
    std::map<std::uint64_t, int> ints;
    std::map<std::uint64_t, std::string> texts;
    std::map<std::uint64_t, bool> given;
};

TEST(parameter_facility, the_empty_base_table_finds_nothing) {
    vd::parameter p;
    voltaic_test::stdout_capture out;
    double v = 9.0;
    EXPECT_EQ(p.search_parameter_info("x"), nullptr);
    EXPECT_FALSE(p.get_param_value("x", &v));
    EXPECT_EQ(v, 9.0);
    EXPECT_FALSE(p.unittest_set_parameters("x", 1.0));
    p.param_scale("x", 2.0);
    EXPECT_TRUE(p.get_parameter_map().empty());
    p.init_defaults(true);
    // Only the setter and the scaling report an unknown name; search, reading, the map and the
    // defaults stay quiet.
    EXPECT_EQ(out.text(), "Invalid parameter x\nCannot find the parameter x to scale\n");
}

TEST(parameter_facility, a_second_description_of_a_name_is_refused) {
    vd::parameter_table t;
    vd::parameter_info first("x", 0, 1.0, 1.0, 0.0, 0.0, "", "", "first");
    vd::parameter_info second("x", 1, 2.0, 2.0, 0.0, 0.0, "", "", "second");
    voltaic_test::stdout_capture out;
    t.add(&first);
    // The second entry differs in index and defaults as well, yet the name alone decides: the
    // first stays. The null entry after it is ignored without a message.
    t.add(&second);
    t.add(nullptr);
    EXPECT_EQ(out.text(), "!ERROR! parameter exists: x\n");
    EXPECT_EQ(t.find("x")->second->get_description(), "first");
    EXPECT_EQ(t.get_name_map().size(), 1U);
    EXPECT_EQ(t.add_parameters().add_parameters().get_entry_count(), 2U);
}

TEST(parameter_facility, aliases_collapse_to_the_first_name_and_integers_read_as_reals) {
    holder h;
    vd::parameter_table::unique_name_map names;
    // Two names with one index collapse to the one that sorts first, so five table names leave
    // four.
    holder::table().get_unique_name_map(names);
    ASSERT_EQ(names.size(), 4U);
    EXPECT_EQ(names.count("len"), 1U) << "len sorts before length";
    EXPECT_EQ(names.count("length"), 0U);
    // The type codes match the abbreviations of the Itanium C++ ABI: i for int, d for double, Ss
    // for std::string.
    EXPECT_EQ(names.at("count"), std::make_pair(std::uint64_t{evCount}, std::string("i")));
    EXPECT_EQ(names.at("label").second, "Ss");
    EXPECT_EQ(names.at("width").second, "d");

    h.set_value(evCount, 7, true);
    h.set_value(evLength, 0.25, true);
    h.set_value(evLabel, std::string("tag"), true);
    auto const map = h.get_parameter_map();
    // any_cast needs the exact type, so this also proves that the integer was stored in the map as
    // a double.
    EXPECT_EQ(boost::any_cast<double>(map.at("count")), 7.0);
    EXPECT_EQ(boost::any_cast<double>(map.at("len")), 0.25);
    EXPECT_EQ(boost::any_cast<std::string>(map.at("label")), "tag");
}

TEST(parameter_facility, defaults_by_flag_and_from_the_other_parameter) {
    struct row {
        bool first;
        bool length_given;
        double width;
        int count;
        char const* label;
    };
    // The first flag picks the first or the second default. With length given as 0.5, width
    // becomes 0.5 whichever flag is used, and neither 3.0 nor 4.0 applies.
    row const rows[] = {
        {true, false, 3.0, 5, "a"},
        {false, false, 4.0, 6, "b"},
        {true, true, 0.5, 5, "a"}, // width follows the given length
        {false, true, 0.5, 6, "b"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(testing::Message() << r.first << r.length_given);
        holder h;
        if (r.length_given) {
            h.set_value(evLength, 0.5, true);
        }
        h.init_defaults(r.first);
        EXPECT_EQ(h.reals[evLength], r.length_given ? 0.5 : (r.first ? 1.0 : 2.0));
        EXPECT_EQ(h.given[evLength], r.length_given) << "a given value stays given";
        EXPECT_EQ(h.reals[evWidth], r.width);
        // Filling in a default does not mark it as given, not even when it comes from a given
        // length.
        EXPECT_FALSE(h.given[evWidth]);
        EXPECT_EQ(h.ints[evCount], r.count);
        EXPECT_EQ(h.texts[evLabel], r.label);
    }
}

TEST(parameter_facility, setting_reading_and_scaling_by_name) {
    holder h;
    voltaic_test::stdout_capture out;
    EXPECT_TRUE(h.unittest_set_parameters("count", 2.9));
    EXPECT_EQ(h.ints[evCount], 2);
    // The conversion cuts toward zero: -2.9 becomes -2, where rounding down would give -3.
    EXPECT_TRUE(h.unittest_set_parameters("count", -2.9));
    EXPECT_EQ(h.ints[evCount], -2);
    // The value is above 2147483647, and converting such a double to int is undefined in C++, so
    // it has to be refused first; the old -2 stays.
    EXPECT_FALSE(h.unittest_set_parameters("count", 1e12)) << "no int holds it";
    EXPECT_EQ(h.ints[evCount], -2);
    EXPECT_FALSE(h.unittest_set_parameters("label", 1.0));
    // Written through the alias and read back through length below, since both names lead to index
    // 0.
    EXPECT_TRUE(h.unittest_set_parameters("len", 1.5));
    EXPECT_TRUE(h.given[evLength]);
    double v = 0.0;
    EXPECT_TRUE(h.get_param_value("length", &v));
    EXPECT_EQ(v, 1.5);
    EXPECT_TRUE(h.get_param_value("count", &v));
    EXPECT_EQ(v, -2.0);
    EXPECT_FALSE(h.get_param_value("label", &v));
    // The pointer leads to the holder's own storage, not to a copy.
    EXPECT_EQ(h.get_expression_value_ptr("length"), &h.reals[evLength]);
    EXPECT_EQ(h.get_expression_value_ptr("nothing"), nullptr);
    h.param_scale("length", 4.0);
    EXPECT_EQ(h.reals[evLength], 6.0);
    EXPECT_FALSE(h.given[evLength]) << "a scaled value is not given";
    h.param_scale("count", 4.0);
    EXPECT_EQ(h.ints[evCount], -2) << "integers are not scaled";
    EXPECT_EQ(out.text(), "Invalid parameter value for count\nInvalid parameter type for label\n");
}

TEST(parameter_facility, dependencies_resolve_in_chains_and_cycles_stay) {
    vd::parameter::dependency_map deps{
        {"a", {"x"}},      // waits for x only
        {"b", {"a", "x"}}, // for a and x
        {"c", {"b"}},      // for b
        {"d", {"x", "x"}}, // x listed twice: still waiting after one resolution
        {"p", {"q"}},      // p and q wait for each other
        {"q", {"p"}},
    };
    vd::parameter::resolution_order order;
    // Resolving x removes it once from each list that has it, and a parameter whose list becomes
    // empty is resolved in turn. So a comes first, b needs both a and x, and c follows b; d loses
    // one of its two entries and keeps waiting.
    vd::parameter::remove_param_deps(deps, "x", order);
    EXPECT_EQ(order, (vd::parameter::resolution_order{"a", "b", "c"}));
    EXPECT_EQ(deps.at("d"), (std::list<std::string>{"x"}));
    // An emptied list, not a missing entry, marks a parameter as resolved, so code that reads the
    // map afterwards must test for empty lists.
    EXPECT_EQ(deps.size(), 6U) << "entries are never erased";
    EXPECT_FALSE(deps.at("p").empty());
    EXPECT_FALSE(deps.at("q").empty());
}

TEST(parameter_facility, defaults_can_change_type) {
    vd::parameter_info info("x", 0, 1.0, 2.0, 0.0, 0.0, "", "", "");
    EXPECT_TRUE(info.is_real());
    // Only the first default is replaced. The type follows it and becomes integer, while the
    // second default is still the double 2.0, so a cast of that one to int would throw.
    info.set_default(3, true);
    EXPECT_TRUE(info.is_integer());
    EXPECT_EQ(boost::any_cast<double>(info.get_default(false)), 2.0);
    vd::parameter_info text("t", 1, std::string("u"), std::string("v"), "d");
    EXPECT_TRUE(text.is_text());
    EXPECT_EQ(text.get_other(), "");
    EXPECT_EQ(boost::any_cast<std::string>(text.get_default(false)), "v");
}

} // namespace

namespace {

TEST(parameter_facility, values_from_a_netlist_item) {
    holder h;
    voltaic::generic item("m1", "a.cir");
    item.add_parameter("length", 3);               // an int for a real: stored as 3.0
    item.add_parameter("width", std::string("w")); // a text for a real: 0.0 after the message
    item.add_parameter("count", 7);
    item.add_parameter("label", std::string("hi"));
    item.add_parameter("nosuch", 1.5); // not in the table: skipped silently
    voltaic_test::stdout_capture out;
    // Real parameters are lenient, integer ones are not: an int is widened and a wrong type
    // becomes 0.0 with a message, while the double for count further down throws.
    h.init_params(item);
    EXPECT_EQ(out.text(), "Error in type cast\n");
    EXPECT_EQ(h.reals[evLength], 3.0);
    EXPECT_EQ(h.reals[evWidth], 0.0);
    EXPECT_EQ(h.ints[evCount], 7);
    EXPECT_EQ(h.texts[evLabel], "hi");
    // Even width counts as given after its failed cast, so later defaults will not replace its
    // 0.0.
    EXPECT_TRUE(h.given[evLength] && h.given[evWidth] && h.given[evCount] && h.given[evLabel]);
    h.init_defaults(true);
    EXPECT_EQ(h.reals[evLength], 3.0) << "given values survive the defaults";

    voltaic::generic wrong("m2");
    wrong.add_parameter("count", 2.5);
    EXPECT_THROW(h.init_params(wrong), boost::bad_any_cast) << "an integer parameter needs an int";
}

// Two parameters waiting for each other, as a derived class's hooks leave them.
class cyclic : public holder {
public:
    // Leaves length and width waiting for each other and frees count by resolving label, so that
    // expand_params finds both outcomes in one map.
    void resolve_deps_in_same_level(dependency_map& deps, resolution_order& order) override {
        deps["length"] = {"width"};
        deps["width"] = {"length"};
        deps["count"] = {"label"};
        remove_param_deps(deps, "label", order);
    }
};

TEST(parameter_facility, expansion_reports_what_stays_unresolved) {
    cyclic c;
    voltaic::generic item("x1");
    voltaic_test::message_capture capture;
    c.expand_params(item, nullptr);
    // The messages follow the map's name order, length before width. Each names what is waited
    // for, then the waiting parameter, then the item.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"vlt/error EXPRESSION-1 width|length|x1",
                                                         "vlt/error EXPRESSION-1 length|width|x1"}))
        << "the freed parameter is not reported";

    vd::parameter base;
    base.expand_params(item, nullptr);
    // The capture still holds the two earlier messages, so an unchanged count means that nothing
    // was added.
    EXPECT_EQ(capture.lines().size(), 2U) << "the empty table reports nothing";
}

TEST(parameter_facility, expansion_takes_the_reals_of_a_control_items_scope) {
    granite::scope globals;
    globals.set_param("k", 2.0, false);
    voltaic::generic_control control("tran", voltaic::anal_id::evTran);
    // The expression depends on k from the global scope, so resolve_scope has to run before the
    // expansion: 2 times 4 gives 8.
    control.scope.set_param("width", granite::expression("k*4"), false);
    control.scope.set_param("count", 9.0, false); // integers are not taken
    ASSERT_TRUE(control.resolve_scope(globals));
    holder h;
    h.expand_params(control, nullptr);
    EXPECT_EQ(h.reals[evWidth], 8.0);
    EXPECT_TRUE(h.given[evWidth]);
    // Using count() here tells an index that was not written from one written as zero.
    EXPECT_EQ(h.ints.count(evCount), 0U);
    EXPECT_EQ(h.reals.count(evLength), 0U);

    holder plain;
    voltaic::generic item("x");
    plain.expand_params(item, nullptr);
    EXPECT_TRUE(plain.reals.empty()) << "a plain item has no scope to take";
}

} // namespace
