/*
 * Checks the fast exponential across its range and at both ends, where arguments above 256 are
 * clipped to 256 and those below -256 give 0.
 */
#include "granite/util/math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace gum = granite::util::math;

TEST(expfun, clips_the_argument_range) {
    struct {
        double x;
        double expected;
        char const* why;
    } const cases[] = {
        {0.0, 1.0, "e^0"},
        {1.0, std::exp(1.0), "inside the table range"},
        {-30.5, std::exp(-30.5), "negative argument"},
        {255.9, std::exp(255.9), "just below the upper clip"},
        {256.0, std::exp(256.0), "the upper clip itself"},
        {1000.0, std::exp(256.0), "above the range gives e^256, not infinity"},
        {-256.0, std::exp(-256.0), "the lower end is still evaluated"},
        {-256.0001, 0.0, "below -256 gives 0"},
        {-1e300, 0.0, "far below"},
    };
    // The tolerance is relative to the expected value, so where that is 0 the result must be
    // exactly 0.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        // The fast exponential is documented to within 1e-15 relative; allow a little more.
        EXPECT_NEAR(gum::expfun(c.x), c.expected, c.expected * 4e-15);
    }
}

} // namespace
