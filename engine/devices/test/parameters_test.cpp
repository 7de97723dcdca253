// Instance parameters: defaults and given values, expressions, aliases, unknown names, the
// range messages with their bound texts, re-evaluation, and the checks device models call.
#include "device_fixture.h"

#include "voltaic/circuit/stamps.h"
#include "voltaic/devices/stored_values.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/model.h>
#include <granite/params/expression.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <typeinfo>
#include <vector>

using namespace devices_test;
using granite::circuit::id;

namespace {

// A kind with one parameter per kind of range, keeping its values and the set_scope calls.
class range_device : public star_device {
public:
    static constexpr char const* csType = "test_ranges";
    // The derived kinds below inherit this lookup, so all of them share the one table registered
    // under csType. A test that alters an entry alters it for them all, and has to put the old
    // value back.
    granite::circuit::parameter_table const* get_parameter_table() override {
        return &granite::circuit::devices::get_instance_parameter_table(csType);
    }
    // Indexing the map inserts a zero for an id that was never set, so a read leaves an entry
    // behind. Checks that ask whether an id was set use count() on the map instead.
    double get_value(std::uint64_t p) override { return reals[p]; }
    std::int32_t get_value_int(std::uint64_t p) override { return ints[p]; }
    std::string get_value_str(std::uint64_t p) override { return texts[p]; }
    void set_value(std::uint64_t p, double v, bool is_given_now) override {
        reals[p] = v;
        // The flag is overwritten on each write, so the last write decides: a default written
        // after a given value would turn the parameter back to not given.
        given[p] = is_given_now;
        if (p == 0) { // "pos"
            pos_writes.push_back(v);
        }
    }
    void set_value(std::uint64_t p, std::int32_t v, bool is_given_now) override {
        ints[p] = v;
        given[p] = is_given_now;
    }
    void set_value(std::uint64_t p, std::string const& v, bool is_given_now) override {
        texts[p] = v;
        given[p] = is_given_now;
    }
    // The scope itself is dropped; the count shows whether set-up handed one over, and how often.
    void set_scope(granite::scope const&) override { ++scopes; }
    std::map<std::uint64_t, double> reals;
    std::map<std::uint64_t, std::int32_t> ints;
    std::map<std::uint64_t, std::string> texts;
    std::map<std::uint64_t, bool> given;
    int scopes = 0;
    std::vector<double> pos_writes; // every value the setter wrote to "pos", in order
};

// The same kind declared to read its values back as set: its set-up skips reading back the
// defaults the table vouches for, and must send and store exactly what the other does.
class read_back_device : public range_device {};

// A kind keeping its reals and integers in arrays by id, and handing them out: set-up writes
// the defaults there. Six slots of each (the ids of the table below).
class array_device : public range_device {
public:
    // Checked access: an id of six or more throws std::out_of_range rather than growing the
    // storage as the maps of the base class do. Those base maps for reals and integers stay empty
    // in this kind.
    double get_value(std::uint64_t p) override { return real_slots.at(p); }
    std::int32_t get_value_int(std::uint64_t p) override { return int_slots.at(p); }
    void set_value(std::uint64_t p, double v, bool is_given_now) override {
        real_slots.at(p) = v;
        // Once true the flag stays true, so a default arriving through the setter after a given
        // value can't clear it. Indexing creates the entry as false first. A default written
        // straight into the slots never passes here and leaves no entry, which the tests read as
        // false.
        given[p] = given[p] || is_given_now;
    }
    // Overriding the real and the integer overload hides the text one of the base class. The
    // using-declaration below brings it back, so text still lands in the texts map.
    void set_value(std::uint64_t p, std::int32_t v, bool is_given_now) override {
        int_slots.at(p) = v;
        given[p] = given[p] || is_given_now;
    }
    using range_device::set_value;
    // The downcast holds because SetUp declares this function only for this class, and the two
    // kinds derived from it reach it through their own versions with objects that are array
    // devices too.
    static voltaic::devices::value_slots slots_of(voltaic::devices::device& d) {
        auto& self = static_cast<array_device&>(d);
        // The pointers lead into the device's own arrays, so they are good only as long as that
        // device lives. The sizes count slots, six of each, and not bytes.
        return {self.real_slots.data(), self.real_slots.size(), self.int_slots.data(),
                self.int_slots.size()};
    }
    // Unset slots hold a value no default has.
    std::array<double, 6> real_slots{-7, -7, -7, -7, -7, -7};
    // Real and integer parameters share one run of ids, so the slots of the other type's ids are
    // never filled. Integer slot 0 ("pos" is a real) must still read -7 after set-up.
    std::array<std::int32_t, 6> int_slots{-7, -7, -7, -7, -7, -7};
};

// The same arrays, but "pos" handed out as kept elsewhere: set-up writes its default through
// the setter, which must see exactly the writes the plain kind's setter sees.
class split_device : public array_device {
public:
    void set_value(std::uint64_t p, double v, bool is_given_now) override {
        // The array setter keeps no log, so the write is recorded here, once. The value then goes
        // on into real slot 0 as well, which lets the tests compare this kind's arrays with those
        // of the plain array kind.
        if (p == 0) { // "pos"
            pos_writes.push_back(v);
        }
        array_device::set_value(p, v, is_given_now);
    }
    using array_device::set_value;
    static voltaic::devices::value_slots slots_of(voltaic::devices::device& d) {
        voltaic::devices::value_slots slots = array_device::slots_of(d);
        // The place table is indexed by parameter id. It is a static constant, so the pointer
        // stays good after this function returns.
        slots.real_places = csPlaces.data();
        return slots;
    }
    // The -1 for id 0 says that "pos" has no slot to write into; ids 1 to 5 each name the slot of
    // their own number.
    static constexpr std::array<std::int8_t, 6> csPlaces{-1, 1, 2, 3, 4, 5};
};

// The split kind with the values its elsewhere ids read while it holds none of them: "pos"
// reads 1.0 (the table's default) unset, so set-up leaves it to read that until the kind
// holds values elsewhere or the table's default differs.
class unset_device : public split_device {
public:
    static voltaic::devices::value_slots slots_of(voltaic::devices::device& d) {
        voltaic::devices::value_slots slots = split_device::slots_of(d);
        // Also indexed by parameter id. Only entry 0 describes an id kept elsewhere, because only
        // "pos" has place -1; the -7 entries belong to ids that have a slot.
        slots.elsewhere_unset = csUnset.data();
        // The flag is read when the slots are asked for, so a test must set it on the device
        // before running set-up.
        slots.elsewhere_held = static_cast<unset_device&>(d).holds_elsewhere;
        return slots;
    }
    static constexpr std::array<double, 6> csUnset{1.0, -7, -7, -7, -7, -7};
    bool holds_elsewhere = false;
};

// These ids serve as map keys and as array indices, so they must stay dense from 0 to 5 and match
// the ids given to the table in SetUp. Reals are 0, 1 and 4, integers 2 and 5, and text is 3.
enum : std::uint64_t { evPos = 0, evUnit = 1, evCount = 2, evName = 3, evTenth = 4, evWide = 5 };

// Registers the kinds once and offers run(), which takes one device through set-up and hands back
// what was reported. Table edits outlive a test, since the table is not part of the fixture
// object.
class parameters : public circuit_fixture {
protected:
    void SetUp() override {
        circuit_fixture::SetUp();
        // Registration fills tables shared by the whole process, while SetUp runs before every
        // test. The initialiser of a function-local static runs once, so the parameters are added
        // a single time.
        static bool const registered = [] {
            namespace gc = granite::circuit;
            gc::devices::register_device<range_device>(range_device::csType);
            // The type of each default fixes the type of the parameter: 1.0 makes "pos" a real, 1
            // makes "count" an integer and a std::string makes "name" text. A side without a
            // bound, as above "pos" or on both sides of "wide", shows as inf or -inf in the range
            // messages.
            gc::devices::add_instance_parameters(range_device::csType)("pos", evPos)
                .def(1.0)
                .range_lower('[', 0.0)("unit", evUnit)
                .def(0.5)("count", evCount)
                .def(1)
                .range_lower('[', 0)("name", evName)
                .def(std::string("b"))("tenth", evTenth)
                .def(0.5)
                .range(0.1, 0.9)("wide", evWide)
                .def(3)
                .alias("p", "pos")
                .alias("c", "count")
                .finish();
            // This range is half open, (0, 1], so its bounds and brackets are written into the
            // table entry itself: 0 is refused and 1 accepted. The reference leads to the live
            // entry, not to a copy.
            gc::parameter& unit = gc::devices::get_instance_parameter_table(range_device::csType)
                                      .get_parameter("unit");
            unit.min = 0.0;
            unit.max = 1.0;
            unit.lower_bracket = '(';
            unit.upper_bracket = ']';
            gc::parameter& name = gc::devices::get_instance_parameter_table(range_device::csType)
                                      .get_parameter("name");
            // Text bounds compare as text: the default "b" lies between "a" and "m", while "zeta"
            // sorts after "m" and is refused.
            name.min = std::string("a");
            name.max = std::string("m");
            gc::device_info::manifest::lookup(range_device::csType)
                .pins.add_pin(gc::device_info::pin("a"));
            // Declarations go by exact type, so each derived kind needs its own. This one comes
            // without a slot function, so its values go through the setters; the three that follow
            // also hand out their arrays.
            voltaic::devices::declare_values_read_back_as_set(typeid(read_back_device));
            voltaic::devices::declare_values_read_back_as_set(typeid(array_device),
                                                              &array_device::slots_of);
            voltaic::devices::declare_values_read_back_as_set(typeid(split_device),
                                                              &split_device::slots_of);
            voltaic::devices::declare_values_read_back_as_set(typeid(unset_device),
                                                              &unset_device::slots_of);
            return true;
        }();
        // The variable exists only for its initialiser; the cast keeps the compiler from warning
        // that it is unused.
        static_cast<void>(registered);
    }

    // Sets a range device up with the given scope; the messages sent meanwhile.
    std::vector<std::string> run(granite::scope const& values, range_device& d, bool& ok) {
        d.set_type_name(range_device::csType);
        // Every device taken through here is named r1, so the messages of two kinds given the same
        // values can be compared as they stand.
        d.set_id(circuit->get_names().get_map(id::evDevice).add_name("r1"));
        d.instance_scope() = values;
        // The capture has to exist before set-up starts, or the messages sent by set-up would be
        // missed.
        voltaic_test::message_capture messages;
        ok = d.set_instance_parameters();
        return messages.lines();
    }
};

// An empty scope names nothing, so every value must come from the table, and each default has to
// pass its own range: "tenth" takes 0.5 inside [0.1, 0.9], "unit" 0.5 inside (0, 1].
TEST_F(parameters, defaults_are_taken_not_given_and_range_checked) {
    range_device d;
    bool ok = false;
    EXPECT_TRUE(run(granite::scope(), d, ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(d.reals[evPos], 1.0);
    EXPECT_EQ(d.ints[evCount], 1);
    EXPECT_EQ(d.texts[evName], "b");
    // A missing entry would read false here too; the value checks above are what show that the
    // default arrived.
    EXPECT_FALSE(d.given[evPos]);
    // Without an expression among the values, set-up has no reason to hand the scope over.
    EXPECT_EQ(d.scopes, 0);
}

TEST_F(parameters, devices_set_up_in_turn_each_take_the_values_they_name) {
    // One device after another naming different parameters, in different orders, more of
    // them than the set-up remembers places for: each takes its own values and the defaults
    // of the rest, never a place learnt from the device before.
    struct row {
        // Values are written as reals even for the integers "wide" and "count", so the conversion
        // of a whole number such as 6.0 to 6 is exercised along the way.
        std::vector<std::pair<char const*, double>> named;
        char const* why;
    };
    row const rows[] = {
        {{{"pos", 2.0}}, "one parameter"},
        {{{"tenth", 0.2}, {"pos", 3.0}}, "two, the first one new"},
        {{{"pos", 4.0}, {"tenth", 0.4}}, "the same two the other way round"},
        {{{"tenth", 0.6}}, "only the second one"},
        {{{"wide", 6.0}, {"count", 5.0}, {"unit", 0.7}, {"tenth", 0.8}, {"pos", 9.0}}, "five"},
        {{{"pos", 1.5}}, "one again"},
        {{}, "none"},
    };
    // What to expect of each parameter that is not text: where the device keeps it, by type and
    // id, and the table's default for when the row leaves it out.
    struct slot {
        char const* name;
        bool integer;
        std::uint64_t id;
        double fallback;
    };
    slot const slots[] = {{"pos", false, evPos, 1.0},
                          {"unit", false, evUnit, 0.5},
                          {"count", true, evCount, 1.0},
                          {"tenth", false, evTenth, 0.5},
                          {"wide", true, evWide, 3.0}};
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        granite::scope s;
        for (auto const& [name, value] : r.named) {
            s.set_param(name, value, false);
        }
        // The device is new for each row, so a value carried over from an earlier row could only
        // come from what set-up itself remembers.
        range_device d;
        bool ok = false;
        EXPECT_TRUE(run(s, d, ok).empty());
        EXPECT_TRUE(ok);
        for (slot const& at : slots) {
            SCOPED_TRACE(at.name);
            auto const named = std::find_if(r.named.begin(), r.named.end(), [&at](auto const& n) {
                // Both names are character pointers; turning one into a std::string compares the
                // text and not the addresses.
                return std::string(n.first) == at.name;
            });
            // In the row that gives only "tenth" as 0.6, that slot expects 0.6 and given, while
            // "pos" expects its default 1.0 and not given, although the row before gave 4.0.
            double const expected = named != r.named.end() ? named->second : at.fallback;
            double const held = at.integer ? static_cast<double>(d.ints[at.id]) : d.reals[at.id];
            EXPECT_EQ(held, expected);
            EXPECT_EQ(d.given[at.id], named != r.named.end());
        }
    }
}

TEST_F(parameters, given_values_expressions_and_aliases) {
    granite::scope s;
    s.set_param("unit", granite::expression("0.25*2"), false);
    s.set_param("tenth", granite::expression("0.3"), false);
    // A real given to an integer parameter loses its fraction, so 7.9 becomes 7 and not 8.
    s.set_param("count", 7.9, false);
    s.set_param("p", 5.0, false);
    // This name is not in the parameter table, yet the test expects no unknown-name message for
    // it, unlike a misspelt name, which is reported as DEVICE-17.
    s.set_param("granite::unit", std::string("um"), false);
    // Expressions are resolved before the scope goes to the device, so set-up finds values to
    // take.
    s.resolve_expressions(0);
    range_device d;
    bool ok = false;
    EXPECT_TRUE(run(s, d, ok).empty());
    EXPECT_TRUE(ok);
    // Two parameters are expressions, and still the scope is handed over a single time.
    EXPECT_EQ(d.scopes, 1) << "set_scope once, before the first expression";
    EXPECT_EQ(d.reals[evUnit], 0.5);
    EXPECT_EQ(d.ints[evCount], 7) << "truncated toward zero";
    EXPECT_TRUE(d.given[evCount]);
    EXPECT_EQ(d.reals[evPos], 5.0) << "given under its alias only";
    EXPECT_TRUE(d.given[evPos]);
}

// An integer's id counts among the integers: a value given under its alias is that integer,
// not a real of the same id.
TEST_F(parameters, an_alias_of_an_integer_sets_the_integer) {
    {
        granite::scope s;
        s.set_param("c", 7.9, false);
        range_device d;
        // Reals and integers live in separate maps under the same id. The -1 is a marker: it would
        // be overwritten if the aliased value were stored as real 2.
        d.reals[evCount] = -1.0;
        bool ok = false;
        EXPECT_TRUE(run(s, d, ok).empty());
        EXPECT_TRUE(ok);
        EXPECT_EQ(d.ints[evCount], 7) << "truncated toward zero";
        EXPECT_TRUE(d.given[evCount]);
        EXPECT_EQ(d.reals[evCount], -1.0) << "the real of the same id untouched";
    }
    {
        granite::scope s;
        // 3e9 is above 2147483647, the largest 32-bit integer, so the value can't be converted.
        // The message names "count", the parameter itself, although the scope used the alias "c".
        s.set_param("c", 3e9, false);
        range_device d;
        bool ok = true;
        std::vector<std::string> const messages = run(s, d, ok);
        EXPECT_FALSE(ok);
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_NE(messages[0].find("DEVICE-20.2 r1|count|3e+09"), std::string::npos) << messages[0];
    }
}

// The rows fix the text and the order of the messages. After the code, a DEVICE-20.2 line lists
// device, parameter, value, opening bracket, lower bound, upper bound and closing bracket:
// r1|unit|1.5|(|0|1|] is 1.5 against (0, 1].
TEST_F(parameters, unknown_names_and_out_of_range_values) {
    struct row {
        // The order here is the order of setting. In the last row "zz" is set before "aa", yet
        // "aa" is reported first, and the alias "p" between them brings no message.
        std::vector<std::pair<std::string, double>> values;
        std::vector<std::string> messages;
        char const* why;
    };
    double const big = std::numeric_limits<double>::max();
    row const rows[] = {
        {{{"cuont", 2.0}}, {"vlt/error DEVICE-17 cuont|r1"}, "a misspelt name"},
        {{{"pos", -1.0}},
         {"vlt/error DEVICE-20.2 r1|pos|-1|[|0|inf|]"},
         "a lower bound only: inf above"},
        {{{"unit", 0.0}}, {"vlt/error DEVICE-20.2 r1|unit|0|(|0|1|]"}, "an open lower bound"},
        {{{"unit", 1.5}},
         {"vlt/error DEVICE-20.2 r1|unit|1.5|(|0|1|]"},
         "above an inclusive upper bound"},
        {{{"unit", 1.0}}, {}, "on an inclusive upper bound"},
        {{{"tenth", 0.95}},
         {"vlt/error DEVICE-20.2 r1|tenth|0.95|[|0.10000000000000001|0.90000000000000002|]"},
         "bounds written with 17 digits"},
        {{{"count", -3.0}},
         {"vlt/error DEVICE-20.2 r1|count|-3|[|0|inf|]"},
         "an integer below its bound, 2147483647 as inf"},
        {{{"wide", 3e9}},
         {"vlt/error DEVICE-20.2 r1|wide|3e+09|[|-inf|inf|]"},
         "a real no 32-bit integer holds"},
        {{{"wide", std::nan("")}},
         {"vlt/error DEVICE-20.2 r1|wide|nan|[|-inf|inf|]"},
         "NaN for an integer"},
        {{{"pos", big}, {"cuont", 1.0}},
         {"vlt/error DEVICE-17 cuont|r1"},
         "no range check after a failure"},
        {{{"zz", 1.0}, {"p", 2.0}, {"aa", 1.0}},
         {"vlt/error DEVICE-17 aa|r1", "vlt/error DEVICE-17 zz|r1"},
         "unknown names around an alias: each once, in name order"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        granite::scope s;
        for (auto const& [k, v] : r.values) {
            s.set_param(k, v, false);
        }
        range_device d;
        bool ok = true;
        EXPECT_EQ(run(s, d, ok), r.messages);
        // Success and silence go together: set-up must return true exactly when it reported
        // nothing.
        EXPECT_EQ(ok, r.messages.empty());
    }
    // The rows above hold reals only, so the text range is tried separately.
    granite::scope text;
    text.set_param("name", std::string("zeta"), false);
    range_device d;
    bool ok = true;
    EXPECT_EQ(run(text, d, ok),
              std::vector<std::string>{"vlt/error DEVICE-20.2 r1|name|zeta|[|a|m|]"});
    EXPECT_FALSE(ok);
}

// The plain kind sets the standard for every row. The kind declared without slots, the kind with
// slots and the kind with "pos" kept elsewhere must then match it in messages, result and stored
// values.
TEST_F(parameters, a_kind_reading_back_as_set_sends_and_keeps_what_any_kind_does) {
    // The declaration belongs to the exact type: the derived class is declared and its base is
    // not, so the base must answer false.
    EXPECT_TRUE(voltaic::devices::values_read_back_as_set(typeid(read_back_device)));
    EXPECT_FALSE(voltaic::devices::values_read_back_as_set(typeid(range_device)))
        << "a kind of its own";
    // The messages of each row in any order (the table's walk order decides theirs; both
    // kinds must send them in the same order).
    struct row {
        std::vector<std::pair<std::string, double>> values;
        std::vector<std::string> messages;
        char const* why;
        // Lowering this to 0.4 puts the untouched default 0.5 out of range, which shows that a
        // default is still checked in kinds whose read-back is skipped.
        double tenth_max = 0.9;  // the table's upper bound of "tenth" (default 0.5) for the row
        bool expression = false; // "unit" given as an expression (the device gets the scope)
    };
    row const rows[] = {
        {{}, {}, "defaults only"},
        {{{"pos", 2.0}, {"count", 4.0}, {"unit", 0.25}}, {}, "given values in range"},
        {{{"pos", -1.0}},
         {"vlt/error DEVICE-20.2 r1|pos|-1|[|0|inf|]"},
         "a given real below its bound"},
        {{{"unit", 1.5}, {"tenth", 0.95}, {"count", -3.0}},
         {"vlt/error DEVICE-20.2 r1|count|-3|[|0|inf|]",
          "vlt/error DEVICE-20.2 r1|tenth|0.95|[|0.10000000000000001|0.90000000000000002|]",
          "vlt/error DEVICE-20.2 r1|unit|1.5|(|0|1|]"},
         "three given values out of range"},
        {{{"wide", 3e9}},
         {"vlt/error DEVICE-20.2 r1|wide|3e+09|[|-inf|inf|]"},
         "a real no 32-bit integer holds"},
        {{{"p", -1.0}},
         {"vlt/error DEVICE-20.2 r1|pos|-1|[|0|inf|]"},
         "out of range under an alias"},
        {{{"p", 3.0}, {"tenth", 0.2}}, {}, "an alias and a given value in range"},
        {{{"cuont", 2.0}, {"unit", 0.0}},
         {"vlt/error DEVICE-17 cuont|r1"},
         "an unknown name stops before the range checks"},
        {{},
         {"vlt/error DEVICE-20.2 r1|tenth|0.5|[|0.10000000000000001|0.40000000000000002|]"},
         "a default the table now puts out of range",
         0.4},
        {{{"unit", 0.0}},
         {"vlt/error DEVICE-20.2 r1|tenth|0.5|[|0.10000000000000001|0.40000000000000002|]",
          "vlt/error DEVICE-20.2 r1|unit|0|(|0|1|]"},
         "a given value and a default out of range",
         0.4},
        {{{"unit", 2.0}},
         {"vlt/error DEVICE-20.2 r1|unit|2|(|0|1|]"},
         "an expression out of range",
         0.9,
         true},
    };
    auto& table = granite::circuit::devices::get_instance_parameter_table(range_device::csType);
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        granite::scope s;
        for (auto const& [k, v] : r.values) {
            // Only "unit" turns into an expression. std::to_string writes 2.0 as "2.000000", which
            // evaluates to 2, above the upper bound of 1.
            if (r.expression && k == "unit") {
                s.set_param(k, granite::expression(std::to_string(v)), false);
            } else {
                s.set_param(k, v, false);
            }
        }
        s.resolve_expressions(0);
        // Written for every row, also when it is the usual 0.9, so a row never inherits the bound
        // of the one before.
        table.get_parameter("tenth").max = r.tenth_max;
        range_device plain;
        read_back_device kept;
        array_device slots;
        bool plain_ok = false;
        bool kept_ok = true;
        bool slots_ok = true;
        // The unsorted messages of the plain kind are kept as the reference, so the comparisons
        // below also check the order in which they were sent.
        std::vector<std::string> const sent = run(s, plain, plain_ok);
        EXPECT_EQ(run(s, kept, kept_ok), sent) << "the same messages in the same order";
        EXPECT_EQ(run(s, slots, slots_ok), sent)
            << "the same with the defaults written in the slots";
        EXPECT_EQ(slots_ok, plain_ok);
        // The loop goes over what the plain kind really stored, so after a set-up that stopped
        // early only the values it reached are compared. Inside these loops "id" is the map key
        // and hides granite::circuit::id.
        for (auto const& [id, value] : plain.reals) {
            EXPECT_EQ(slots.real_slots.at(id), value) << "real " << id;
        }
        for (auto const& [id, value] : plain.ints) {
            EXPECT_EQ(slots.int_slots.at(id), value) << "integer " << id;
        }
        EXPECT_EQ(slots.texts, plain.texts) << "text goes through the setter";
        split_device split;
        bool split_ok = !plain_ok;
        EXPECT_EQ(run(s, split, split_ok), sent) << "the same with one real kept elsewhere";
        EXPECT_EQ(split_ok, plain_ok);
        // The whole arrays can be compared because the split setter also stores "pos" in slot 0;
        // what differs is only the way the default gets there.
        EXPECT_EQ(split.real_slots, slots.real_slots);
        EXPECT_EQ(split.int_slots, slots.int_slots);
        for (auto const& [id, given] : plain.given) {
            // Defaults written into slots never reach the setter, so the entry may be missing;
            // indexing then yields false, which is what a default must show.
            EXPECT_EQ(split.given[id], given) << "given " << id;
        }
        // With nothing given both logs should hold just the default 1.0, and with "pos" given as
        // 2.0 just 2.0. An extra write of the default would show up here even if the final value
        // were right.
        EXPECT_EQ(split.pos_writes, plain.pos_writes)
            << "a given value is never overwritten by its default";
        for (std::uint64_t id = 0; id < 6; ++id) {
            // count() adds no entry, so the check doesn't disturb the maps. The slots concerned
            // include the ids of the other types, such as real slot 2 of the integer "count".
            if (plain.reals.count(id) == 0) {
                EXPECT_EQ(slots.real_slots[id], -7.0) << "a real slot nothing set, " << id;
            }
            if (plain.ints.count(id) == 0) {
                EXPECT_EQ(slots.int_slots[id], -7) << "an integer slot nothing set, " << id;
            }
        }
        for (auto const& [id, given] : plain.given) {
            EXPECT_EQ(slots.given[id], given) << "given " << id;
        }
        // The rows list their messages sorted, as count, tenth, unit, so a copy is sorted for this
        // comparison and the reference keeps its order.
        std::vector<std::string> sorted = sent;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, r.messages);
        EXPECT_EQ(plain_ok, r.messages.empty());
        EXPECT_EQ(kept_ok, plain_ok);
        EXPECT_EQ(kept.reals, plain.reals);
        EXPECT_EQ(kept.ints, plain.ints);
        EXPECT_EQ(kept.texts, plain.texts);
        EXPECT_EQ(kept.given, plain.given);
        // In the expression row both kinds must have been handed the scope equally often; skipping
        // the read-back must not skip that.
        EXPECT_EQ(kept.scopes, plain.scopes);
    }
    // The table outlives the test, and the other tests expect the upper bound 0.9.
    table.get_parameter("tenth").max = 0.9;
}

TEST_F(parameters, a_table_changed_after_set_up_is_checked_as_it_now_stands) {
    // Set-up walks a plain copy of the table's values; a later change of the table (through
    // its non-constant accessor) must reach the next device, never a stale copy.
    range_device first;
    // The first set-up has to succeed with the table as registered, so that anything remembered
    // from it holds the old bound and the old default when the table changes.
    bool ok = false;
    EXPECT_TRUE(run(granite::scope(), first, ok).empty());
    ASSERT_TRUE(ok);
    auto& table = granite::circuit::devices::get_instance_parameter_table(range_device::csType);
    table.get_parameter("tenth").max = 0.4;
    table.get_parameter("pos").default_n = 2.0;
    range_device second;
    std::vector<std::string> const messages = run(granite::scope(), second, ok);
    // The table is put back as soon as the second set-up is over; the messages and values to check
    // are already held in local variables.
    table.get_parameter("tenth").max = 0.9;
    table.get_parameter("pos").default_n = 1.0;
    EXPECT_EQ(messages,
              std::vector<std::string>{
                  "vlt/error DEVICE-20.2 r1|tenth|0.5|[|0.10000000000000001|0.40000000000000002|]"})
        << "the default 0.5 now lies above the bound";
    EXPECT_FALSE(ok);
    // The default was stored although set-up failed: values are taken first and ranges are checked
    // afterwards.
    EXPECT_EQ(second.reals[evPos], 2.0) << "the new default";
}

TEST_F(parameters, a_default_kept_elsewhere_is_written_unless_it_reads_so_already) {
    // Devices of one kind set up in turn while the table's default of "pos" (kept elsewhere)
    // changes and changes back: each device's setter sees the default exactly when the id
    // would not read it unset, and a given value alone when one is given.
    struct row {
        double pos_default;
        bool holds_elsewhere;
        std::vector<std::pair<char const*, double>> named;
        // An empty list means the setter was never called for "pos", which only the unset_device
        // kind can leave so, since its table says the id already reads 1.0.
        std::vector<double> writes; // what the setter of "pos" sees
        char const* why;
    };
    // The order of the rows matters. The default goes from 1.0 to 2.0 and back to 1.0, so a
    // decision remembered from the changed default would write in the fifth row, where nothing may
    // be written.
    row const rows[] = {
        {1.0, false, {}, {}, "the default reads so unset"},
        {1.0, true, {}, {1.0}, "values held elsewhere: the default is written"},
        {2.0, false, {}, {2.0}, "a changed default differs from the unset value"},
        {2.0, false, {{"tenth", 0.3}}, {2.0}, "the same with another value given"},
        {1.0, false, {}, {}, "changed back"},
        {3.0, true, {{"pos", 4.0}}, {4.0}, "a given value is not overwritten by the default"},
        {1.0, false, {{"pos", 1.0}}, {1.0}, "a given value equal to the unset one is still given"},
    };
    auto& table = granite::circuit::devices::get_instance_parameter_table(range_device::csType);
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        table.get_parameter("pos").default_n = r.pos_default;
        granite::scope s;
        for (auto const& [k, v] : r.named) {
            s.set_param(k, v, false);
        }
        unset_device d;
        // This must come before run(), because the flag is read when set-up asks the kind for its
        // slots.
        d.holds_elsewhere = r.holds_elsewhere;
        bool ok = false;
        EXPECT_TRUE(run(s, d, ok).empty());
        EXPECT_TRUE(ok);
        EXPECT_EQ(d.pos_writes, r.writes);
        EXPECT_EQ(d.real_slots[evUnit], 0.5) << "a kept default";
        // The fourth row gives "tenth" as 0.3 and the others leave it at its default 0.5, so the
        // parameters with slots are shown to work whatever happens to "pos".
        EXPECT_EQ(d.real_slots[evTenth],
                  r.named.size() == 1 && r.named[0].first == std::string("tenth") ? 0.3 : 0.5);
        EXPECT_EQ(d.int_slots[evCount], 1);
    }
    table.get_parameter("pos").default_n = 1.0;
}

TEST_F(parameters, re_evaluation_after_a_global_change) {
    // The parent is linked by pointer, so this scope is declared first and outlives both the scope
    // below and the device.
    granite::scope global;
    global.set_param("gain", 2.0, false);
    granite::scope s;
    // The link must be made before the expressions are resolved, because "gain" exists only in the
    // parent.
    s.set_parent(&global);
    s.set_param("unit", granite::expression("gain*0.25"), false);
    s.resolve_expressions(0);
    range_device d;
    bool ok = false;
    run(s, d, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d.reals[evUnit], 0.5);
    // The first of the pair tells whether a value changed, the second whether all went well. The
    // gain is still 2, "unit" is still 0.5, and so the answer is false and true.
    EXPECT_EQ(d.reset_instance_parameters(*circuit), (std::pair<bool, bool>{false, true}));
    int const before = d.preprocess_calls;
    EXPECT_TRUE(d.apply_param_change(*circuit, 300.0, false).all_true);
    EXPECT_EQ(d.preprocess_calls, before) << "nothing changed, nothing forced";
    // The last argument forces preprocessing even when no parameter changed, and the counter goes
    // up by exactly one.
    EXPECT_TRUE(d.apply_param_change(*circuit, 300.0, true).all_true);
    EXPECT_EQ(d.preprocess_calls, before + 1);
    global.set_param("gain", 3.0, false);
    // With the gain at 3 the expression gives 0.75, still inside (0, 1], so a change is reported
    // along with success.
    EXPECT_EQ(d.reset_instance_parameters(*circuit), (std::pair<bool, bool>{true, true}));
    EXPECT_EQ(d.reals[evUnit], 0.75);
    // 8 times 0.25 is 2. No reset is called this time, so the failure shows that
    // apply_param_change evaluates the expression again by itself and checks the range.
    global.set_param("gain", 8.0, false);
    voltaic_test::message_capture messages;
    EXPECT_FALSE(d.apply_param_change(*circuit, 300.0, false).all_true) << "2 is out of (0, 1]";
    EXPECT_EQ(messages.lines().size(), 1U);
}

TEST_F(parameters, range_check_warns_and_keeps_the_value) {
    auto* d = create<star_device>(expanded("s1", star_device::csType, {{"n", "a"}}));
    voltaic_test::message_capture messages;
    // A value equal to the upper bound passes without a warning, and so does the NaN after it;
    // neither appears in the list compared at the end.
    d->range_check(5.0, 0.0, 5.0, "k");
    d->range_check(std::nan(""), 0.0, 5.0, "k");
    d->range_check(5.5, 0.0, 5.0, "k");
    // The model has to exist in the circuit under its id before find_model can return it. Until
    // the device is given the card, its warnings have the shape without a model, as for 5.5 above.
    circuit->get_models()
        .create_model_full(circuit->get_names().get_map(id::evModel).add_name("mod(nm)"), 0)
        ->set_name("mod(nm)");
    d->set_model_card(
        circuit->get_models().find_model(circuit->get_names().lookup_id(id::evModel, "mod(nm)")));
    d->range_check(-1.0, 0.0, 5.0, "k");
    // The message depends on the model card: without one it is DEVICE-20 starting with the device,
    // with one it is DEVICE-19 starting with the model, which is reported as nm although its full
    // name is mod(nm). Comparing the whole list also proves that the two earlier calls were
    // silent.
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/warning DEVICE-20 s1|k|5.5|0|5",
                                                          "vlt/warning DEVICE-19 nm|s1|k|-1|0|5"}));
}

TEST_F(parameters, mos_dimensions) {
    auto* d = create<star_device>(expanded("m1", star_device::csType, {{"n", "a"}}));
    struct row {
        double w, l, pd, ps, ad, as;
        std::vector<std::string> messages;
        char const* why;
    };
    // 0.0099999999 rounds to 0.01 at six digits and passes, while 0.005 fails. Areas are held
    // against the square of the length bounds: 1e-05 is below 0.01 squared, which is 1e-4. No
    // model card is set here, and the first field reads "undefined". DEVICE-32 closes each failing
    // check once, however many dimensions failed.
    row const rows[] = {
        {0.0, 1.0, 0.0, 0.0, 0.0, 0.0, {}, "zero means not given"},
        {0.0099999999, 1.0, 0.0, 0.0, 0.0, 0.0, {}, "rounded to six digits it is the minimum"},
        {0.005,
         1.0,
         0.0,
         0.0,
         0.0,
         0.0,
         {"vlt/error DEVICE-30 undefined|m1|W|0.005", "vlt/message DEVICE-32"},
         "below the minimum"},
        {1.0,
         1.0,
         -1.0,
         0.0,
         0.0,
         0.0,
         {"vlt/error DEVICE-30 undefined|m1|PD|-1", "vlt/message DEVICE-32"},
         "a negative perimeter"},
        {1.0,
         1.0,
         0.0,
         0.0,
         1e9,
         1e-5,
         {"vlt/error DEVICE-31 undefined|m1|AD|1e+09", "vlt/error DEVICE-31 undefined|m1|AS|1e-05",
          "vlt/message DEVICE-32"},
         "areas against the squared bounds, one summary"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture messages;
        // The result must be true exactly for the rows that expect no message.
        EXPECT_EQ(d->check_min_max_mos_dim(r.w, r.l, r.pd, r.ps, r.ad, r.as), r.messages.empty());
        EXPECT_EQ(messages.lines(), r.messages);
    }
}

// A star whose current can control other devices.
class source_like : public star_device {
public:
    bool is_current_available() override { return true; }
};

TEST_F(parameters, controlling_elements) {
    // The type must be registered before the first create call below names it, and the static
    // keeps this to one time however often the test runs.
    static bool const registered = [] {
        granite::circuit::devices::register_device<source_like>("test_source");
        granite::circuit::device_info::manifest::lookup("test_source").related =
            &granite::circuit::device_info::manifest::lookup(star_device::csType);
        return true;
    }();
    static_cast<void>(registered);
    // The elements are looked up by name in the circuit, so they have to be created before the
    // check runs. The device f1 is the one being controlled.
    create<source_like>(expanded("va", "test_source", {{"n", "a"}}));
    create<star_device>(expanded("rb", star_device::csType, {{"n", "a"}}));
    auto* d = create<star_device>(expanded("f1", star_device::csType, {{"n", "a"}}));
    struct row {
        std::vector<std::string> names;
        bool ok;
        std::vector<std::string> messages;
        char const* why;
    };
    // The two failures differ. After "rb", which has no current to offer, the check goes on to the
    // next name; after "nosuch" it stops, so the "rb" behind it brings no DEVICE-33.
    row const rows[] = {
        {{"va"}, true, {}, "a source gives its current"},
        {{"rb", "va"},
         false,
         {"vlt/error DEVICE-33 rb|f1"},
         "a plain element cannot; the next is still checked"},
        {{"va", "nosuch", "rb"},
         false,
         {"vlt/error DEVICE-34 nosuch|f1"},
         "a missing element stops the check"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture messages;
        EXPECT_EQ(d->check_control_source(circuit.get(), r.names, false), r.ok);
        EXPECT_EQ(messages.lines(), r.messages);
    }
}

// Two devices show both outcomes: c1 has a matrix entry on its only node, while c2 has nothing but
// a right-hand-side pair on n2 and its other pin on ground.
TEST_F(parameters, nodes_no_matrix_entry_uses_are_reported) {
    auto* d =
        create<cubic_device>(expanded("c1", cubic_device::csType, {{"n1", "p"}, {"n1", "n"}}));
    auto* e = create<cubic_device>(expanded("c2", cubic_device::csType, {{"n2", "p"}, {"0", "n"}}));
    voltaic::solver::stamps store;
    voltaic_test::message_capture messages;
    // Both pins sit on n1, so its index appears twice; a single entry in row n1 has to satisfy
    // both slots.
    d->node_indices = {net("n1")->get_index(), net("n1")->get_index()};
    d->linear_stamps.push_back(store.get_singleton(net("n1")->get_index(), net("n1")->get_index(),
                                                   &d->g, voltaic::stamp_id::linear_static));
    d->check_nodes();
    EXPECT_TRUE(messages.seen.empty()) << "two pins on one used node";
    // Index 0 is ground.
    e->node_indices = {net("n2")->get_index(), 0};
    e->own_lists().rhs_pairs.push_back(
        store.get_rhs_pair(net("n2")->get_index(), 0, &e->i, voltaic::stamp_id::nonlinear_static));
    e->check_nodes();
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/warning DEVICE-36 n2|c2"})
        << "a right-hand-side pair is no matrix entry; ground is never reported";
    // The lists point at entries obtained from the local store, so they are emptied before the
    // store goes out of scope.
    d->linear_stamps.clear();
    e->own_lists().rhs_pairs.clear();
}

} // namespace

namespace {

// One of the device's stamp lists, whatever its type (the linear list keeps its first stamp
// inside the device).
struct stamp_list_ref {
    // The two functions hide the list's type, which lets one test table name lists of different
    // types. They hold a pointer to the list, so the device that owns it must outlive this object.
    std::function<void(voltaic::solver::stamp*)> push;
    std::function<void()> clear;
    template <typename List>
    stamp_list_ref(List* list) // NOLINT(google-explicit-constructor): the tables name lists
        : push([list](voltaic::solver::stamp* s) { list->push_back(s); }),
          clear([list] { list->clear(); }) {}
};

TEST_F(parameters, the_rows_of_every_entry_kind_count_as_used_and_its_columns_do_not) {
    auto* d = create<cubic_device>(expanded("c3", cubic_device::csType, {{"a", "p"}, {"b", "n"}}));
    // This device is here so that the net "c" exists; the checks themselves run on c3 alone.
    create<cubic_device>(expanded("c4", cubic_device::csType, {{"c", "p"}, {"0", "n"}}));
    std::uint64_t const a = net("a")->get_index();
    std::uint64_t const b = net("b")->get_index();
    std::uint64_t const c = net("c")->get_index();
    // The expected warnings are written in index order as a, b, c, which is right only if the nets
    // were numbered in that order.
    ASSERT_LT(a, b);
    ASSERT_LT(b, c);
    // The pins are laid out by hand, and both lists must run in step: slot i of one names the node
    // whose index is in slot i of the other. Node a takes slots 0 and 3.
    d->pin_nodes = {net("a"), net("b"), net("c"), net("a")};
    d->node_indices = {a, b, c, a};
    voltaic::solver::stamps store;
    auto const linear = voltaic::stamp_id::linear_static;
    struct row {
        char const* why;
        // The entry is made when its row runs, not when the table is built.
        std::function<voltaic::solver::stamp*()> make;
        stamp_list_ref list;
        std::vector<std::string> warnings; // in index order
        // The kind the store is expected to hand back, which may differ from the one asked for: a
        // quartet with one row on ground comes back as a row doublet.
        std::int32_t kind;
    };
    // Rows come before columns in the arguments. get_singleton(a, b) uses row a, so b and c are
    // reported; get_col_doublet(a, c, b) uses rows a and c, so only b is; get_quartet(b, c, a, b)
    // uses rows b and c, so only a is.
    std::vector<row> const rows = {
        {"singleton: its row, not its column",
         [&] { return store.get_singleton(a, b, &d->g, linear); },
         &d->linear_stamps,
         {"vlt/warning DEVICE-36 b|c3", "vlt/warning DEVICE-36 c|c3"},
         voltaic::solver::stamp::type_singleton},
        {"negated singleton: its row",
         [&] { return store.get_neg_singleton(b, a, &d->g, linear); },
         &d->linear_stamps,
         {"vlt/warning DEVICE-36 a|c3", "vlt/warning DEVICE-36 c|c3"},
         voltaic::solver::stamp::type_neg_singleton},
        {"row doublet: its one row",
         [&] { return store.get_row_doublet(c, a, b, &d->g, linear); },
         &d->own_lists().nl_static_stamps,
         {"vlt/warning DEVICE-36 a|c3", "vlt/warning DEVICE-36 b|c3"},
         voltaic::solver::stamp::type_row_doublet},
        {"column doublet: both rows",
         [&] { return store.get_col_doublet(a, c, b, &d->g, linear); },
         &d->own_lists().nl_dynamic_stamps,
         {"vlt/warning DEVICE-36 b|c3"},
         voltaic::solver::stamp::type_col_doublet},
        {"quartet: both rows",
         [&] { return store.get_quartet(b, c, a, b, &d->g, linear); },
         &d->own_lists().freq_stamps,
         {"vlt/warning DEVICE-36 a|c3"},
         voltaic::solver::stamp::type_quartet},
        {"quartet to ground: the ground row marks nothing",
         [&] { return store.get_quartet(c, 0, a, b, &d->g, linear); },
         &d->linear_stamps,
         {"vlt/warning DEVICE-36 a|c3", "vlt/warning DEVICE-36 b|c3"},
         voltaic::solver::stamp::type_row_doublet},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic::solver::stamp* s = r.make();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->get_stamp_type(), r.kind);
        r.list.push(s);
        voltaic_test::message_capture messages;
        d->check_nodes();
        EXPECT_EQ(messages.lines(), r.warnings)
            << "a repeated pin is one candidate, named by its first slot";
        // The entry's own row marking agrees.
        std::map<std::uint64_t, bool> marks{{a, false}, {b, false}, {c, false}};
        // The entry marks its rows in a map of the three nodes. Those left unmarked must be as
        // many as the warnings, so the check and the entry agree on which rows count.
        s->mark_row(marks);
        EXPECT_EQ(static_cast<std::size_t>(std::count_if(marks.begin(), marks.end(),
                                                         [](auto const& m) { return !m.second; })),
                  r.warnings.size());
        // The list must be empty again before the next row, or this entry would go on marking its
        // nodes there.
        r.list.clear();
    }
    voltaic_test::message_capture messages;
    d->check_nodes();
    // Four pin slots but three warnings, because node a is reported once.
    EXPECT_EQ(messages.lines().size(), 3U) << "no entry: every non-ground node is reported";
}

TEST_F(parameters, entries_spread_over_the_lists_mark_their_rows_together) {
    // The check may stop reading entries once every node is marked; entries after that point
    // (an empty one, one of another list, one that marks a map) change nothing, and nodes a
    // later list alone marks still count.
    auto* d = create<cubic_device>(expanded("c5", cubic_device::csType, {{"a", "p"}, {"b", "n"}}));
    create<cubic_device>(expanded("c6", cubic_device::csType, {{"c", "p"}, {"0", "n"}}));
    std::uint64_t const a = net("a")->get_index();
    std::uint64_t const b = net("b")->get_index();
    std::uint64_t const c = net("c")->get_index();
    d->pin_nodes = {net("a"), net("b"), net("c")};
    d->node_indices = {a, b, c};
    voltaic::solver::stamps store;
    auto const linear = voltaic::stamp_id::linear_static;
    using entries = std::vector<std::pair<stamp_list_ref, voltaic::solver::stamp*>>;
    struct row {
        char const* why;
        // Yields pairs of a list and the entry to put in it, in the order of pushing. A null
        // pointer stands for an empty entry, which the check has to step over.
        std::function<entries()> make;
        std::vector<std::string> warnings;
    };
    // In the first row a, b and c are all marked by the second entry, so the rest adds nothing. In
    // the second, c appears only in the last list. The third marks a twice, which must not pass
    // for two nodes. In the last, c is used as a column only and is therefore still reported.
    std::vector<row> const rows = {
        {"every row in the first list, an empty entry after it",
         [&] {
             return entries{
                 {&d->linear_stamps, store.get_singleton(a, a, &d->g, linear)},
                 {&d->linear_stamps, store.get_col_doublet(b, c, a, &d->g, linear)},
                 {&d->linear_stamps, nullptr},
                 {&d->own_lists().freq_stamps, store.get_singleton(a, b, &d->g, linear)}};
         },
         {}},
        {"the last row only in the last list",
         [&] {
             return entries{
                 {&d->linear_stamps, store.get_singleton(a, b, &d->g, linear)},
                 {&d->own_lists().nl_static_stamps, nullptr},
                 {&d->own_lists().nl_dynamic_stamps, store.get_singleton(b, a, &d->g, linear)},
                 {&d->own_lists().freq_stamps, store.get_row_doublet(c, a, b, &d->g, linear)}};
         },
         {}},
        {"one row marked twice before the others are",
         [&] {
             return entries{
                 {&d->linear_stamps, store.get_singleton(a, b, &d->g, linear)},
                 {&d->linear_stamps, store.get_singleton(a, c, &d->g, linear)},
                 {&d->own_lists().nl_static_stamps, store.get_singleton(b, a, &d->g, linear)},
                 {&d->own_lists().freq_stamps, store.get_singleton(c, a, &d->g, linear)}};
         },
         {}},
        {"two rows marked, the third never",
         [&] {
             return entries{
                 {&d->linear_stamps, store.get_singleton(a, c, &d->g, linear)},
                 {&d->linear_stamps, store.get_singleton(a, c, &d->g, linear)},
                 {&d->own_lists().nl_static_stamps, store.get_neg_singleton(b, c, &d->g, linear)}};
         },
         {"vlt/warning DEVICE-36 c|c5"}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        for (auto const& [list, entry] : r.make()) {
            list.push(entry);
        }
        voltaic_test::message_capture messages;
        d->check_nodes();
        EXPECT_EQ(messages.lines(), r.warnings);
        // Emptied on its own because its type differs from that of the other three lists, whose
        // pointers share one type and can go through a single loop.
        d->linear_stamps.clear();
        for (auto* list : {&d->own_lists().nl_static_stamps, &d->own_lists().nl_dynamic_stamps,
                           &d->own_lists().freq_stamps}) {
            list->clear();
        }
    }
}

} // namespace
