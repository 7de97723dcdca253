/*
 * Exercises the option registry: typed values, the precedence of value sources, parsing from text,
 * aliases, cloning, the shared instance and cached reads. Most tests build a local registry,
 * change it through typed setters or extract_option, then read back the value, source or state.
 * Rejected text shows up twice, as a false return and as a message on the error channel, which a
 * small listener collects for the duration of a scope. The last three tests work on the
 * process-wide registry, so what they register there outlives the test until a shutdown empties
 * it.
 */
#include "osprey/event/transmitter.h"
#include "osprey/options.h"
#include "osprey/output/default_printer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

using osprey::option;
using osprey::options;

namespace {
// Collects error messages sent while it is in scope. Members are destroyed in reverse order, so
// the connection is cut before the vector goes away; keep texts declared first. The handler
// captures this, so the object has to stay where it was constructed.
struct error_log {
    std::vector<std::string> texts;
    boost::signals2::scoped_connection c;
    error_log()
        : c(osprey::event::connect("osprey/error", [this](boost::any& a) {
              texts.push_back(osprey::default_osprey_output::text_of(a));
          })) {}
};
} // namespace

// An option without a type reads as integer 0, yet reading it as a string throws instead of giving
// empty text.
TEST(options, new_option_is_untyped_integer_zero_unset) {
    option o("x");
    EXPECT_EQ(o.get_type(), option::untyped);
    EXPECT_EQ(o.get_state(), option::unset);
    EXPECT_EQ(o.get_source(), option::none);
    EXPECT_EQ(o.get_value_as<int>(), 0);
    EXPECT_THROW((void)o.get_value_as<std::string>(), osprey::invalid_option_type);
}

TEST(options, precedence_of_application_default_application_set_and_command_line) {
    struct step {
        char const* what;
        int action; // 0 set flag true, 1 set flag false, 2 from command line, 3 from netlist
                    // (appset text)
        double value;
        double expect;
        option::et_source_type source;
        int state;
    };
    // The rows share one registry and depend on their order: each starts from the value, source
    // and state the row before it left behind.
    step const steps[] = {
        {"first value becomes the default", 0, 1.0, 1.0, option::appdef, option::defaulted},
        {"flag false keeps state and source", 1, 2.0, 2.0, option::appdef, option::defaulted},
        {"flag true marks it set by the application", 0, 3.0, 3.0, option::appset, option::set},
        {"the command line wins", 2, 4.0, 4.0, option::cmdln, option::set},
        {"an application value no longer changes it", 0, 5.0, 4.0, option::cmdln, option::set},
        {"nor does another source's text", 3, 6.0, 4.0, option::cmdln, option::set},
    };
    options reg;
    for (auto const& s : steps) {
        SCOPED_TRACE(s.what);
        switch (s.action) {
        case 0:
            reg.set_option_as<double>("tol", s.value);
            break;
        case 1:
            // With the flag false the value moves from 1.0 to 2.0, while the option still counts
            // as defaulted.
            reg.get_or_create("tol").set_value_as<double>(s.value, false);
            break;
        case 2:
            EXPECT_TRUE(reg.extract_option("tol", std::to_string(s.value), option::cmdln));
            break;
        case 3:
            // False is the expected answer here: the text is a valid number, but the command line
            // already owns the option, so 6.0 is refused and 4.0 stays.
            EXPECT_FALSE(reg.extract_option("tol", std::to_string(s.value), option::appset));
            break;
        }
        EXPECT_DOUBLE_EQ(reg.get_option_as<double>("tol"), s.expect);
        EXPECT_EQ(reg.find("tol")->get_source(), s.source);
        EXPECT_EQ(reg.find("tol")->get_state(), s.state);
    }
    // The default is the first value, 1.0. Neither the unflagged 2.0 nor the command line's 4.0
    // replaced it.
    EXPECT_DOUBLE_EQ(reg.find("tol")->get_default_as<double>(), 1.0);
}

TEST(options, registry_errors_carry_the_exact_texts) {
    options reg;
    reg.set_option_as<int>("n", 3);
    try {
        (void)reg.get_option_as<int>("missing");
        FAIL();
    } catch (osprey::invalid_option const& e) {
        EXPECT_STREQ(e.what(), "osprey::invalid_option: Invalid option requested: missing");
    }
    try {
        (void)reg.get_option_as<std::string>("n");
        FAIL();
    } catch (osprey::invalid_option_type const& e) {
        EXPECT_STREQ(e.what(), "osprey::invalid_option_type: Invalid option type");
    }
    // The first set fixed the type as int, so a later set with another type throws rather than
    // converting.
    EXPECT_THROW(reg.set_option_as<std::string>("n", "text"), osprey::invalid_option_type);
}

TEST(options, extract_option_parses_by_type) {
    struct row {
        char const* text;
        bool ok;
        bool expect;
    };
    row const bools[] = {{"1", true, true},       {"YES", true, true}, {"on", true, true},
                         {"True", true, true},    {"y", true, true},   {"t", true, true},
                         {"0", true, false},      {"No", true, false}, {"off", true, false},
                         {"FALSE", true, false},  {"n", true, false},  {"f", true, false},
                         {"maybe", false, false}, {"", false, false}};
    options reg;
    for (auto const& r : bools) {
        SCOPED_TRACE(r.text);
        // Without this, a parse that returned true but stored nothing could pass on the value left
        // by the previous row. For "YES" the option holds false first, so reading true proves the
        // text was applied.
        reg.set_option_as<bool>("b", !r.expect); // put the opposite in first
        // Made anew for each row, so the count covers this row's extract_option alone: none when
        // accepted, one when refused.
        error_log log;
        EXPECT_EQ(reg.extract_option("b", r.text, option::appset), r.ok);
        if (r.ok) {
            EXPECT_EQ(reg.get_option_as<bool>("b"), r.expect);
        }
        EXPECT_EQ(log.texts.size(), r.ok ? 0u : 1u);
    }
    reg.set_option_as<int>("i", 1);
    reg.set_option_as<double>("d", 1.0);
    struct num {
        char const* name;
        char const* text;
        bool ok;
    };
    // The whole text has to be a number of the option's type. "4.5" is no int, "1k" and "1p" show
    // that scale suffixes are refused, and " 3" that a leading blank is too.
    num const nums[] = {{"i", "42", true},  {"i", "-7", true},  {"i", "4.5", false},
                        {"i", "1k", false}, {"i", " 3", false}, {"d", "2.5e-3", true},
                        {"d", "1p", false}, {"d", "abc", false}};
    for (auto const& r : nums) {
        SCOPED_TRACE(std::string(r.name) + "=" + r.text);
        error_log log;
        EXPECT_EQ(reg.extract_option(r.name, r.text, option::appset), r.ok);
        EXPECT_EQ(log.texts.empty(), r.ok);
        if (!r.ok) {
            // Stops the test when nothing was logged, since the next line indexes the first entry.
            ASSERT_EQ(log.texts.size(), 1u);
            EXPECT_NE(log.texts[0].find(r.name), std::string::npos);
        }
    }
    // -7 was the last accepted text for this option; the three refused ones after it left the
    // value alone.
    EXPECT_EQ(reg.get_option_as<int>("i"), -7);
    EXPECT_DOUBLE_EQ(reg.get_option_as<double>("d"), 2.5e-3);
}

TEST(options, extract_option_on_an_unregistered_name_reports_and_changes_nothing) {
    options reg;
    error_log log;
    // Text can't create an option: the name must have been registered before, even for the command
    // line.
    EXPECT_FALSE(reg.extract_option("nosuch", "1", option::cmdln));
    EXPECT_FALSE(reg.has("nosuch"));
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_NE(log.texts[0].find("nosuch"), std::string::npos);
}

TEST(options, mapped_text_accepts_only_its_choices) {
    options reg;
    reg.set_option_as<osprey::mapped_string>(
        "method", osprey::mapped_string({{"trap", 1}, {"gear", 2}}, "trap"));
    error_log log;
    // Choices match without regard to case, so "GEAR" selects "gear" and its number 2.
    EXPECT_TRUE(reg.extract_option("method", "GEAR", option::appset));
    EXPECT_EQ(reg.get_option_as<osprey::mapped_string>("method").get_number(), 2);
    EXPECT_FALSE(reg.extract_option("method", "euler", option::appset));
    // The log spans both calls, so a count of one also shows that the accepted text reported
    // nothing.
    EXPECT_EQ(log.texts.size(), 1u);
}

TEST(options, aliases_follow_while_they_hold_the_application_default) {
    options reg;
    reg.set_option_as<double>("reltol", 1e-3);
    reg.add_alias("reltol", "rtol");
    // The alias was never set itself, so it moves from 1e-3 to 1e-4 along with its target.
    reg.set_option_as<double>("reltol", 1e-4);
    EXPECT_DOUBLE_EQ(reg.get_option_as<double>("rtol"), 1e-4);
    reg.set_option_as<double>("rtol", 5e-4); // the alias now has a value of its own
    reg.set_option_as<double>("reltol", 1e-5);
    EXPECT_DOUBLE_EQ(reg.get_option_as<double>("rtol"), 5e-4);
}

TEST(options, clone_is_deep_and_relinks_aliases) {
    options a;
    a.set_option_as<std::string>("name", "x");
    a.set_option_as<int>("n", 1);
    a.add_alias("n", "count");
    options b;
    b.clone(a);
    a.set_option_as<std::string>("name", "changed");
    EXPECT_EQ(b.get_option_as<std::string>("name"), "x");
    // Setting n in the clone must reach the clone's own count. If the copied alias still pointed
    // into the source registry, b would not read 9 here.
    b.set_option_as<int>("n", 9);
    EXPECT_EQ(b.get_option_as<int>("count"), 9);
    EXPECT_EQ(a.get_option_as<int>("count"), 1);
    b.restore_defaults();
    // The default travels with the clone: 1 was the first value given to n in the source registry.
    EXPECT_EQ(b.get_option_as<int>("n"), 1);
    b.clear();
    EXPECT_FALSE(b.has("n"));
}

TEST(options, easy_init_chains_text_defaults) {
    // The result of the first call can be called again with another name and text, so one
    // statement registers several options.
    osprey::options_easy_init("test_easy_a", "1")("test_easy_b", "two");
    EXPECT_EQ(options::instance().get_option_as<std::string>("test_easy_b"), "two");
    EXPECT_EQ(options::instance().find("test_easy_a")->get_source(), option::appdef);
}

// The shared registry is handed out without its lock once made: after a shutdown the next
// request must make a new, empty one (a kept pointer would hand out the deleted registry), and
// threads asking at once all get the same registry.
TEST(options, the_shared_registry_is_made_anew_after_a_shutdown) {
    options::instance().set_option_as<int>("test_shutdown_kept", 7);
    ASSERT_NE(options::instance().find("test_shutdown_kept"), nullptr);
    // References and pointers obtained from the shared registry before this call must not be used
    // after it; the test asks for the instance again each time.
    options::shutdown();
    EXPECT_EQ(options::instance().find("test_shutdown_kept"), nullptr) << "a fresh registry";
    options::instance().set_option_as<int>("test_shutdown_kept", 8);
    EXPECT_EQ(options::instance().get_option_as<int>("test_shutdown_kept"), 8);

    // Leaves no registry in place, so the threads below compete to create it rather than finding
    // one ready.
    options::shutdown();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element without a lock and the vector
    // never reallocates under them.
    std::vector<options*> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &options::instance(); });
    // Joining first makes the threads' writes visible to the comparisons below.
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ(p, &options::instance()) << "one registry for all threads";
    EXPECT_EQ(options::instance().find("test_shutdown_kept"), nullptr);
}

// A kept read is only right while no option changed: every way of changing one must show in
// the next read, and a read of an option not yet registered must fail every time.
TEST(options, cached_reads_follow_every_change) {
    options::instance().set_option_as<double>("test_cached_x", 1.0);
    options::instance().add_alias("test_cached_x", "test_cached_y");
    osprey::cached_option<double> x("test_cached_x");
    osprey::cached_option<double> y("test_cached_y");
    // These first reads fill both caches; without them the first step could not reveal a stale
    // value.
    EXPECT_EQ(x.get(), 1.0);
    EXPECT_EQ(y.get(), 1.0);
    struct step {
        char const* what;
        std::function<void()> change;
        double x, y; // y is an alias of x: it follows while it holds the application default
    };
    option copy("other");
    copy.set_value_as<double>(7.0);
    // Steps build on one another. Restoring defaults takes both names from 4.0 back to 1.0, and
    // the final assignment touches the alias alone, so x stays 1.0 while y reads 7.0.
    step const steps[] = {
        {"set by the application",
         [] { options::instance().set_option_as<double>("test_cached_x", 2.0); }, 2.0, 2.0},
        {"from the netlist's text",
         [] { options::instance().extract_option("test_cached_x", "3", option::appset); }, 3.0,
         3.0},
        {"through the option itself",
         [] { options::instance().find("test_cached_x")->set_value_as<double>(4.0); }, 4.0, 4.0},
        {"defaults restored", [] { options::instance().restore_defaults(); }, 1.0, 1.0},
        {"the option assigned", [&copy] { *options::instance().find("test_cached_y") = copy; }, 1.0,
         7.0},
    };
    for (step const& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(x.get(), s.x);
        EXPECT_EQ(y.get(), s.y);
    }
    osprey::cached_option<double> late("test_cached_late");
    EXPECT_THROW((void)late.get(), osprey::invalid_option);
    EXPECT_THROW((void)late.get(), osprey::invalid_option) << "a failed read keeps nothing";
    options::instance().set_option_as<double>("test_cached_late", 5.0);
    // The same reader that failed twice now succeeds, so a failure is not remembered either.
    EXPECT_EQ(late.get(), 5.0);
    // Emptying or copying any registry counts too (the present one may be replaced so).
    options other;
    // The counter is shared by all registries: changes to this local one must raise it too. Only
    // an increase is required, not a particular step.
    std::uint64_t const before = options::generation();
    other.clone(options::instance());
    EXPECT_GT(options::generation(), before);
    std::uint64_t const cloned = options::generation();
    other.clear();
    EXPECT_GT(options::generation(), cloned);
}
