// The AC solve's testing aids as users switch them on: the printed frequency and device
// matrices of --ac_testmode, and the matrix dumps of --matrix_testing with
// --matrix_dump_format "ac:<fmin>:<fmax>", written into the working directory.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

using namespace program_run;

namespace {

// The RC low-pass (rows in, out and the source's branch) at 1, 10, 100 and 1000 Hz.
char const* const csRc =
    "rc\nv1 in 0 ac 1\nr1 in out 1k\nc1 out 0 1u\n.ac points 4 1 10 100 1000\n.end\n";

class ac_testing : public program {
protected:
    result run_rc(std::string const& options) {
        std::ofstream(dir / "rc.vlt") << csRc;
        return run("rc.vlt -o none " + options);
    }
    fs::path data() const { return dir / "data_for_complx_mat_testing.txt"; }
};

} // namespace

// Every solve prints its angular frequency and the nonlinear stores (empty here).
TEST_F(ac_testing, the_test_mode_prints_omega_at_every_frequency) {
    auto const r = run_rc("--ac_testmode 1");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(count(r.out, "omega = "), 4U) << r.out;
    for (char const* omega : {"omega = 6.28319\nGnl = \n", "omega = 62.8319\nGnl = \n",
                              "omega = 628.319\nGnl = \n", "omega = 6283.19\nGnl = \n"})
        EXPECT_EQ(count(r.out, omega), 1U) << omega;
    EXPECT_EQ(count(r.out, "Cnl = \n"), 4U);
    auto const plain = run_rc("");
    EXPECT_EQ(count(plain.out, "omega = "), 0U);
}

// The frequencies inside the window are dumped, numbered from 1: the stores (G of 3 rows with
// 6 entries, C of 1 entry scaled by omega) and the right-hand side before the solve, whose only
// entry is the source's unit excitation on its branch row (real part at 2 x 3); the whole
// matrix of the frequency below the window goes to its own file. A second run starts the
// numbering afresh, so nothing of the first is left.
TEST_F(ac_testing, the_matrix_dumps_cover_the_frequency_window) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto const r = run_rc("--matrix_testing 1 --matrix_dump_format ac:10:100");
        ASSERT_EQ(r.code, 0) << r.all();
        std::string const dump = read_file(data());
        EXPECT_EQ(count(dump, "evRHS "), 2U) << dump;
        for (char const* block :
             {"evIJA 1 3 6 1 Gl\n", "evIJA 1 1 1 62.8319 Cl\n", "evRHS 1 7\n1 0.0\n",
              "evIJA 2 3 6 1 Gl\n", "evIJA 2 1 1 628.319 Cl\n", "evRHS 2 7\n1 0.0\n"})
            EXPECT_EQ(count(dump, block), 1U) << block << dump;
        EXPECT_EQ(count(dump, "\n6 1\n"), 2U) << dump;
        EXPECT_EQ(count(dump, "evIJA 3 "), 0U);
        EXPECT_TRUE(fs::exists(dir / "complex_bsmp_data.txt"));
    }
}

// A format without its window is reported at every solve and dumps nothing.
TEST_F(ac_testing, a_window_of_one_number_is_refused) {
    auto const r = run_rc("--matrix_testing 1 --matrix_dump_format ac:10");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(count(r.out, "Input format is incorrect for ac testing !\n"), 4U) << r.out;
    EXPECT_FALSE(fs::exists(data()));
    EXPECT_FALSE(fs::exists(dir / "complex_bsmp_data.txt"));
}
