// The measure factory: the kind chosen by the statement's own text "function", the messages
// of an unknown or refusing kind, and the parameters resolved in the caller's scope per call.
#include "voltaic/measures/measure.h"
#include "voltaic/measures/measure_factory.h"

#include <granite/params/expression.h>

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <memory>

namespace vo = voltaic::output;

namespace {

// A kind that keeps the value of its parameter "at", and refuses a negative one.
class at_measure : public vo::measure {
public:
    at_measure(std::string n, double value) : measure(std::move(n)), at(value) {}
    vo::measure* copy() const override { return new at_measure(*this); }
    double at;
};

bool registered = vo::measure_factory::register_measure_constructor(
    "test_at",
    [](std::string const& name, vo::measure_scope const& where,
       granite::scope const& params) -> vo::measure* {
        double const at = params.get_double("at");
        if (at < 0)
            return nullptr;
        auto* m = new at_measure(name, at);
        m->scope = where;
        return m;
    });

vo::measure_factory statement(char const* function) {
    vo::measure_factory f("m1");
    if (function != nullptr)
        f.parameters.set_param("function", std::string(function), false);
    return f;
}

} // namespace

TEST(measure_factory, the_statement_function_chooses_the_kind) {
    ASSERT_TRUE(registered);
    EXPECT_FALSE(vo::measure_factory::register_measure_constructor("test_at", nullptr));
    auto f = statement("test_at");
    f.parameters.set_param("at", granite::expression("k*2"), false);
    vo::measure_scope const where(vo::measure_scope::evSubcircuit, "x1");
    granite::scope outer;
    outer.set_param("k", 1.5, false);
    std::unique_ptr<vo::measure> m(f.create_measure(f.name, where, outer));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->get_name(), "m1");
    EXPECT_EQ(dynamic_cast<at_measure&>(*m).at, 3.0);
    EXPECT_EQ(m->scope.name, "x1");
    // Resolved again per call, in that call's scope.
    outer.set_param("k", 4.0, false);
    std::unique_ptr<vo::measure> again(f.create_measure(f.name, where, outer));
    EXPECT_EQ(dynamic_cast<at_measure&>(*again).at, 8.0);
}

TEST(measure_factory, statements_that_make_no_measure) {
    voltaic_test::message_capture cap({"vlt/error"});
    vo::measure_scope const top(vo::measure_scope::evTop, "");
    granite::scope outer;
    outer.set_param("function", std::string("test_at"),
                    false); // the enclosing scope's does not count
    EXPECT_EQ(statement(nullptr).create_measure("m1", top, outer), nullptr);
    auto numeric = statement(nullptr);
    numeric.parameters.set_param("function", 3.0, false);
    EXPECT_EQ(numeric.create_measure("m1", top, outer), nullptr);
    EXPECT_TRUE(cap.seen.empty());

    EXPECT_EQ(statement("TEST_AT").create_measure("m1", top, outer), nullptr); // case-sensitive
    auto refused = statement("test_at");
    refused.parameters.set_param("at", -1.0, false);
    EXPECT_EQ(refused.create_measure("m1", top, outer), nullptr);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"vlt/error MEASUREMENT-10 TEST_AT|m1",
                                                     "vlt/error MEASUREMENT-9 test_at|m1"}));
}
