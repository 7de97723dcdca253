/*
 * Checks the texts and base classes of two parallel exception families, one for the circuit
 * database and one for device descriptions. Most cases are table rows that pair a throwing
 * function with the expected text and family base; check_rows throws each row twice, first to be
 * caught by the family base and then by std::exception. Exceptions built from an id are matched
 * against patterns, because their text contains a number that is not known beforehand. The
 * remaining tests cover the empty text of the bases and the separation of the two families.
 */
#include "granite/circuit/flattened/device_info/exceptions.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/id.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace gc = granite::circuit;
namespace di = granite::circuit::device_info;

// One row per constructor: how to throw it, the text it must carry, and which family base
// must catch it (true: invalid, false: duplicate).
struct row {
    // Wrapping the throw in a function lets one table hold unrelated exception types, and each
    // call throws a fresh object.
    std::function<void()> raise;
    // The whole of what(), with the qualified class name in front.
    std::string text;
    bool invalid_family;
};

// The bases are template parameters because each namespace has its own duplicate and invalid. An
// exception derived from neither passes both handlers and leaves the function, so the rows after
// it are not run.
template <typename Duplicate, typename Invalid> void check_rows(std::vector<row> const& rows) {
    for (row const& r : rows) {
        // All rows share the same expectations, so the text in the trace is what identifies a
        // failing row.
        SCOPED_TRACE(r.text);
        // Through the family base ...
        try {
            r.raise();
            // Reached only if raise returns. The failure is not fatal, so the remaining rows are
            // still checked.
            ADD_FAILURE() << "nothing thrown";
        } catch (Invalid const& e) {
            // Which handler runs shows the real base; the flag only says which one was expected.
            EXPECT_TRUE(r.invalid_family);
            // r.text is a std::string, so the characters are compared and not the pointers.
            EXPECT_EQ(e.what(), r.text);
        } catch (Duplicate const& e) {
            EXPECT_FALSE(r.invalid_family);
            EXPECT_EQ(e.what(), r.text);
        }
        // ... and through the standard base, with the same text.
        try {
            // A row that throws nothing is silent here, since the first block has already reported
            // it.
            r.raise();
        } catch (std::exception const& e) {
            EXPECT_EQ(e.what(), r.text);
        }
    }
}

TEST(exceptions, circuit_family_texts) {
    // Each row adds the class name to this prefix, so an exception that carries the name of
    // another class fails. For duplicate_parameter("w") the whole text is
    // "granite::circuit::duplicate_parameter: Duplicate parameter found: w".
    std::string const p = "granite::circuit::";
    // Constructors of one class get a row each where their wording differs: invalid_parameter()
    // ends at "requested", while invalid_parameter("l") goes on with ": l". The string form of
    // invalid_id says "lookup", unlike the form taking an id, which is checked in id_texts.
    // prf_cache_error has no fixed phrase of its own: the caller's message follows the class name
    // unchanged.
    std::vector<row> const rows = {
        {[] { throw gc::duplicate_parameter("w"); },
         p + "duplicate_parameter: Duplicate parameter found: w", false},
        {[] { throw gc::duplicate_device_type("resistor"); },
         p + "duplicate_device_type: Duplicate device type found: resistor", false},
        {[] { throw gc::duplicate_parameter_alias("a"); },
         p + "duplicate_parameter_alias: Duplicate parameter alias found: a", false},
        {[] { throw gc::duplicate_pin_current("i"); },
         p + "duplicate_pin_current: Duplicate pin current found: i", false},
        {[] { throw gc::invalid_id(std::string("nope")); },
         p + "invalid_id: Invalid id lookup requested: nope", true},
        {[] { throw gc::invalid_parameter(); },
         p + "invalid_parameter: Invalid parameter requested", true},
        {[] { throw gc::invalid_parameter("l"); },
         p + "invalid_parameter: Invalid parameter requested: l", true},
        {[] { throw gc::invalid_parameter_type(); },
         p + "invalid_parameter_type: Invalid parameter type", true},
        // One argument says "requested", like a missing parameter.
        {[] { throw gc::invalid_parameter_type("l"); },
         p + "invalid_parameter_type: Invalid parameter requested: l", true},
        // The type (second argument) comes before the parameter (first argument).
        {[] { throw gc::invalid_parameter_type("vth0", "double"); },
         p + "invalid_parameter_type: Invalid parameter type requested: double from parameter vth0",
         true},
        {[] { throw gc::invalid_parameter_default_type("tnom"); },
         p + "invalid_parameter_default_type: Invalid parameter default requested: tnom", true},
        {[] { throw gc::invalid_hdl_object("m"); }, p + "invalid_hdl_object: Invalid HDL object: m",
         true},
        {[] { throw gc::invalid_hdl_file("f.va"); }, p + "invalid_hdl_file: Invalid HDL file: f.va",
         true},
        {[] { throw gc::invalid_hdl_file_path("/x"); },
         p + "invalid_hdl_file_path: Invalid HDL file path: /x", true},
        {[] { throw gc::invalid_hdl_file_extension(".q"); },
         p + "invalid_hdl_file_extension: Invalid HDL file extension: .q", true},
        {[] { throw gc::invalid_device_type("x"); },
         p + "invalid_device_type: Invalid device type: x", true},
        {[] { throw gc::invalid_reducer_device_type(); },
         p + "invalid_reducer_device_type: Invalid reducer device enumerated value", true},
        {[] { throw gc::invalid_analysis("tran"); },
         p + "invalid_analysis: Invalid analysis requested: tran", true},
        {[] { throw gc::prf_cache_error("results file \"a.prf\" does not exist"); },
         p + "prf_cache_error: results file \"a.prf\" does not exist", true},
        {[] { throw gc::invalid_pin_current(); },
         p + "invalid_pin_current: Invalid pin current requested", true},
        {[] { throw gc::invalid_pin_current("d"); },
         p + "invalid_pin_current: Invalid pin current requested: d", true},
        {[] { throw gc::invalid_output_parameter_alias(); },
         p + "invalid_output_parameter_alias: Aliases are not allowed for device output variables "
             "that are not device parameters.",
         true},
        // The name follows the colon without a blank.
        {[] { throw gc::invalid_output_parameter_alias("vd"); },
         p + "invalid_output_parameter_alias: Aliases are not allowed for device output variables "
             "that are not device parameters:vd",
         true},
    };
    // The order of the arguments matters: duplicate belongs to the rows marked false, invalid to
    // those marked true.
    check_rows<gc::duplicate, gc::invalid>(rows);
}

TEST(exceptions, device_info_family_texts) {
    // Many classes here share name and phrase with the circuit family, so this longer prefix is
    // all that tells their texts apart.
    std::string const p = "granite::circuit::device_info::";
    // invalid_parameter_alias changes its whole sentence with the argument: without one it says
    // that aliases are not allowed, with one it names the alias requested. invalid_pin takes
    // either a name or an index, and the explicit std::uint64_t selects the index form. The
    // largest index is 2^64 - 1, which would come out as -1 if it passed through a signed type on
    // the way to the text.
    std::vector<row> const rows = {
        {[] { throw di::duplicate_parameter("v"); },
         p + "duplicate_parameter: Duplicate parameter found: v", false},
        {[] { throw di::duplicate_device_type("t"); },
         p + "duplicate_device_type: Duplicate device type found: t", false},
        {[] { throw di::duplicate_parameter_alias("a"); },
         p + "duplicate_parameter_alias: Duplicate parameter alias found: a", false},
        {[] { throw di::duplicate_pin_current("p"); },
         p + "duplicate_pin_current: Duplicate pin current found: p", false},
        {[] { throw di::duplicate_pin("d"); }, p + "duplicate_pin: Duplicate pin found: d", false},
        {[] { throw di::duplicate_pin_alias("g"); },
         p + "duplicate_pin_alias: Duplicate pin alias found: g", false},
        {[] { throw di::invalid_parameter(); },
         p + "invalid_parameter: Invalid parameter requested", true},
        {[] { throw di::invalid_parameter("x"); },
         p + "invalid_parameter: Invalid parameter requested: x", true},
        {[] { throw di::invalid_parameter_type(); },
         p + "invalid_parameter_type: Invalid parameter type", true},
        {[] { throw di::invalid_parameter_type("x"); },
         p + "invalid_parameter_type: Invalid parameter requested: x", true},
        {[] { throw di::invalid_parameter_type("id", "complex"); },
         p + "invalid_parameter_type: Invalid parameter type requested: complex from parameter id",
         true},
        {[] { throw di::invalid_pin_current(); },
         p + "invalid_pin_current: Invalid pin current requested", true},
        {[] { throw di::invalid_pin_current("s"); },
         p + "invalid_pin_current: Invalid pin current requested: s", true},
        {[] { throw di::invalid_power(); }, p + "invalid_power: Invalid power requested", true},
        {[] { throw di::invalid_parameter_alias(); },
         p + "invalid_parameter_alias: Aliases are not allowed for device output variables that "
             "are not device parameters.",
         true},
        {[] { throw di::invalid_parameter_alias("q"); },
         p + "invalid_parameter_alias: Invalid parameter alias requested: q", true},
        {[] { throw di::invalid_pin("b"); }, p + "invalid_pin: Invalid pin requested: b", true},
        // Plain decimal: no sign, grouping or leading zeros, also for the largest index.
        {[] { throw di::invalid_pin(std::uint64_t{1234567}); },
         p + "invalid_pin: Invalid pin requested at index: 1234567", true},
        {[] { throw di::invalid_pin(std::uint64_t{18446744073709551615ULL}); },
         p + "invalid_pin: Invalid pin requested at index: 18446744073709551615", true},
        {[] { throw di::invalid_pin(std::uint64_t{0}); },
         p + "invalid_pin: Invalid pin requested at index: 0", true},
        {[] { throw di::invalid_pin_alias("z"); },
         p + "invalid_pin_alias: Invalid pin alias requested: z", true},
    };
    check_rows<di::duplicate, di::invalid>(rows);
}

TEST(exceptions, default_bases_have_empty_texts) {
    // The comparison tells a null pointer from an empty string, so what() must return a real,
    // empty text. The bases therefore add no class name of their own.
    EXPECT_STREQ(gc::duplicate().what(), "");
    EXPECT_STREQ(gc::invalid().what(), "");
    EXPECT_STREQ(di::duplicate().what(), "");
    EXPECT_STREQ(di::invalid().what(), "");
}

TEST(exceptions, the_families_are_apart) {
    // A device-description error is not a circuit-database error, and the reverse.
    EXPECT_THROW(
        {
            try {
                // Must pass the inner handler untouched and then be caught as di::invalid by the
                // outer check.
                throw di::invalid_pin("a");
            } catch (gc::invalid const&) {
                // If the exception ended here, the outer check would fail as well, because nothing
                // would leave the block.
                ADD_FAILURE() << "caught by the other family";
            }
        },
        di::invalid);
    EXPECT_THROW(
        {
            try {
                // Both namespaces have a duplicate_parameter, so this also shows that equal class
                // names do not make the types related.
                throw gc::duplicate_parameter("a");
            } catch (di::duplicate const&) {
                ADD_FAILURE() << "caught by the other family";
            }
        },
        gc::duplicate);
}

TEST(exceptions, id_texts) {
    // Declared before net, so the text the id is built from outlives the id.
    gc::owned_name_text const name("x");
    gc::id const net(name.get(), gc::id::evNet);
    gc::id const none;
    // The id's text is 1, a hash sign and a lower-case hexadecimal number whose digits the test
    // cannot know, hence a pattern.
    std::string const identity = "1#0x[0-9a-f]+";
    struct id_row {
        // A copy of what(), because the exceptions in the table are temporaries and their text
        // goes with them.
        std::string text;
        std::string pattern;
    };
    // Only invalid_id adds the quoted name after the identity; the other three must end right
    // behind it.
    std::vector<id_row> const rows = {
        {gc::invalid_id(net).what(),
         "^granite::circuit::invalid_id: Invalid id requested: " + identity + " \"x\"$"},
        // Without a name: a blank and two double quotes.
        {gc::invalid_id(none).what(),
         "^granite::circuit::invalid_id: Invalid id requested: 0#0 \"\"$"},
        {gc::duplicate_id(net).what(),
         "^granite::circuit::duplicate_id: Duplicate id found: " + identity + "$"},
        {gc::invalid_net(net).what(),
         "^granite::circuit::invalid_net: Invalid net requested: " + identity + "$"},
        {gc::invalid_device(net).what(),
         "^granite::circuit::invalid_device: Invalid device requested: " + identity + "$"},
    };
    for (id_row const& r : rows) {
        SCOPED_TRACE(r.text);
        // regex_match demands that the whole text fits, so a name added to the end of an
        // invalid_net text would fail.
        EXPECT_TRUE(std::regex_match(r.text, std::regex(r.pattern)));
    }
    // The identity part is the id's own text.
    EXPECT_EQ(std::string(gc::invalid_net(net).what()),
              "granite::circuit::invalid_net: Invalid net requested: " + net.to_string());
}

} // namespace
