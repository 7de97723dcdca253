// The hierarchy exceptions: every class's text, its base, and copies thrown again.
#include "granite/circuit/hierarchical/errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace granite::circuit::hierarchy;

struct error_row {
    // The throw is wrapped in a function so that it happens inside the loop's try block and not
    // while the table is being built.
    std::function<void()> raise;
    char const* base; // "invalid", "duplicate" or "illegal"
    std::string text;
};

// E is named by the caller and A is deduced, possibly as empty for classes without an argument.
// The lambda captures by copy, as the parameters are gone once raiser returns; for string literals
// it copies only the pointer, which stays valid because literals live for the whole program.
template <class E, class... A> std::function<void()> raiser(A... args) {
    return [=] { throw E(args...); };
}

// Being a std::string, the prefix makes p + "..." a concatenation; two literals could not be
// joined with + at all.
std::string const p = "granite::circuit::hierarchy::";

TEST(hierarchy_errors, every_class_carries_its_qualified_name_phrase_and_argument) {
    // Texts are compared exactly, so a changed phrase in a class needs the same change in its row.
    // An empty argument is accepted and leaves the text ending in the colon and space, as the
    // second invalid_model row shows. A new exception class needs a row of its own, since nothing
    // here finds classes by itself.
    error_row const rows[] = {
        {raiser<invalid_instance>("x1"), "invalid",
         p + "invalid_instance: Invalid instance requested: x1"},
        {raiser<invalid_subcircuit>("sub(a)"), "invalid",
         p + "invalid_subcircuit: Invalid subcircuit requested: sub(a)"},
        {raiser<invalid_model>("mod(x)"), "invalid",
         p + "invalid_model: Invalid model requested: mod(x)"},
        {raiser<invalid_model>(""), "invalid", p + "invalid_model: Invalid model requested: "},
        {raiser<invalid_paramset>("ps(p)"), "invalid",
         p + "invalid_paramset: Invalid paramset requested: ps(p)"},
        {raiser<invalid_parameter>("w"), "invalid",
         p + "invalid_parameter: Invalid parameter requested: w"},
        {raiser<invalid_change>(), "invalid", p + "invalid_change: Invalid change requested"},
        {raiser<invalid_age_model>("hci"), "invalid",
         p + "invalid_age_model: Invalid age_model requested: hci"},
        {raiser<invalid_hdl_file>("hdlfile(a.va)"), "invalid",
         p + "invalid_hdl_file: Invalid HDL file requested: hdlfile(a.va)"},
        {raiser<invalid_hdl_file_path>("/no/a.va"), "invalid",
         p + "invalid_hdl_file_path: Invalid HDL file path requested: /no/a.va"},
        {raiser<invalid_hdl_file_extension>("a.txt"), "invalid",
         p + "invalid_hdl_file_extension: Invalid HDL file extension requested: a.txt"},
        {raiser<invalid_hdl_module>("hdlvamodule(m)"), "invalid",
         p + "invalid_hdl_module: Invalid HDL module requested: hdlvamodule(m)"},
        {raiser<invalid_hdl_module_in_file>("amp", "lib.va"), "invalid",
         p + "invalid_hdl_module_in_file: Invalid HDL module: amp in lib.va"},
        {raiser<invalid_hdl_pin>("d"), "invalid",
         p + "invalid_hdl_pin: Invalid HDL pin requested: d"},
        {raiser<invalid_hdl_parameter>("g"), "invalid",
         p + "invalid_hdl_parameter: Invalid HDL parameter requested: g"},
        {raiser<invalid_hdl_paramset>("q"), "invalid",
         p + "invalid_hdl_paramset: Invalid HDL paramset requested: q"},
        {raiser<invalid_hdl_connect_rules>("r"), "invalid",
         p + "invalid_hdl_connect_rules: Invalid HDL connect_rules requested: r"},
        {raiser<duplicate_instance>("r1"), "duplicate",
         p + "duplicate_instance: Duplicate instance found: r1"},
        {raiser<duplicate_subcircuit>(""), "duplicate",
         p + "duplicate_subcircuit: Duplicate subcircuit found: "},
        {raiser<duplicate_model>("nch"), "duplicate",
         p + "duplicate_model: Duplicate model found: nch"},
        {raiser<duplicate_paramset>("ps1"), "duplicate",
         p + "duplicate_paramset: Duplicate paramset found: ps1"},
        {raiser<duplicate_global_net>("vdd"), "duplicate",
         p + "duplicate_global_net: Duplicate global net found: vdd"},
        {raiser<duplicate_hdl_file>("f"), "duplicate",
         p + "duplicate_hdl_file: Duplicate HDL file found: f"},
        {raiser<duplicate_hdl_module>("m"), "duplicate",
         p + "duplicate_hdl_module: Duplicate HDL module found: m"},
        {raiser<duplicate_hdl_paramset>("s"), "duplicate",
         p + "duplicate_hdl_paramset: Duplicate HDL paramset found: s"},
        {raiser<duplicate_hdl_connect_rules>("c"), "duplicate",
         p + "duplicate_hdl_connect_rules: Duplicate HDL connect_rules found: c"},
        {raiser<duplicate_hdl_module_in_file>("amp", "lib.va"), "duplicate",
         p + "duplicate_hdl_module_in_file: Duplicate HDL module found in the same file: amp in "
             "lib.va"},
        {raiser<duplicate_hdl_discipline_in_file>("electrical", "d.vams"), "duplicate",
         p + "duplicate_hdl_discipline_in_file: Duplicate HDL discipline found in the same file: "
             "electrical in d.vams"},
        {raiser<duplicate_hdl_connect_rules_in_file>("cr", "c.vams"), "duplicate",
         p + "duplicate_hdl_connect_rules_in_file: Duplicate HDL connectrules found in the same "
             "file: cr in c.vams"},
        {raiser<illegal_change_root>(), "illegal",
         p + "illegal_change_root: It is illegal to ask for the root subcircuit on an change."},
        {raiser<illegal_operation>("copy constructor"), "illegal",
         p + "illegal_operation: It is illegal call the method \"copy constructor\" on the "
             "requested object."},
    };
    for (auto const& row : rows) {
        // Adds the row's expected text to a failure message, which would otherwise not tell which
        // row of the loop failed.
        SCOPED_TRACE(row.text);
        // Both strings start empty for each row, so a raise that throws nothing fails the
        // comparisons below. An exception outside the three bases leaves the loop, and the
        // remaining rows are not checked.
        std::string caught_base;
        std::string text;
        try {
            row.raise();
        } catch (invalid const& e) {
            caught_base = "invalid";
            text = e.what();
        } catch (duplicate const& e) {
            caught_base = "duplicate";
            text = e.what();
        } catch (illegal const& e) {
            caught_base = "illegal";
            text = e.what();
        }
        // The left side is a std::string, so this compares characters and not the addresses of two
        // literals.
        EXPECT_EQ(caught_base, row.base);
        EXPECT_EQ(text, row.text);
    }
}

TEST(hierarchy_errors, in_file_classes_name_the_item_alone) {
    // The message joins both arguments, as in "amp in lib.va", but get_name() returns only the
    // first; the file can be read only from the text here.
    EXPECT_EQ(invalid_hdl_module_in_file("amp", "lib.va").get_name(), "amp");
    EXPECT_EQ(duplicate_hdl_module_in_file("amp", "lib.va").get_name(), "amp");
    EXPECT_EQ(duplicate_hdl_discipline_in_file("electrical", "d.vams").get_name(), "electrical");
    EXPECT_EQ(duplicate_hdl_connect_rules_in_file("cr", "c.vams").get_name(), "cr");
}

TEST(hierarchy_errors, bases_are_std_exceptions_with_empty_default_texts) {
    // EXPECT_STREQ tells a null pointer from an empty string, so this also requires what() to
    // return a real, empty text by default.
    EXPECT_STREQ(invalid().what(), "");
    EXPECT_STREQ(duplicate().what(), "");
    EXPECT_STREQ(illegal().what(), "");
    // Holding the object by its standard base checks that the conversion is allowed and that
    // what() still reaches the derived text through a virtual call.
    std::unique_ptr<std::exception> const e = std::make_unique<invalid_model>("mod(x)");
    EXPECT_EQ(std::string(e->what()), p + "invalid_model: Invalid model requested: mod(x)");
}

TEST(hierarchy_errors, a_copy_thrown_again_keeps_class_and_text) {
    try {
        try {
            throw invalid_subcircuit("sub(x)");
        } catch (invalid_subcircuit const& e) {
            // A throw with an operand uses the static type of that operand, so the copy must be
            // declared as invalid_subcircuit; a copy declared as the base invalid would be sliced
            // and miss the outer handler. The original is destroyed when the inner handler ends,
            // so the copy has to carry a text that does not depend on it.
            invalid_subcircuit const copy = e;
            throw copy;
        }
    } catch (invalid_subcircuit const& again) {
        EXPECT_EQ(std::string(again.what()),
                  p + "invalid_subcircuit: Invalid subcircuit requested: sub(x)");
        // Leaves the test on success, since control would otherwise go on to the FAIL after the
        // handler.
        return;
    }
    FAIL() << "the copy was not caught as its class";
}

} // namespace
