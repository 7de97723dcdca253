// The measure factory: the table of the kinds a statement can select, the kind chosen by the
// statement's own text "function", and the messages of statements that make no measure.
#include "voltaic/measures/measure.h"
#include "voltaic/measures/measure_factory.h"

#include <granite/params/expression.h>

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vo = voltaic::output;

namespace {

vo::measure_factory statement(char const* function) {
    vo::measure_factory f("m1");
    if (function != nullptr)
        f.parameters.set_param("function", std::string(function), false);
    return f;
}

} // namespace

TEST(measure_factory, the_table_holds_the_35_kinds_once) {
    std::vector<std::string> const expected{"absmax",
                                            "ac_gain",
                                            "area",
                                            "avg",
                                            "bandgap_temp_range",
                                            "count_timepoints",
                                            "count_transitions",
                                            "data_jitter",
                                            "delay",
                                            "deriv",
                                            "duration",
                                            "dynamic_range",
                                            "em",
                                            "envelope",
                                            "eval",
                                            "fir",
                                            "fourier",
                                            "fsnr",
                                            "histogram",
                                            "iir",
                                            "integ",
                                            "intnoise",
                                            "max",
                                            "min",
                                            "pll",
                                            "pp",
                                            "regulator_dropout_voltage",
                                            "rms",
                                            "settle",
                                            "settleflag",
                                            "slew",
                                            "slope",
                                            "sweep_val",
                                            "timeavg",
                                            "tsnr"};
    vo::measure_factory const first;
    EXPECT_EQ(vo::measure_factory::get_function_names(), expected);
    // Further factories leave the table as it is.
    vo::measure_factory const second("m2");
    vo::measure_factory::init_measure_constructor_table();
    EXPECT_EQ(vo::measure_factory::get_function_names(), expected);
    for (auto const& name : expected)
        EXPECT_TRUE(vo::measure_factory::find_measure_constructor(name).has_value()) << name;
    EXPECT_FALSE(vo::measure_factory::find_measure_constructor("MAX").has_value())
        << "names are case-sensitive";
    EXPECT_FALSE(vo::measure_factory::find_measure_constructor("expr").has_value())
        << "expression measures are not made by the factory";
}

TEST(measure_factory, statements_that_make_no_measure) {
    voltaic_test::message_capture cap({"vlt/error"});
    vo::measure_scope const top(vo::measure_scope::evTop, "");
    granite::scope outer;
    // The enclosing scope's "function" does not count.
    outer.set_param("function", std::string("max"), false);
    EXPECT_EQ(statement(nullptr).create_measure("m1", top, outer), nullptr);
    auto numeric = statement(nullptr);
    numeric.parameters.set_param("function", 3.0, false);
    EXPECT_EQ(numeric.create_measure("m2", top, outer), nullptr);
    EXPECT_EQ(statement("maxx").create_measure("m3", top, outer), nullptr);
    EXPECT_EQ(statement("MAX").create_measure("m4", top, outer), nullptr);
    // A kind of the signal-analysis family that this build does not have.
    EXPECT_EQ(statement("intnoise").create_measure("m5", top, outer), nullptr);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"vlt/error MEASUREMENT-19 m1",
                                                     "vlt/error MEASUREMENT-19 m2",
                                                     "vlt/error MEASUREMENT-10 maxx|m3",
                                                     "vlt/error MEASUREMENT-10 MAX|m4",
                                                     "vlt/error MEASUREMENT-20 intnoise|m5"}));
}
