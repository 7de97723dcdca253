// Device assertions by primitive and model: grouping, search semantics of the model patterns
// and the remembered answers.
#include "voltaic/assertions/assert_cache.h"
#include "voltaic/measures/measure_selector.h"

#include "voltaic_test/test_devices.h"

#include <boost/regex.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace vo = voltaic::output;

namespace {

// Factories are only carried by the cache: distinct addresses stand for distinct statements.
vo::assert_factory const* factory(int n) {
    static char slots[8];
    return reinterpret_cast<vo::assert_factory const*>(&slots[n]);
}

std::unique_ptr<vo::measure_selector> on(char const* primitive, char const* model = nullptr) {
    auto s = std::make_unique<vo::measure_selector>();
    s->primitive = primitive;
    if (model != nullptr)
        s->model = std::make_unique<vo::selector_regex>(model);
    return s;
}

voltaic_test::star_device of_type(char const* type) {
    voltaic_test::star_device d;
    d.set_type_name(type);
    return d;
}

} // namespace

TEST(assert_cache, entries_apply_by_primitive_and_model_search) {
    // Without a model card a device's real model name is "undefined".
    auto const any_model = on("test_star");
    auto const matching = on("test_star", "def");
    auto const anchored = on("test_star", "^def$");
    auto const other = on("test_cubic");
    vo::assert_cache cache;
    cache.add_assert(matching.get(), factory(1));
    cache.add_assert(anchored.get(), factory(2));
    cache.add_assert(any_model.get(), factory(3));
    cache.add_assert(other.get(), factory(4));
    cache.add_assert(matching.get(), factory(5));

    auto const star = of_type("test_star");
    auto const& list = cache.lookup_asserts(star);
    // Grouped by pattern text in ascending order ("" < "def"), each group in order of addition.
    vo::assert_cache::entry_list const want{
        {any_model.get(), factory(3)}, {matching.get(), factory(1)}, {matching.get(), factory(5)}};
    EXPECT_EQ(list, want);
    EXPECT_EQ(cache.lookups.count("prim(test_star)mod(undefined)"), 1u);

    // The same combination gets the same list without matching again.
    cache.add_assert(any_model.get(), factory(6));
    auto const again = of_type("test_star");
    EXPECT_EQ(&cache.lookup_asserts(again), &list);
    EXPECT_EQ(list.size(), 3u);

    auto const cubic = of_type("test_cubic");
    EXPECT_EQ(cache.lookup_asserts(cubic),
              (vo::assert_cache::entry_list{{other.get(), factory(4)}}));
    auto const nobody = of_type("outp_no_asserts");
    EXPECT_TRUE(cache.lookup_asserts(nobody).empty());
    EXPECT_EQ(cache.lookups.size(), 3u);
}

TEST(assert_cache, a_bad_model_pattern_is_refused_and_earlier_entries_stay) {
    vo::assert_cache cache;
    auto const good = on("test_star");
    cache.add_assert(good.get(), factory(1));
    auto bad = on("test_star");
    bad->model = std::make_unique<vo::selector_regex>("x");
    dynamic_cast<vo::selector_regex&>(*bad->model).pattern = "(";
    EXPECT_THROW(cache.add_assert(bad.get(), factory(2)), boost::regex_error);
    auto const star = of_type("test_star");
    EXPECT_EQ(cache.lookup_asserts(star).size(), 1u);
}
