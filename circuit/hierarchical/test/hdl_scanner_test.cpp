// The module reader: headers, port declarations, nets, disciplines, parameters, and the
// constructs it passes over.
#include "granite/circuit/hierarchical/errors.h"
#include "granite/circuit/hierarchical/hdl_file.h"

#include <granite/params/scope.h>

#include <gtest/gtest.h>

namespace {

using namespace granite::circuit::hierarchy;

// Every test gets a fresh fixture object, so modules read in one test cannot collide with those of
// another.
class scanner_test : public ::testing::Test {
protected:
    // The discipline is entered by hand before any text is read. disciplines_and_nets relies on
    // it: a pin declared electrical takes its domain, "continuous", from this entry.
    scanner_test() : file("lib.vams") { file.disciplines["electrical"] = "continuous"; }

    // Reads text into the file's modules (or connect modules) and returns the module name.
    hdl_module const& read(std::string const& name, std::string text,
                           std::string const& keyword = "module") {
        // The keyword decides both which construct is looked for and which table receives it, so
        // the two must be chosen together.
        hdl_file::module_table& table =
            keyword == "connectmodule" ? file.connect_modules : file.modules;
        file.extract_module_from_source("lib.vams", text, keyword, table, macros);
        // at throws when no module of that name was filed, so a misread name fails the test at
        // once. The reference points into the file's table and is good only while that entry
        // lives.
        return table.at(name);
    }

    // Reads pin_list, not pins, because the tests also compare the order of the ports in the
    // header.
    static std::vector<std::string> ports(hdl_module const& m) {
        std::vector<std::string> out;
        for (auto const& p : m.pin_list) {
            out.push_back(p.node);
        }
        return out;
    }

    // The bounds are evaluated in an empty scope, so the ranges tested through this helper can use
    // constants and macros but no parameter values.
    static std::pair<std::int64_t, std::int64_t> bounds(hdl_pin const& p) {
        granite::scope const none;
        return {p.get_bus_left(none), p.get_bus_right(none)};
    }

    // Gives int literals the same 64-bit pair type that bounds returns, so the two compare
    // directly.
    static std::pair<std::int64_t, std::int64_t> range(std::int64_t left, std::int64_t right) {
        return {left, right};
    }

    hdl_file file;
    hdl_macros macros;
};

TEST_F(scanner_test, header_and_direction_declarations) {
    hdl_module const& m =
        read("amp", "module amp(inp, outp); input inp; output [3:0] outp; endmodule");
    EXPECT_EQ(m.name, "amp");
    EXPECT_EQ(m.file, "lib.vams");
    EXPECT_EQ(ports(m), (std::vector<std::string>{"inp", "outp"}));
    EXPECT_EQ(m.pins.at("inp").direction, hdl_pin::evInput);
    // bus is 0 for a port without a range and 1 for one with a range. The bounds keep the written
    // order: [3:0] gives left 3 and right 0.
    EXPECT_EQ(m.pins.at("inp").bus, 0);
    EXPECT_EQ(m.pins.at("outp").direction, hdl_pin::evOutput);
    EXPECT_EQ(m.pins.at("outp").bus, 1);
    EXPECT_EQ(bounds(m.pins.at("outp")), range(3, 0));
    EXPECT_EQ(file.aliased_module, "amp") << "the first module read";
}

TEST_F(scanner_test, directions_in_the_header) {
    hdl_module const& m = read("m", "module m(input a, output [1:0] y); endmodule");
    EXPECT_EQ(m.pins.at("a").direction, hdl_pin::evInput);
    EXPECT_EQ(m.pins.at("y").direction, hdl_pin::evOutput);
    EXPECT_EQ(bounds(m.pins.at("y")), range(1, 0));

    hdl_file other("o.va");
    std::string text = "module n(input a, b); endmodule";
    other.extract_module_from_source("o.va", text, "module", other.modules, macros);
    EXPECT_EQ(other.modules.at("n").pins.at("a").direction, hdl_pin::evInput);
    // evInout is what a pin holds when no direction reaches it. The word input applies to a alone,
    // because the comma before b resets the direction.
    EXPECT_EQ(other.modules.at("n").pins.at("b").direction, hdl_pin::evInout)
        << "the direction is emptied after each comma";
}

TEST_F(scanner_test, ports_listed_bit_by_bit) {
    // Each listed bit is a pin of its own, with the index as part of its name. The later
    // declaration of a must therefore be matched bit by bit: [1:0] covers a[0] and a[1], while
    // a[7] keeps the default direction.
    hdl_module const& m = read("m", "module m(a[0], a[1], a[7]); input [1:0] a; endmodule");
    EXPECT_EQ(ports(m), (std::vector<std::string>{"a[0]", "a[1]", "a[7]"}));
    EXPECT_EQ(m.pins.at("a[0]").direction, hdl_pin::evInput);
    EXPECT_EQ(m.pins.at("a[1]").direction, hdl_pin::evInput);
    EXPECT_EQ(m.pins.at("a[7]").direction, hdl_pin::evInout) << "outside the declared range";

    hdl_file wide("w.va");
    // The left bound is the largest unsigned 64-bit number, too big for a signed one. Stepping
    // through the range index by index would practically never end, so the reader has to test each
    // pin against the bounds instead; b[5] lies inside them.
    std::string text = "module w(b[0], b[5]); output [18446744073709551615:0] b; endmodule";
    wide.extract_module_from_source("w.va", text, "module", wide.modules, macros);
    EXPECT_EQ(wide.modules.at("w").pins.at("b[5]").direction, hdl_pin::evOutput)
        << "a huge range costs one pass over the pins";
}

TEST_F(scanner_test, disciplines_and_nets) {
    hdl_module const& m =
        read("m", "module m(p, n, q); electrical p, n, other; wire [2:0] q; endmodule");
    EXPECT_EQ(m.pins.at("p").discipline, "electrical");
    EXPECT_EQ(m.pins.at("p").domain, "continuous");
    EXPECT_EQ(m.pins.at("n").discipline, "electrical");
    EXPECT_EQ(m.pins.count("other"), 0U) << "a name the header did not list is passed over";
    EXPECT_EQ(m.pins.at("q").bus, 1);
    EXPECT_EQ(bounds(m.pins.at("q")), range(2, 0));
    // A wire declaration supplies the range but no discipline, so that field stays empty.
    EXPECT_EQ(m.pins.at("q").discipline, "");

    hdl_file glued("g.va");
    // There is no blank between the range and the name, so the closing bracket alone has to
    // separate them.
    std::string text = "module g(a); input [3:0]a; endmodule";
    glued.extract_module_from_source("g.va", text, "module", glued.modules, macros);
    EXPECT_EQ(glued.modules.at("g").pins.at("a").bus, 1) << "[3:0]a gives the range and the name";
}

TEST_F(scanner_test, parameters) {
    hdl_module const& m =
        read("m", "module m(a); parameter real gain = 2.5; parameter integer n = 4, k = 5;"
                  " parameter real tab[0:1] = {1.0, 2.0}; parameter [7:0] mask = 8'hff;"
                  " parameter signed s = -1; endmodule");
    struct row {
        char const* name;
        char const* type;
        std::vector<std::string> values;
        std::int32_t ranged;
        std::int64_t first;
        std::int64_t second;
    };
    // The type carries over a comma, so k is an integer like n. A range may follow the name or
    // come before it: tab[0:1] gives bounds 0 and 1, [7:0] mask gives 7 and 0, and both set ranged
    // to 1.
    row const rows[] = {
        {"gain", "real", {"2.5"}, 0, 0, 0}, {"n", "integer", {"4"}, 0, 0, 0},
        {"k", "integer", {"5"}, 0, 0, 0},   {"tab", "real", {"1.0", "2.0"}, 1, 0, 1},
        {"mask", "", {}, 1, 7, 0},          {"s", "signed", {"-1"}, 0, 0, 0},
    };
    // The loop below visits expected names only, so this count is what catches a surplus
    // parameter.
    EXPECT_EQ(m.parameters.size(), std::size(rows));
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(m.parameters.count(r.name), 1U);
        hdl_parameter const& p = m.parameters.at(r.name);
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(p.type, r.type);
        EXPECT_EQ(p.values, r.values);
        EXPECT_EQ(p.ranged, r.ranged);
        EXPECT_EQ(p.first_bound, r.first);
        EXPECT_EQ(p.second_bound, r.second);
    }
}

TEST_F(scanner_test, macros_in_ranges_are_resolved_and_evaluated) {
    // The macro must be defined before the text is read. `WIDTH-1 then becomes 8-1, so both the
    // parameter and the port get the bounds 7 and 0.
    macros.set_macro("WIDTH", "8");
    hdl_module const& m =
        read("m", "module m(d); parameter [`WIDTH-1:0] p = 0; output [`WIDTH-1:0] d;"
                  " endmodule");
    EXPECT_EQ(m.parameters.at("p").first_bound, 7);
    EXPECT_EQ(m.parameters.at("p").second_bound, 0);
    EXPECT_EQ(bounds(m.pins.at("d")), range(7, 0));
}

TEST_F(scanner_test, passed_over_constructs) {
    // Each direction word stands inside a function, a task or a quoted text. If the reader entered
    // one of them, a or b would lose its default direction.
    hdl_module const& m =
        read("m", "module m(a, b); function f; input a; endfunction task t; output b; endtask"
                  " initial $display(\"input b ;\"); endmodule");
    EXPECT_EQ(m.pins.at("a").direction, hdl_pin::evInout) << "input inside a function";
    EXPECT_EQ(m.pins.at("b").direction, hdl_pin::evInout) << "output inside a task or a text";

    hdl_module const& c =
        read("c2e", "connectmodule c2e(d, a); parameter real vdd = 5; endmodule", "connectmodule");
    EXPECT_EQ(c.name, "c2e");
    EXPECT_TRUE(c.parameters.empty()) << "a connect module's parameters are not read";
}

TEST_F(scanner_test, failures) {
    read("amp", "module amp(a); endmodule");
    std::string again = "module amp(b); endmodule";
    try {
        file.extract_module_from_source("lib.vams", again, "module", file.modules, macros);
        // Reached only when the second amp is accepted without an exception.
        FAIL();
    } catch (duplicate_hdl_module_in_file const& e) {
        EXPECT_EQ(e.get_name(), "amp");
        EXPECT_NE(std::string(e.what()).find(" in lib.vams"), std::string::npos);
    }
    // The failed read must leave the stored module untouched: still one pin, named a and not b.
    EXPECT_EQ(file.modules.at("amp").pin_list.size(), 1U);
    EXPECT_EQ(file.modules.at("amp").pin_list[0].node, "a") << "the table keeps the first";
    EXPECT_EQ(file.aliased_module, "amp");

    // A range without a colon has no second bound to read, which shows as out_of_range.
    std::string one_piece = "module r(a); parameter [7] bad = 0; endmodule";
    EXPECT_THROW(
        file.extract_module_from_source("lib.vams", one_piece, "module", file.modules, macros),
        std::out_of_range);
    // 7.5 is a number but not a whole one, which is reported differently from a missing bound.
    std::string fraction = "module f(a); parameter [7.5:0] bad = 0; endmodule";
    EXPECT_THROW(
        file.extract_module_from_source("lib.vams", fraction, "module", file.modules, macros),
        std::invalid_argument);
    // The text stops inside the port list, before the closing parenthesis and endmodule. The
    // module is still filed with the two ports read so far.
    std::string cut = "module cut(a, b";
    file.extract_module_from_source("lib.vams", cut, "module", file.modules, macros);
    EXPECT_EQ(file.modules.at("cut").pin_list.size(), 2U) << "a text ending early still ends";
}

} // namespace
