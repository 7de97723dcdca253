// Polynomial control descriptions: the SPICE term order of the exponent vectors and the
// expression texts built from a scope.
#include "voltaic/devices/device.h"

#include <granite/params/scope.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using voltaic::devices::device;
using exponents = std::vector<std::uint32_t>;

// poly_next_power advances the vector in place, so each expected entry is the successor of the one
// before it. The all-zero vector is only the starting point and is not listed. Within one degree
// the weight moves from earlier to later positions. Once it all sits in the last position, as in
// {0, 2}, the next step puts it back at the front with one more degree, {3, 0}.
TEST(poly, exponent_vectors_by_degree_then_decreasing_lexicographic) {
    struct row {
        std::uint64_t d;
        std::vector<exponents> sequence;
    };
    row const rows[] = {
        {1, {{1}, {2}, {3}}},
        {2, {{1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}, {3, 0}, {2, 1}}},
        {3,
         {{1, 0, 0},
          {0, 1, 0},
          {0, 0, 1},
          {2, 0, 0},
          {1, 1, 0},
          {1, 0, 1},
          {0, 2, 0},
          {0, 1, 1},
          {0, 0, 2},
          {3, 0, 0},
          {2, 1, 0}}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.d);
        // Built anew for each row, since its length has to match the dimension passed along with
        // it.
        exponents a(r.d, 0);
        for (exponents const& expected : r.sequence) {
            device::poly_next_power(a, r.d);
            EXPECT_EQ(a, expected);
        }
    }
}

// A scope from (name, number) and (name, text) pairs.
granite::scope scope_of(std::vector<std::pair<std::string, double>> const& numbers,
                        std::vector<std::pair<std::string, std::string>> const& texts) {
    granite::scope s;
    for (auto const& [name, v] : numbers) {
        s.set_param(name, v, false);
    }
    for (auto const& [name, v] : texts) {
        s.set_param(name, v, false);
    }
    return s;
}

TEST(poly, expression_texts) {
    struct row {
        std::vector<std::pair<std::string, double>> numbers;
        std::vector<std::pair<std::string, std::string>> texts;
        char const* expected;
        char const* why;
    };
    // Coefficients pair with exponent vectors by position. In the first row p1, p2 and p3 stand
    // for {1, 0}, {0, 1} and {2, 0}, so the zero p2 drops its term while p3 still gets v(a)**2. A
    // control with exponent 0 is written as the factor 1. In the two-current row p4 is the fourth
    // vector, {1, 1}, and the p5 that num_coeff counts may be absent.
    row const rows[] = {
        {{{"dimension", 2}, {"p0", 1}, {"num_coeff", 4}, {"p1", 2}, {"p2", 0}, {"p3", 0.5}},
         {{"ctrl1p", "a"}, {"ctrl2", "vx"}},
         "1+(2*(v(a)**1)*1)+(0.5*(v(a)**2)*1)",
         "the worked example: a zero coefficient still takes its exponent vector"},
        {{{"p0", 3}}, {}, "", "no dimension: no expression"},
        {{{"dimension", 0}, {"p0", 3}}, {}, "3", "only the constant"},
        {{{"dimension", 1}, {"p0", 0}, {"num_coeff", 1}},
         {{"ctrl1p", "a"}},
         "0",
         "nothing but a zero constant"},
        {{{"dimension", 1}, {"p0", 2}, {"num_coeff", 0}},
         {{"ctrl1p", "a"}},
         "2",
         "no coefficients"},
        {{{"dimension", 1}, {"num_coeff", 3}, {"p1", 1}, {"p2", -0.25}},
         {{"ctrl1p", "a"}, {"ctrl1n", "b"}},
         "(1*(v(a,b)**1))+(-0.25*(v(a,b)**2))",
         "a voltage between two nodes, no constant"},
        {{{"dimension", 2}, {"num_coeff", 2}, {"p1", 1}},
         {{"ctrl1p", "a"}},
         "0",
         "the second control is not described"},
        {{{"dimension", 2}, {"num_coeff", 5}, {"p1", 0}, {"p2", 0}, {"p3", 0}, {"p4", 4}},
         {{"ctrl1", "v1"}, {"ctrl2", "v2"}},
         "(4*(i(v1)**1)*(i(v2)**1))",
         "the cross term of two currents"},
        {{{"dimension", 1}, {"num_coeff", 2}, {"p1", -0.0}},
         {{"ctrl1", "v1"}},
         "(-0*(i(v1)**1))",
         "a negative zero is written"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The comparison is on the exact text, so brackets, the order of factors and the way
        // numbers such as 0.5 or -0 are written all belong to the expected result.
        EXPECT_EQ(device::get_poly_expression(scope_of(r.numbers, r.texts)), r.expected);
    }
}

} // namespace
