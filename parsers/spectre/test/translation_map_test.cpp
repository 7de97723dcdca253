// The translation table: its counts by target, and the lookups the translators make.
#include "spectre_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

using granite_parser_implementation::spectre_driver;

TEST(spectre_translation_map, counts) {
    auto const& table = spectre_driver::csTransMap;
    EXPECT_EQ(table.size(), 14U);
    std::map<std::string, int> by_target;
    std::size_t entries = 0;
    for (auto const& [key, inner] : table) {
        entries += inner.size();
        for (auto const& [name, target] : inner)
            ++by_target[target.rfind("voltaic::", 0) == 0 ? target : "name"];
    }
    EXPECT_EQ(entries, 155U);
    EXPECT_EQ(by_target, (std::map<std::string, int>{{"name", 48},
                                                     {"voltaic::check_value", 8},
                                                     {"voltaic::ignore", 1},
                                                     {"voltaic::ignore_silent", 2},
                                                     {"voltaic::not_support", 92},
                                                     {"voltaic::skip", 4}}));
    EXPECT_EQ(spectre_driver::init_translation_map(), &table) << "one table";
    EXPECT_EQ(table.size(), 14U) << "a second build changes nothing";
}

TEST(spectre_translation_map, lookups) {
    using result = std::pair<bool, std::string>;
    struct row {
        char const* key;
        char const* name;
        result expected;
    } const rows[] = {
        {"pulse", "delay", {true, "td"}},
        {"bit", "delay", {true, "td"}},
        {"sine", "ampl", {true, "va"}},
        {"sine", "foo", {false, "foo"}},
        {"pwl", "pwl", {true, "pwl_waveform"}},
        {"sine", "sine", {true, "sin"}},
        {"bit", "bit", {true, "pbit"}},
        {"pulse", "pulse", {false, "pulse"}},
        {"exp", "exp", {false, "exp"}},
        {"Pulse", "delay", {false, "delay"}},
        {"resistor", "r", {false, "r"}},
        {"sin", "ampl", {false, "ampl"}},
        {"pulse", "type", {false, "type"}},
        {"port", "type", {false, "type"}},
        {"port", "mag", {true, "acmag"}},
        {"vcvs", "type", {true, "voltaic::check_value"}},
        {"pcccs", "type", {true, "voltaic::check_value"}},
        {"vccs", "gm", {true, "coeff"}},
        {"vccs", "logslope", {true, "voltaic::not_support"}},
        {"vcvs", "logslope", {false, "logslope"}},
        {"pccvs", "mprobes", {true, "voltaic::not_support"}},
        {"pvcvs", "mprobes", {false, "mprobes"}},
        {"pvcvs", "coeffs", {true, "voltaic::skip"}},
        {"pwl", "allbrkpts", {true, "voltaic::ignore"}},
        {"pwl", "wave", {true, "voltaic::ignore_silent"}},
    };
    for (auto const& r : rows)
        EXPECT_EQ(spectre_driver::translate_param(r.key, r.name), r.expected)
            << r.key << " " << r.name;
    for (char const* key : {"pulse", "pwl", "sine", "exp", "bit", "port", "vcvs", "vccs", "ccvs",
                            "cccs", "pvcvs", "pvccs", "pccvs", "pcccs"})
        EXPECT_TRUE(spectre_driver::has_translate_entry(key)) << key;
    for (char const* key : {"dc", "sin", "resistor", "Pulse", ""})
        EXPECT_FALSE(spectre_driver::has_translate_entry(key)) << key;
}

} // namespace
