// Which devices a measure selector accepts: instance, model, module and primitive parts.
#include "voltaic/measures/measure_selector.h"

#include "voltaic_test/test_devices.h"

#include <granite/circuit/flattened/device_info/manifest.h>

#include <gtest/gtest.h>

namespace vo = voltaic::output;

namespace {

// Only the type name differs between the devices made here: a "test_cubic" is still a star_device,
// so a different answer from check comes from the name alone.
voltaic_test::star_device device_of(char const* type) {
    voltaic_test::star_device d;
    d.set_type_name(type);
    return d;
}

} // namespace

TEST(measure_selector, every_part_that_is_set_must_accept_the_device) {
    auto const star = device_of("test_star");
    vo::measure_selector none;
    EXPECT_TRUE(none.check("x1.r1", star));
    // Without a device only the instance name is given, and a selector with no part set accepts
    // that too.
    EXPECT_TRUE(none.check("anything"));

    vo::measure_selector by_type;
    by_type.primitive = "test_star";
    EXPECT_TRUE(by_type.check("x1.r1", star));
    EXPECT_FALSE(by_type.check("x1.r1", device_of("test_cubic")));
    vo::measure_selector by_case;
    by_case.primitive = "TEST_STAR"; // exact
    EXPECT_FALSE(by_case.check("x1.r1", star));

    vo::measure_selector by_instance;
    // The escaped dot ends the first path element: x1.r1 matches, while x10.r1 would not.
    by_instance.instance = std::make_unique<vo::selector_regex>("^x1\\.");
    EXPECT_TRUE(by_instance.check("x1.r1", star));
    EXPECT_FALSE(by_instance.check("x2.r1", star));
    EXPECT_FALSE(by_instance.check("x2.r1"));
    // The two refusals after the first match leave csSelected set, so the state tells whether any
    // check so far matched.
    EXPECT_EQ(by_instance.instance->state, vo::selector::csTried | vo::selector::csSelected);

    // Without a model card the real model name is "undefined".
    vo::measure_selector by_model;
    // The pattern has no anchors, so "undef" is found within "undefined".
    by_model.model = std::make_unique<vo::selector_regex>("undef");
    EXPECT_TRUE(by_model.check("r1", star));
    by_model.model = std::make_unique<vo::selector_regex>("^nmos$");
    EXPECT_FALSE(by_model.check("r1", star));
    EXPECT_GT(by_model.get_mem_usage(), sizeof(vo::measure_selector));
}

TEST(measure_selector, a_module_selector_accepts_only_kinds_described_by_a_module) {
    // The manifest is looked up by the same type name that the device gets below; the selector
    // text "counter" matches what follows "HDL: " in this display name.
    granite::circuit::device_info::manifest::lookup("outp_test_hdl_kind").display_name =
        "HDL: counter";
    auto const hdl = device_of("outp_test_hdl_kind");
    auto const star = device_of("test_star");
    vo::measure_selector s;
    s.module = std::make_unique<vo::selector_match>("counter");
    EXPECT_TRUE(s.check("u1", hdl));
    EXPECT_FALSE(s.check("u1", star)); // its manifest names no module
    s.module = std::make_unique<vo::selector_match>("timer");
    EXPECT_FALSE(s.check("u1", hdl));
}
