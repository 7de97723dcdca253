#include "voltaic/analyses/accuracy_settings.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using voltaic::analysis::accuracy_settings;

// The presets are process-wide: every test starts from a fresh instance.
class accuracy : public ::testing::Test {
protected:
    void SetUp() override { accuracy_settings::shutdown(); }
    void TearDown() override { accuracy_settings::shutdown(); }
};

TEST_F(accuracy, lookups_of_missing_levels_and_settings_give_empty_values) {
    auto* a = accuracy_settings::instance();
    EXPECT_EQ(a->get_transient_opt(4, accuracy_settings::evTranReltol), 0.001);
    EXPECT_EQ(a->get_transient_opt(1, accuracy_settings::evTranVabstol), 1e-8);
    EXPECT_EQ(a->get_transient_opt(8, accuracy_settings::evTranReltol), 0.0);
    EXPECT_EQ(a->get_transient_opt(5, accuracy_settings::evTranRelref), "sigglobal");
    EXPECT_EQ(a->get_transient_opt(3, static_cast<accuracy_settings::et_tran_string_opt>(1)), "");
    EXPECT_EQ(a->get_transient_int_opt(5, accuracy_settings::evTranMaxiters), 12);
    EXPECT_THROW((void)a->get_transient_int_opt(9, accuracy_settings::evTranTurbo), int);
}

TEST_F(accuracy, instance_is_shared_until_shutdown) {
    auto* first = accuracy_settings::instance();
    EXPECT_EQ(first, accuracy_settings::instance());
    first->set_general_accuracy("moderate", 1, 2, 3, 4);
    accuracy_settings::shutdown();
    auto* second = accuracy_settings::instance();
    EXPECT_EQ(second->gen_doubles.get_value("moderate", accuracy_settings::evGenVabstol), 1e-6);
}

// Setting level 4 again replaces all sixteen values of that level and no other level.
TEST_F(accuracy, setting_a_level_again_replaces_only_that_level) {
    auto* a = accuracy_settings::instance();
    a->set_transient_accuracy(4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "r", "l", "o");
    EXPECT_EQ(a->get_transient_opt(4, accuracy_settings::evTranKcltol), 4.0);
    EXPECT_EQ(a->get_transient_opt(4, accuracy_settings::evTranTminscale), 11.0);
    EXPECT_EQ(a->get_transient_int_opt(4, accuracy_settings::evTranMaxiters), 13);
    EXPECT_EQ(a->get_transient_opt(4, accuracy_settings::evTranOptstep), "o");
    EXPECT_EQ(a->get_transient_opt(3, accuracy_settings::evTranReltol), 1e-6);
    EXPECT_EQ(a->get_transient_opt(5, accuracy_settings::evTranLtecheck), "selective");
}

std::vector<std::string> split_lines(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The report's lines, in order, with the field widths users and scripts read.
TEST_F(accuracy, report_prints_both_tables) {
    voltaic_test::stdout_capture out;
    accuracy_settings::instance()->report_settings();
    auto const lines = split_lines(out.text());
    ASSERT_GE(lines.size(), 29U);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Transient Accuracy Settings:");
    // Centred fields put the odd blank on the left.
    EXPECT_EQ(lines[3], "                        1           2           3           4           5 "
                        "          6           7    ");
    EXPECT_EQ(lines[5], "           reltol       1e-06       1e-06       1e-06       0.001       "
                        "0.001       0.001       0.001");
    std::vector<std::string> names;
    for (std::size_t i = 5; i < 21; ++i)
        names.push_back(lines[i].substr(0, 17));
    std::vector<std::string> const expected = {
        "           reltol", "          vabstol", "          iabstol", "         lteratio",
        "lterelratio_scale", "     latencyratio", "   multirateratio", "        tminscale",
        "           ltemin", "           ltemax", "           kcltol", "            turbo",
        "         maxiters", "           relref", "         ltecheck", "          optstep"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(lines[18], "           relref  pointlocal  pointlocal  pointlocal  pointlocal   "
                         "sigglobal   sigglobal   sigglobal");
    EXPECT_EQ(lines[23], "General Accuracy Settings:");
    EXPECT_EQ(lines[25], "                conservative    moderate       liberal  ");
    EXPECT_EQ(lines[27], "        reltol         0.001         0.001         0.001");
    EXPECT_EQ(lines[28], "       vabstol         1e-07         1e-06         1e-05");
    EXPECT_EQ(lines.size(), 32U);
}

} // namespace
