// The parser registry: dialects by name and by extension, and the default dialect.
#include <granite/parser/framework.h>
#include <granite/parser/parser_base.h>
#include <granite/parser/task.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using granite::parser::framework;

// The registry is one object for the whole process. It is shut down before each test as well as
// after it, so that what an earlier test registered cannot change the default dialect or the
// extensions seen here.
class registry_test : public ::testing::Test {
protected:
    void SetUp() override { framework::shutdown(); }
    void TearDown() override { framework::shutdown(); }
};

framework::factory nothing() {
    return []() -> granite::parser::parser_base* { return nullptr; };
}

TEST_F(registry_test, extensions_map_to_dialects_and_fall_back_to_the_first_registered) {
    auto& r = framework::instance();
    EXPECT_EQ(r.get_default_parser(), "") << "no default before any dialect registers";
    EXPECT_EQ(r.get_parser_name("cir"), "");

    // The first dialect registered becomes the default, so voltaic3 has to come before spectre
    // here.
    r.register_parser("voltaic3", nothing());
    r.register_extension("vlt", "voltaic3");
    r.register_extension("sp3", "voltaic3");
    r.register_parser("spectre", nothing());
    // The dot is optional both here and in the query: "scs" and ".scs" name one entry.
    r.register_extension(".scs", "spectre");

    struct row {
        char const* extension;
        char const* expected;
        char const* why;
    };
    // The default answers both for an empty extension and for an unowned one, so a name returned
    // here does not prove ownership; is_extension_registered tells the two apart.
    row const rows[] = {
        {"", "voltaic3", "an empty extension gives the default"},
        {"sp3", "voltaic3", "stored with a leading dot, asked without"},
        {".sp3", "voltaic3", "asked with the dot"},
        {"scs", "spectre", "registered with the dot, asked without"},
        {"cir", "voltaic3", "an unowned extension gives the default"},
        {"SP3", "voltaic3",
         "extensions compare exactly: the upper-case form is unowned, hence default"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(r.get_parser_name(row.extension), row.expected);
    }
    EXPECT_TRUE(r.is_extension_registered("vlt"));
    EXPECT_TRUE(r.is_extension_registered(".vlt"));
    EXPECT_FALSE(r.is_extension_registered("cir"));
    EXPECT_EQ(r.get_default_parser(), "voltaic3") << "the second dialect must not take the default";
}

TEST_F(registry_test, a_second_registration_moves_the_extension_and_replaces_the_factory) {
    auto& r = framework::instance();
    int made = 0;
    r.register_parser("a", nothing());
    r.register_parser("b", nothing());
    r.register_extension("x", "a");
    r.register_extension("x", "b");
    // An extension has one owner, and the last registration wins.
    EXPECT_EQ(r.get_parser_name("x"), "b");

    // The counter tells this factory from the first one, since both return null.
    r.register_parser("a", [&made]() -> granite::parser::parser_base* {
        ++made;
        return nullptr;
    });
    // Stops the test on null, because the pointer is dereferenced next.
    ASSERT_NE(r.find_factory("a"), nullptr);
    (void)(*r.find_factory("a"))();
    EXPECT_EQ(made, 1) << "the later factory of a name replaces the earlier one";
    EXPECT_EQ(r.find_factory("A"), nullptr) << "factories are looked up by exact name";
}

// The loader is asked only for a name without a factory, and what it registers is found.
std::vector<std::string> glAsked;
// Plays the part of a loader that knows one dialect. It registers "late" while the registry is
// still busy with the look-up, and logs each name so that needless calls show.
bool register_when_asked(std::string const& name) {
    glAsked.push_back(name);
    if (name != "late")
        return false;
    framework::instance().register_parser(name, nothing());
    return true;
}

TEST_F(registry_test, a_missing_factory_is_asked_of_the_loader) {
    auto& r = framework::instance();
    glAsked.clear();
    r.register_parser("early", nothing());
    // Returns null and leaves no trace: the same name is still asked of the loader once one is
    // set.
    EXPECT_EQ(r.load_factory("late"), nullptr) << "no loader yet";
    r.set_loader(&register_when_asked);
    EXPECT_NE(r.load_factory("early"), nullptr);
    EXPECT_TRUE(glAsked.empty()) << "a stored factory asks no loader";
    EXPECT_FALSE(r.has_factory("late")) << "a plain look-up loads nothing";
    EXPECT_TRUE(glAsked.empty());
    // Path of the call: no factory is stored, the loader registers one, and the registry looks
    // again and finds it.
    auto const* made = r.load_factory("late");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, r.find_factory("late"));
    // The second request is served from the registry, with the same pointer.
    EXPECT_EQ(r.load_factory("late"), made);
    EXPECT_EQ(r.load_factory("none"), nullptr) << "the loader did not register it";
    // "late" appears once although it was loaded twice after the loader was set, and "early" not
    // at all.
    EXPECT_EQ(glAsked, (std::vector<std::string>{"late", "none"}));
    // A dialect that arrives through the loader does not displace the default either.
    EXPECT_EQ(r.get_default_parser(), "early");
}

TEST_F(registry_test, clear_and_shutdown_forget_everything) {
    auto& r = framework::instance();
    r.register_parser("a", nothing());
    r.register_extension("x", "a");
    r.clear();
    // With the default forgotten, the fall-back has nothing to give and the answer is the empty
    // string.
    EXPECT_EQ(r.get_parser_name(""), "");
    EXPECT_EQ(r.get_parser_name("x"), "");
    EXPECT_FALSE(r.has_factory("a"));

    r.register_parser("b", nothing());
    EXPECT_EQ(r.get_default_parser(), "b") << "after clear the next dialect becomes the default";
    framework::shutdown();
    // The registry is fetched anew after shutdown; the reference r from before it is not used
    // again.
    EXPECT_FALSE(framework::instance().has_factory("b"));
    EXPECT_EQ(framework::instance().get_default_parser(), "");
}

TEST_F(registry_test, creates_empty_tasks) {
    auto t = framework::instance().create_task();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->get_netlists().empty());
}

} // namespace
