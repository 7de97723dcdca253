// The instance scales of an options statement's "scale".
#include "support/spectre_support.h"

#include "spectre_driver.h"

#include <granite/ast/node.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using granite::ast::evScaleInstance;

// The scale nodes of the parse, and their parameters' factors by "kind.parameter".
struct scales {
    std::size_t nodes = 0;
    std::size_t parameters = 0;
    std::size_t area = 0;
    std::string first;
    std::string last;
    std::string resistor_l;
    std::string diode_area;
    std::string options;
};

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
        s.first = s.first.empty() ? child->get_value() : s.first;
        s.last = child->get_value();
        for (granite::ast::node const* p : child->get_children()) {
            ++s.parameters;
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
    auto const two = read("o1 options scale=2 reltol=1e-4\n", "4");
    EXPECT_EQ(two.nodes, 10U);
    EXPECT_EQ(two.parameters, 65U);
    EXPECT_EQ(two.area, 16U);
    EXPECT_EQ(two.first, "resistor");
    EXPECT_EQ(two.last, "bsim6");
    EXPECT_EQ(two.resistor_l, "2");
    EXPECT_EQ(two.diode_area, "4");
    EXPECT_EQ(two.options, "reltol ") << "the other options stay options";

    auto const micro = read("o1 options scale=1e-6\n", "9.9999999999999998e-13");
    EXPECT_EQ(micro.resistor_l, "1e-6") << "the linear factor as written";
    EXPECT_EQ(micro.diode_area, "9.9999999999999998e-13") << "the square to 17 digits";
    EXPECT_EQ(micro.area, 16U);

    auto const suffix = read("o1 options scale=1u\n", "9.9999999999999998e-13");
    EXPECT_EQ(suffix.resistor_l, "1u");
    EXPECT_EQ(suffix.diode_area, "9.9999999999999998e-13");

    auto const twice = read("o1 options scale=2 scale=3\n", "4");
    EXPECT_EQ(twice.nodes, 20U) << "each scale appends its own";
}

TEST(spectre_instance_scales, a_scale_that_is_no_positive_number_is_an_error) {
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
    EXPECT_EQ(spectre_driver::format_17g(4.0), "4");
    EXPECT_EQ(spectre_driver::format_17g(0.25), "0.25");
    EXPECT_EQ(spectre_driver::format_17g(0.35355339059327379), "0.35355339059327379");
    EXPECT_EQ(spectre_driver::format_17g(250000000000.0), "250000000000");
    EXPECT_EQ(spectre_driver::format_17g(3.9999999999999999e-12), "3.9999999999999999e-12");
}

} // namespace
