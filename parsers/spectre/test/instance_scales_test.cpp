// The instance scales of an options statement's "scale".
#include "support/spectre_support.h"

#include "spectre_driver.h"

#include <granite/ast/node.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using granite::ast::evScaleInstance;

// The scale nodes of the parse, and their parameters' factors by "kind.parameter".
struct scales {
    std::size_t nodes = 0;
    std::size_t parameters = 0;
    // Counts the parameters whose factor text equals the area_value given to read(). The match is
    // by text, not by parameter name.
    std::size_t area = 0;
    std::string first;
    std::string last;
    std::string resistor_l;
    std::string diode_area;
    // The values of the children that are no scale nodes, each followed by a blank, which is why
    // the tests compare with "reltol ".
    std::string options;
};

// Does not check whether the parse succeeded, and returns zero counts and empty strings for an
// empty tree. The strings are copied out, because the tree belongs to r and is freed on return.
scales read(std::string const& text, std::string const& area_value) {
    auto const r = spectre_testing::parse_statements(text);
    scales s;
    if (!r.root->has_children())
        return s;
    for (granite::ast::node const* child : r.root->get_children()) {
        if (child->get_type() != evScaleInstance) {
            s.options += child->get_value() + " ";
            continue;
        }
        ++s.nodes;
        // Keeps the first kind once it is set, while last is overwritten in every round. Together
        // they pin both ends of the list of kinds.
        s.first = s.first.empty() ? child->get_value() : s.first;
        s.last = child->get_value();
        for (granite::ast::node const* p : child->get_children()) {
            ++s.parameters;
            // A parameter node carries its factor as the value of its first child.
            std::string const factor = (*p)[0]->get_value();
            s.area += factor == area_value ? 1 : 0;
            if (child->get_value() == "resistor" && p->get_value() == "l")
                s.resistor_l = factor;
            if (child->get_value() == "diode" && p->get_value() == "area")
                s.diode_area = factor;
        }
    }
    return s;
}

TEST(spectre_instance_scales, ten_kinds_of_lengths_and_areas) {
    // Lengths scale by 2 and areas by its square, 4, so "4" picks out the 16 area parameters among
    // the 65.
    auto const two = read("o1 options scale=2 reltol=1e-4\n", "4");
    EXPECT_EQ(two.nodes, 10U);
    EXPECT_EQ(two.parameters, 65U);
    EXPECT_EQ(two.area, 16U);
    EXPECT_EQ(two.first, "resistor");
    EXPECT_EQ(two.last, "bsim6");
    EXPECT_EQ(two.resistor_l, "2");
    EXPECT_EQ(two.diode_area, "4");
    EXPECT_EQ(two.options, "reltol ") << "the other options stay options";

    // The square of 1e-6 in double arithmetic is not printed as 1e-12 when 17 digits are shown.
    // The linear factor never goes through a number and keeps its source text.
    auto const micro = read("o1 options scale=1e-6\n", "9.9999999999999998e-13");
    EXPECT_EQ(micro.resistor_l, "1e-6") << "the linear factor as written";
    EXPECT_EQ(micro.diode_area, "9.9999999999999998e-13") << "the square to 17 digits";
    EXPECT_EQ(micro.area, 16U);

    // The suffix is resolved only for the square: 1u gives the same area factor as 1e-6, while the
    // length factor stays "1u".
    auto const suffix = read("o1 options scale=1u\n", "9.9999999999999998e-13");
    EXPECT_EQ(suffix.resistor_l, "1u");
    EXPECT_EQ(suffix.diode_area, "9.9999999999999998e-13");

    auto const twice = read("o1 options scale=2 scale=3\n", "4");
    EXPECT_EQ(twice.nodes, 20U) << "each scale appends its own";
}

TEST(spectre_instance_scales, a_scale_that_is_no_positive_number_is_an_error) {
    // Covers a name, zero and a negative number. The last value, 1e200, is positive and finite,
    // but its square of 1e400 is beyond the range of a double.
    for (char const* value : {"abc", "0", "-1", "1e200"}) {
        auto const r =
            spectre_testing::parse_statements(std::string("o1 options scale=") + value + "\n");
        EXPECT_FALSE(r.ok) << value;
        ASSERT_EQ(r.messages.size(), 1U) << value;
        EXPECT_NE(r.messages[0].find("invalid scale value: " + std::string(value)),
                  std::string::npos)
            << r.messages[0];
        EXPECT_FALSE(r.root->has_children()) << value << ": nothing appended";
    }
}

TEST(spectre_instance_scales, seventeen_digits) {
    using granite_parser_implementation::spectre_driver;
    // Seventeen significant digits are enough to read the same double back. Trailing zeros are
    // dropped, and an exponent appears only for small or very large values, so 250000000000 is
    // written out.
    EXPECT_EQ(spectre_driver::format_17g(4.0), "4");
    EXPECT_EQ(spectre_driver::format_17g(0.25), "0.25");
    EXPECT_EQ(spectre_driver::format_17g(0.35355339059327379), "0.35355339059327379");
    EXPECT_EQ(spectre_driver::format_17g(250000000000.0), "250000000000");
    EXPECT_EQ(spectre_driver::format_17g(3.9999999999999999e-12), "3.9999999999999999e-12");
}

} // namespace

namespace {

using granite::ast::evScaleModel;

// The factor texts of the "mos1" model scale: for "w0" (s), "ub" (s^2), "mvtwl2" (s^1.5),
// "dvt0w" (1/s) and "cdsc" (1/s^2).
struct model_scales {
    std::size_t nodes = 0;
    // Counts the parameters of all model kinds, whereas the factor texts and the map below are
    // filled from mos1 only.
    std::size_t named = 0;
    std::string kinds;
    std::string s, square, power15, inverse, inverse_square;
    // Maps a factor text to the number of mos1 parameters that carry it.
    std::map<std::string, int> mos_by_factor;
};

// Unlike read(), this expects the parse to succeed, so it is of use only for valid scale values.
// The error cases call parse_statements directly.
model_scales read_models(std::string const& text) {
    auto const r = spectre_testing::parse_statements(text);
    model_scales m;
    EXPECT_TRUE(r.ok) << text;
    if (!r.root->has_children())
        return m;
    for (granite::ast::node const* child : r.root->get_children()) {
        if (child->get_type() != evScaleModel)
            continue;
        ++m.nodes;
        m.kinds += child->get_value() + " ";
        for (granite::ast::node const* p : child->get_children()) {
            // Has to come before the mos1 check, or the parameters of the other nine kinds would
            // be missing from the total.
            ++m.named;
            std::string const factor = (*p)[0]->get_value();
            if (child->get_value() != "mos1")
                continue;
            ++m.mos_by_factor[factor];
            std::string const& name = p->get_value();
            if (name == "w0")
                m.s = factor;
            else if (name == "ub")
                m.square = factor;
            else if (name == "mvtwl2")
                m.power15 = factor;
            else if (name == "dvt0w")
                m.inverse = factor;
            else if (name == "cdsc")
                m.inverse_square = factor;
        }
    }
    return m;
}

TEST(spectre_model_scales, ten_kinds_of_746_parameters) {
    // With s = 0.5 the five powers give five different texts: 0.5, 0.25, 0.35355339059327379, 2
    // and 4. The map can therefore tell the groups apart, which sum to 103 mos1 parameters.
    auto const half = read_models("o1 options scalem=0.5\n");
    EXPECT_EQ(half.nodes, 10U);
    EXPECT_EQ(half.named, 746U);
    EXPECT_EQ(half.kinds, "resistor capacitor diode mos1 mos2 mos3 bsim3 bsim3v3 bsim4 bsim6 ");
    EXPECT_EQ(half.s, "0.5");
    EXPECT_EQ(half.square, "0.25");
    EXPECT_EQ(half.power15, "0.35355339059327379");
    EXPECT_EQ(half.inverse, "2");
    EXPECT_EQ(half.inverse_square, "4");
    EXPECT_EQ(half.mos_by_factor,
              (std::map<std::string, int>{
                  {"0.5", 64}, {"2", 27}, {"4", 7}, {"0.25", 4}, {"0.35355339059327379", 1}}));

    auto const three = read_models("o1 options scalem=3\n");
    EXPECT_EQ(three.square, "9");
    EXPECT_EQ(three.power15, "5.196152422706632");
    EXPECT_EQ(three.inverse, "0.33333333333333331");
    EXPECT_EQ(three.inverse_square, "0.1111111111111111");

    // The derived factors are computed from 2e-6: its inverse is 500000 and the inverse of its
    // square 250000000000. Only the linear factor keeps the suffix.
    auto const micro = read_models("o1 options scalem=2u\n");
    EXPECT_EQ(micro.s, "2u") << "as written";
    EXPECT_EQ(micro.square, "3.9999999999999999e-12");
    EXPECT_EQ(micro.power15, "2.8284271247461898e-09");
    EXPECT_EQ(micro.inverse, "500000");
    EXPECT_EQ(micro.inverse_square, "250000000000");
}

TEST(spectre_model_scales, scalefactor_gives_instance_scales_then_model_scales) {
    auto const r = spectre_testing::parse_statements("o1 options scalefactor=2\n");
    ASSERT_TRUE(r.ok);
    // Ten instance nodes at indices 0 to 9 come before ten model nodes at 10 to 19. The size is
    // asserted because the lines below index up to 19.
    ASSERT_EQ(r.root->get_children().size(), 20U);
    EXPECT_EQ((*r.root)[0]->get_type(), evScaleInstance);
    EXPECT_EQ((*r.root)[9]->get_type(), evScaleInstance);
    EXPECT_EQ((*r.root)[10]->get_type(), evScaleModel);
    EXPECT_EQ((*r.root)[19]->get_value(), "bsim6");

    // A bad scalefactor gives one message, not one for each of the two sets of scales it stands
    // for.
    for (char const* line : {"o1 options scalem=0\n", "o1 options scalem=-1\n",
                             "o1 options scalem=x\n", "o1 options scalefactor=abc\n"}) {
        auto const bad = spectre_testing::parse_statements(line);
        EXPECT_FALSE(bad.ok) << line;
        EXPECT_EQ(bad.messages.size(), 1U) << line;
        EXPECT_FALSE(bad.root->has_children()) << line << ": nothing appended";
    }
}

} // namespace
