// The loop finder as users run it: "osprey --plugin voltaic net.vlt -o loops" in a scratch
// directory. The series RLC (10 ohm, 1 mH, 1 uF) has one risky return loop at its natural
// frequency 1/(2 pi sqrt(LC)) = 5032.92 Hz with damping (R/2) sqrt(C/L) = 0.158114, on both
// solver paths; the RC alone has none.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct result {
    int code = -1;
    std::string out;
};

std::string read_file(fs::path const& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t count(std::string const& text, std::string const& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

char const* const csRlc = "series rlc\nV1 in 0 1\nR1 in a 10\nL1 a b 1m\nC1 b 0 1u\n";

class lf_program : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("voltaic_lf_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "tmp");
    }
    void TearDown() override { fs::remove_all(dir); }

    void netlist(std::string const& name, std::string const& text) const {
        std::ofstream(dir / name) << text;
    }
    result run(std::string const& args) const {
        std::string const cmd = "cd '" + dir.string() + "' && env TMP='" + (dir / "tmp").string() +
                                "' " OSPREY_BUILD_ROOT "/bin/osprey --plugin voltaic " + args +
                                " >'" + (dir / "out.txt").string() + "' 2>&1 </dev/null";
        int const status = std::system(cmd.c_str());
        result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_file(dir / "out.txt");
        return r;
    }
};

TEST_F(lf_program, the_series_rlc_has_one_loop_on_the_dense_and_on_the_reduced_order_path) {
    netlist("dense.vlt", std::string(csRlc) + ".LF\n.END\n");
    netlist("reduced.vlt", std::string(csRlc) + ".LF romsize=0\n.END\n");
    std::string files[2];
    int i = 0;
    for (char const* name : {"dense", "reduced"}) {
        SCOPED_TRACE(name);
        auto const r = run(std::string(name) + ".vlt -o loops");
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(count(r.out, "\n1 risky return loop has been found.\n\n"), 1U) << r.out;
        EXPECT_EQ(count(r.out, "**       LF simulation completed       **\n"), 1U) << r.out;
        EXPECT_EQ(r.out.find("(LF-1)"), std::string::npos) << r.out;
        files[i] = read_file(dir / (std::string(name) + ".vlt.loops"));
        EXPECT_NE(files[i].find("\n        0.00503292 MHz     0.158114\n"), std::string::npos)
            << files[i];
        // |Z| at the capacitor's node at the natural frequency: sqrt(R^2 + (w L)^2) / (w R C).
        EXPECT_NE(files[i].find("\n b                             104.8809\n"), std::string::npos)
            << files[i];
        ++i;
    }
    EXPECT_EQ(files[0], files[1]);
}

// With --stats the loop lines of the file are copied to standard output under their title;
// with --opmat the node map lists the circuit's nets (no branch currents) under the indices
// the matrix listing gives them.
TEST_F(lf_program, stats_copy_the_loops_and_opmat_writes_the_node_map) {
    netlist("rlc.vlt", std::string(csRlc) + ".LF\n.END\n");
    std::string const loop_line = "\n        0.00503292 MHz     0.158114\n";
    auto const plain = run("rlc.vlt -o loops");
    ASSERT_EQ(plain.code, 0) << plain.out;
    EXPECT_EQ(plain.out.find(loop_line), std::string::npos) << "no copy without --stats";
    EXPECT_FALSE(fs::exists(dir / "vlt4_node_map.m"));

    auto const r = run("rlc.vlt -o loops --stats --opmat 1");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Important complex poles - natural frequency and damping factor\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(count(r.out, loop_line), 1U) << r.out;
    std::string const map = read_file(dir / "vlt4_node_map.m");
    ASSERT_EQ(map.rfind("function nodes = vlt4_node_map()\nnodes = { ", 0), 0U) << map;
    EXPECT_EQ(map.substr(map.size() - 2), "};") << map;
    // Every net of the map stands under the same index in the listing of the matrix nodes.
    std::string const listing = read_file(dir / "vlt4_nodes.dat");
    std::size_t entries = 0;
    for (char const* net : {"in", "a", "b"}) {
        auto const at = map.find("'" + std::string(net) + "', ");
        ASSERT_NE(at, std::string::npos) << net << "\n" << map;
        int const index = std::stoi(map.substr(at + std::string(net).size() + 4));
        EXPECT_NE(listing.find("Node " + std::to_string(index) + " vol "), std::string::npos)
            << net;
        EXPECT_NE(listing.find("---> " + std::string(net) + "\n",
                               listing.find("Node " + std::to_string(index) + " ")),
                  std::string::npos)
            << net;
        ++entries;
    }
    EXPECT_EQ(count(map, ";\n"), entries)
        << "the branch currents of V1 and L1 are no nets: " << map;
}

TEST_F(lf_program, the_rc_alone_has_no_loop_warns_and_writes_no_file) {
    netlist("rc.vlt", "rc\nV1 in 0 1\nR1 in out 1k\nC1 out 0 1u\n.LF\n.END\n");
    auto const r = run("rc.vlt -o loops");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(count(r.out, "(LF-1)"), 1U) << r.out;
    EXPECT_NE(r.out.find("* WARNING *"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("been found."), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "**       LF simulation completed       **\n"), 1U) << r.out;
    EXPECT_FALSE(fs::exists(dir / "rc.vlt.loops"));
}

TEST_F(lf_program, a_sensitivity_below_one_is_raised_to_one_with_a_warning) {
    netlist("s.vlt", std::string(csRlc) + ".LF romsize=0 sensitivity=0\n.END\n");
    auto const r = run("s.vlt -o loops");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(count(r.out, "(LF-2)"), 1U) << r.out;
    EXPECT_NE(r.out.find("sensitivity    = 1 "), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "\n1 risky return loop has been found.\n\n"), 1U) << r.out;
}

// A 150-section RLC ladder limited to 500 Hz (R 0.1, L 1m, C 1u, 10k across each C): both
// paths end and list the same five modes -100 + j w_k, w_k = 63245.55 sin((2k - 1) pi / 602);
// the lowest is 344.87 rad/s = 54.8874 Hz with damping 100 / 344.87 = 0.289966.
TEST_F(lf_program, a_long_ladder_ends_on_both_paths_with_the_same_modes) {
    std::ostringstream body;
    body << "ladder\nV1 n0 0 1\n";
    for (int k = 1; k <= 150; ++k)
        body << "R" << k << " n" << k - 1 << " m" << k << " 0.1\nL" << k << " m" << k << " n" << k
             << " 1m\nC" << k << " n" << k << " 0 1u\nRG" << k << " n" << k << " 0 10k\n";
    netlist("dense.vlt", body.str() + ".LF freqmax=500\n.END\n");
    netlist("reduced.vlt", body.str() + ".LF romsize=0 freqmax=500\n.END\n");
    std::string poles[2];
    int i = 0;
    for (char const* name : {"dense", "reduced"}) {
        SCOPED_TRACE(name);
        auto const r = run(std::string(name) + ".vlt -o loops");
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(count(r.out, "\n5 risky return loops have been found.\n\n"), 1U) << r.out;
        std::string const file = read_file(dir / (std::string(name) + ".vlt.loops"));
        auto const end = file.find("**************");
        ASSERT_NE(end, std::string::npos) << file;
        poles[i] = file.substr(0, end);
        EXPECT_NE(poles[i].find("\n        5.48874e-05 MHz     0.289966\n"), std::string::npos)
            << poles[i];
        ++i;
    }
    EXPECT_EQ(poles[0], poles[1]);
}

TEST_F(lf_program, a_dense_problem_beyond_half_the_physical_memory_is_refused_before_it_is_built) {
    // The dense path holds several (n - 1)^2 matrices; a resistor chain of enough nodes for
    // 64 (n - 1)^2 bytes to pass half of this machine's memory, with romsize above its size.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kb = 0.0;
    while (meminfo >> key && key != "MemTotal:")
        meminfo.ignore(1 << 20, '\n');
    meminfo >> kb;
    if (kb <= 0.0)
        GTEST_SKIP() << "no /proc/meminfo";
    auto const nodes = static_cast<long>(1.2 * std::sqrt(0.5 * 1024.0 * kb / 64.0));
    std::ostringstream text;
    text << "chain\nV1 n0 0 1\n";
    for (long i = 0; i < nodes; ++i)
        text << "R" << i << " n" << i << " n" << i + 1 << " 1k\n";
    text << "C1 n" << nodes << " 0 1u\n.LF romsize=" << nodes + 10 << "\n.END\n";
    netlist("chain.vlt", text.str());
    auto const r = run("chain.vlt -o loops");
    EXPECT_EQ(r.code, 39) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_NE(r.out.find("ERROR: Out of memory."), std::string::npos);
    EXPECT_EQ(r.out.find("DC algorithms converged"), std::string::npos)
        << "refused before the operating point";
}

} // namespace
