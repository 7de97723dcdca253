// Digital netlists run by the simulator program as a user runs them: an analog pulse through
// an analog-to-digital bridge, an inverter and a digital-to-analog bridge against the
// thresholds and delays in closed form; the VCO with a flip-flop dividing it; the per-run
// reset of the digital state; the topology rule of digital nets; bad instances with their
// messages and exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Removes a run's scratch directory when the last result holding it goes.
struct scratch {
    fs::path dir;
    scratch() = default;
    scratch(scratch const&) = delete;
    scratch& operator=(scratch const&) = delete;
    ~scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

struct run_result {
    int exit_code = -1;
    std::string transcript;
    fs::path dir;
    std::shared_ptr<scratch> cleanup = std::make_shared<scratch>();
};

// Runs the netlist text as `name` in the run's directory with the program arguments given.
void run_in(run_result& r, std::string const& name, std::string const& netlist,
            std::string const& args) {
    std::ofstream(r.dir / (name + ".vlt")) << netlist;
    std::string const cmd = "cd '" + r.dir.string() + "' && TMP='" + (r.dir / "tmp").string() +
                            "' " OSPREY_BUILD_ROOT "/bin/osprey --plugin voltaic " + name +
                            ".vlt " + args + " >run.log 2>&1 </dev/null";
    int const status = std::system(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream log(r.dir / "run.log");
    r.transcript.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
}

// Runs the netlist text in a scratch directory of its own, with ASCII results.
run_result run(std::string const& name, std::string const& netlist) {
    run_result r;
    r.dir =
        fs::temp_directory_path() / ("devpack_digital_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(r.dir);
    fs::create_directories(r.dir / "tmp");
    r.cleanup->dir = r.dir;
    run_in(r, name, netlist, "-o ascii");
    return r;
}

// The same netlist run again in the directory of an earlier run, with other arguments.
run_result run_again(run_result const& earlier, std::string const& name, std::string const& netlist,
                     std::string const& args) {
    run_result r;
    r.dir = earlier.dir;
    r.cleanup = earlier.cleanup;
    run_in(r, name, netlist, args);
    return r;
}

struct point {
    double t = 0.0;
    std::map<std::string, double> values;
};

// The operating point's values (a single point) or the transient's points of an ASCII file.
std::vector<point> read_ascii(fs::path const& file, bool analysis) {
    std::vector<point> points;
    std::ifstream in(file);
    std::string line;
    bool on = false;
    while (std::getline(in, line)) {
        if (line.rfind(analysis ? "Begin analysis results" : "Begin operating point results", 0) ==
            0) {
            on = true;
            if (!analysis) {
                points.emplace_back();
            }
            continue;
        }
        if (line.rfind("End ", 0) == 0) {
            on = false;
        }
        if (!on) {
            continue;
        }
        if (line.rfind("Xvalue = ", 0) == 0) {
            points.emplace_back();
            points.back().t = std::stod(line.substr(9));
            continue;
        }
        std::istringstream fields(line);
        std::string tag;
        std::string signal;
        std::string equals;
        double value = 0.0;
        if (line.rfind("(", 0) == 0 && (fields >> tag >> signal >> equals >> value) &&
            equals == "=" && !points.empty()) {
            points.back().values[signal] = value;
        }
    }
    return points;
}

// The first time after `after` at which the signal crosses `level` in the direction given,
// interpolated between the points around it (a digital jump: the first point past it).
std::optional<double> crossing(std::vector<point> const& points, std::string const& signal,
                               double level, bool rising, double after = 0.0) {
    for (std::size_t i = 1; i < points.size(); ++i) {
        point const& a = points[i - 1];
        point const& b = points[i];
        if (b.t <= after) {
            continue;
        }
        double const va = a.values.at(signal);
        double const vb = b.values.at(signal);
        bool const through = rising ? (va < level && vb >= level) : (va > level && vb <= level);
        if (through) {
            return a.t + (level - va) / (vb - va) * (b.t - a.t);
        }
    }
    return std::nullopt;
}

// The rising edges of a digital signal (the first point at high after a point below it).
std::vector<double> rising_edges(std::vector<point> const& points, std::string const& signal) {
    std::vector<double> edges;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i - 1].values.at(signal) < 1.5 && points[i].values.at(signal) > 1.5) {
            edges.push_back(points[i].t);
        }
    }
    return edges;
}

// The chain: V(a) rises 0 -> 1 V from 10 to 11 ns and falls from 31 to 32 ns; the bridge's
// thresholds 0.1 and 0.9 V and delays of 1 ns, the inverter's 1 ns, the output bridge's 0/1 V
// levels with 1 ns ramps.
std::string const csChain = "Digital chain\n"
                            "vin a 0 pulse(0 1 10n 1n 1n 20n 50n)\n"
                            "xa a da digital_a2d\n"
                            "xg dg ndg da digital_gate gate_type=inv num_input=1\n"
                            "xd dg aout digital_d2a\n"
                            "rl aout 0 1meg\n";
std::string const csChainTran = ".tran 0.1n 60n\n.PUNCH TRAN V(a) V(da) V(dg) V(aout)\n";

TEST(digital_program, a_pulse_crosses_the_chain_at_its_thresholds_and_delays) {
    run_result const r = run("chain", csChain + csChainTran + ".END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    EXPECT_EQ(r.transcript.find("TOPOLOGY-19"), std::string::npos) << r.transcript;
    auto const op = read_ascii(r.dir / "chain.vlt.ascii.transient", false);
    ASSERT_EQ(op.size(), 1U);
    EXPECT_NEAR(op[0].values.at("Vda"), 0.0, 1e-12);
    EXPECT_NEAR(op[0].values.at("Vdg"), 2.0, 1e-12);
    EXPECT_NEAR(op[0].values.at("Vaout"), 1.0, 1e-9);
    auto const points = read_ascii(r.dir / "chain.vlt.ascii.transient", true);
    ASSERT_GT(points.size(), 10U);
    // Each event within one step h = 0.1 ns plus the crossing tolerance 0.1 ns.
    struct event {
        char const* signal;
        double level;
        bool rising;
        double after;
        double expected;
    };
    for (event const& e :
         {event{"Va", 0.9, true, 0.0, 10.9e-9}, event{"Vda", 1.0, true, 0.0, 11.9e-9},
          event{"Vdg", 1.0, false, 0.0, 12.9e-9}, event{"Vaout", 0.5, false, 0.0, 13.4e-9},
          event{"Va", 0.1, false, 20e-9, 31.9e-9}, event{"Vda", 1.0, false, 20e-9, 32.9e-9},
          event{"Vdg", 1.0, true, 20e-9, 33.9e-9}, event{"Vaout", 0.5, true, 20e-9, 34.4e-9}}) {
        auto const t = crossing(points, e.signal, e.level, e.rising, e.after);
        ASSERT_TRUE(t.has_value()) << e.signal;
        EXPECT_NEAR(*t, e.expected, 0.2e-9) << e.signal << (e.rising ? " rising" : " falling");
    }
    // Digital nets hold their levels exactly between events.
    for (point const& p : points) {
        for (char const* net : {"Vda", "Vdg"}) {
            double const v = p.values.at(net);
            EXPECT_TRUE(v == 0.0 || v == 2.0) << net << " = " << v << " at " << p.t;
        }
    }
}

// The pseudo-transient operating point ramps the sources (the loader's source scale below 1
// on its way): the digital outputs keep their levels, so the chain's operating point and its
// first events are those of the plain Newton operating point.
TEST(digital_program, the_chain_under_source_stepping_keeps_its_levels) {
    run_result const r =
        run("chain_pst", csChain + ".options algdc=8 autodc=false\n" + csChainTran + ".END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const op = read_ascii(r.dir / "chain_pst.vlt.ascii.transient", false);
    ASSERT_EQ(op.size(), 1U);
    EXPECT_NEAR(op[0].values.at("Vda"), 0.0, 1e-12);
    EXPECT_NEAR(op[0].values.at("Vdg"), 2.0, 1e-12);
    EXPECT_NEAR(op[0].values.at("Vaout"), 1.0, 1e-9);
    auto const points = read_ascii(r.dir / "chain_pst.vlt.ascii.transient", true);
    ASSERT_GT(points.size(), 10U);
    auto const fall = crossing(points, "Vaout", 0.5, false);
    ASSERT_TRUE(fall.has_value());
    EXPECT_NEAR(*fall, 13.4e-9, 0.2e-9);
    for (point const& p : points) {
        for (char const* net : {"Vda", "Vdg"}) {
            double const v = p.values.at(net);
            EXPECT_TRUE(v == 0.0 || v == 2.0) << net << " = " << v << " at " << p.t;
        }
    }
}

// A ramp of 0.1 V/ns crosses 0.9 V at 19 ns: the bridge's crossing check makes the engine
// place a point on the crossing (within its 0.1 ns tolerance), and the output follows one
// rise delay later.
TEST(digital_program, a_threshold_crossing_gets_a_point_of_its_own) {
    run_result const r = run("crossing", "Slow ramp\n"
                                         "vin a 0 pulse(0 1 10n 10n 10n 30n 100n)\n"
                                         "xa a da digital_a2d\n"
                                         "xd da aout digital_d2a\n"
                                         "rl aout 0 1meg\n"
                                         ".tran 0.1n 40n\n"
                                         ".PUNCH TRAN V(a) V(da)\n"
                                         ".END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const points = read_ascii(r.dir / "crossing.vlt.ascii.transient", true);
    bool landed = false;
    for (point const& p : points) {
        landed = landed || (p.t >= 19e-9 - 1e-15 && p.t <= 19.1e-9);
    }
    EXPECT_TRUE(landed);
    auto const rise = crossing(points, "Vda", 1.0, true);
    ASSERT_TRUE(rise.has_value());
    EXPECT_NEAR(*rise, 20e-9, 0.2e-9);
}

TEST(digital_program, a_second_transient_starts_from_clean_digital_state) {
    run_result const r = run("twice", csChain + ".tran 0.1n 60n\n" + csChainTran + ".END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const first = read_ascii(r.dir / "twice.vlt.ascii.transient", true);
    auto const second = read_ascii(r.dir / "twice.vlt.ascii.transient.1", true);
    ASSERT_GT(first.size(), 10U);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].t, second[i].t) << i;
        for (char const* net : {"Vda", "Vdg", "Vaout"}) {
            EXPECT_EQ(first[i].values.at(net), second[i].values.at(net)) << net << " at " << i;
        }
    }
}

// A text parameter of a kind given quoted (an expression in this dialect) stays its word.
TEST(digital_program, quoted_kind_words_name_the_gate_and_flip_flop) {
    run_result const r = run("quoted", "Quoted words\n"
                                       "vin a 0 1\n"
                                       "xa a da digital_a2d\n"
                                       "xg dg ndg da digital_gate gate_type=\"inv\" num_input=1\n"
                                       "xf q nq da 0 0 da digital_ff ff_type='dff' ic=0\n"
                                       "xd dg aout q aq digital_d2a num_input=2\n"
                                       "rl aout 0 1meg\n"
                                       "rq aq 0 1meg\n"
                                       ".tran 1n 10n\n"
                                       ".PUNCH TRAN V(dg) V(q)\n"
                                       ".END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const points = read_ascii(r.dir / "quoted.vlt.ascii.transient", true);
    ASSERT_FALSE(points.empty());
    // The input is high from the start: the inverter drives low; the dff clocked by the
    // input's first rise loads its D (the input, high).
    EXPECT_EQ(points.back().values.at("Vdg"), 0.0);
    EXPECT_EQ(points.back().values.at("Vq"), 2.0);
}

TEST(digital_program, a_digital_net_may_connect_digital_devices_only) {
    run_result const r = run("topology", csChain + "rbad da 0 1k\n" + csChainTran + ".END\n");
    EXPECT_NE(r.exit_code, 0);
    std::size_t count = 0;
    for (std::size_t p = r.transcript.find("(TOPOLOGY-19)"); p != std::string::npos;
         p = r.transcript.find("(TOPOLOGY-19)", p + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1U) << r.transcript;
    EXPECT_NE(r.transcript.find("Digital node \"da\" is connected to the analog device \"rbad\""),
              std::string::npos)
        << r.transcript;
}

// Nets only digital inputs read: a gate input, a d2a input and a flip-flop clock left
// undriven. Each is a user's wiring fault reported by the topology check before the run
// (exit 23), never an internal error of the matrix.
TEST(digital_program, a_digital_net_without_a_driver_is_refused_by_name) {
    struct row {
        char const* lines;
        char const* net;
        char const* reader;
    };
    for (row const& c : {
             row{"xg dg ndg nc digital_gate gate_type=inv num_input=1\nxd dg aout digital_d2a\n",
                 "nc", "xg"},
             row{"xd nc aout digital_d2a\n", "nc", "xd"},
             row{"xf q nq nc 0 0 da digital_ff ff_type=dff ic=0\nxd q aout digital_d2a\n", "nc",
                 "xf"},
         }) {
        run_result const r = run("undriven", std::string("Undriven digital net\n"
                                                         "vin a 0 1\n"
                                                         "xa a da digital_a2d\n") +
                                                 c.lines +
                                                 "rl aout 0 1meg\n"
                                                 ".tran 1n 10n\n.END\n");
        EXPECT_EQ(r.exit_code, 23) << c.lines << "\n" << r.transcript;
        std::string const message = std::string("Digital node \"") + c.net +
                                    "\" has no driver: only digital inputs such as those of \"" +
                                    c.reader + "\" read it (TOPOLOGY-21)";
        EXPECT_NE(r.transcript.find(message), std::string::npos) << c.lines << "\n" << r.transcript;
        EXPECT_EQ(r.transcript.find("INTERNAL-7"), std::string::npos) << r.transcript;
    }
    // Driven through the same pins, the netlist runs.
    run_result const ok = run("driven", "Driven digital nets\n"
                                        "vin a 0 1\n"
                                        "xa a da digital_a2d\n"
                                        "xf q nq da 0 0 da digital_ff ff_type=dff ic=0\n"
                                        "xd q aout digital_d2a\n"
                                        "rl aout 0 1meg\n"
                                        ".tran 1n 10n\n.END\n");
    EXPECT_EQ(ok.exit_code, 0) << ok.transcript;
    EXPECT_EQ(ok.transcript.find("TOPOLOGY-21"), std::string::npos) << ok.transcript;
}

TEST(digital_program, bad_instances_are_refused_with_their_messages) {
    struct row {
        char const* line;
        char const* message;
        int exit_code;
    };
    for (row const& c : {
             row{"xg dg ndg da digital_gate num_input=1",
                 "Unknown digital primitive type \"unknown\". (DIGITAL-1)", 22},
             row{"xg dg ndg da digital_gate gate_type=nonsense num_input=1",
                 "Unknown digital primitive type \"nonsense\". (DIGITAL-1)", 22},
             row{"xg dg ndg da digital_gate gate_type=buffer num_input=2",
                 "Digital device xg: 2 inputs is not a valid input count here. (DIGITAL-2)", 22},
             row{"xg dg ndg da digital_gate gate_type=and num_input=0",
                 "Digital device xg: 0 inputs is not a valid input count here. (DIGITAL-2)", 22},
             row{"xg dg ndg da digital_gate gate_type=and num_input=9", "(DEVICE-20.2)", 22},
             row{"xg dg ndg da da da da digital_ff ff_type=jk",
                 "Unknown digital primitive type \"jk\". (DIGITAL-1)", 22},
         }) {
        run_result const r = run("bad", std::string("Bad digital instance\n"
                                                    "vin a 0 1\n"
                                                    "xa a da digital_a2d\n") +
                                            c.line +
                                            "\nxd dg aout digital_d2a\n"
                                            "rl aout 0 1meg\n"
                                            ".tran 1n 10n\n.END\n");
        EXPECT_EQ(r.exit_code, c.exit_code) << c.line << "\n" << r.transcript;
        EXPECT_NE(r.transcript.find(c.message), std::string::npos) << c.line << "\n"
                                                                   << r.transcript;
    }
}

// The VCO at 1 V with freq_scale 1e6: 1 MHz, its first rising window opening at 0.5 us; the
// output is recorded high after rise_time and shows after rise_delay (0.1 ns each). A dff fed
// from its own nout (ic 0) halves it.
TEST(digital_program, a_vco_oscillates_and_a_dff_divides_it) {
    run_result const r = run("vco", "VCO and divider\n"
                                    "vc c 0 1\n"
                                    "xv c clk digital_vco freq_scale=1e6\n"
                                    "xf q nq clk 0 0 nq digital_ff ff_type=dff ic=0\n"
                                    "xd clk aclk q aq digital_d2a num_input=2\n"
                                    "rl1 aclk 0 1meg\n"
                                    "rl2 aq 0 1meg\n"
                                    ".tran 1n 5u\n"
                                    ".PUNCH TRAN V(clk) V(q)\n"
                                    ".END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    auto const points = read_ascii(r.dir / "vco.vlt.ascii.transient", true);
    double const h = 1e-9; // the event resolution: tstep
    auto const clk = rising_edges(points, "Vclk");
    ASSERT_GE(clk.size(), 4U);
    EXPECT_NEAR(clk[0], 500.2e-9, 1e-12);
    auto const fall = crossing(points, "Vclk", 1.0, false);
    ASSERT_TRUE(fall.has_value());
    EXPECT_NEAR(points[0].t, 0.0, 0.0);
    for (std::size_t i = 1; i < clk.size(); ++i) {
        EXPECT_NEAR(clk[i] - clk[i - 1], 1e-6, h) << i;
    }
    // The falling edge: the first point at low after the first rise.
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].t > clk[0] && points[i].values.at("Vclk") < 0.5) {
            EXPECT_NEAR(points[i].t, 1000.2e-9, 1e-12);
            break;
        }
    }
    auto const q = rising_edges(points, "Vq");
    ASSERT_GE(q.size(), 2U);
    for (std::size_t i = 1; i < q.size(); ++i) {
        EXPECT_NEAR(q[i] - q[i - 1], 2e-6, h) << i;
    }
}

// A control at 0 V keeps the VCO still without a message; once it steps to 1 V the VCO
// oscillates at 1 MHz; when it falls back to 0 V it stops with one DIGITAL-3.
TEST(digital_program, a_vco_follows_its_control_on_and_off) {
    run_result const r = run("vco_step", "VCO control steps\n"
                                         "vc c 0 pwl(0 0 3.3u 0 3.31u 1 7u 1 7.01u 0)\n"
                                         "xv c clk digital_vco freq_scale=1e6\n"
                                         "xd clk aclk digital_d2a\n"
                                         "rl1 aclk 0 1meg\n"
                                         ".tran 1n 12u\n"
                                         ".PUNCH TRAN V(clk)\n"
                                         ".END\n");
    ASSERT_EQ(r.exit_code, 0) << r.transcript;
    std::size_t count = 0;
    for (std::size_t p = r.transcript.find("(DIGITAL-3)"); p != std::string::npos;
         p = r.transcript.find("(DIGITAL-3)", p + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1U) << r.transcript;
    EXPECT_NE(r.transcript.find("Digital VCO xv: the control voltage 0 V"), std::string::npos);
    auto const points = read_ascii(r.dir / "vco_step.vlt.ascii.transient", true);
    auto const edges = rising_edges(points, "Vclk");
    ASSERT_GE(edges.size(), 3U);
    EXPECT_GT(edges.front(), 3.3e-6);
    for (std::size_t i = 1; i < edges.size(); ++i) {
        EXPECT_NEAR(edges[i] - edges[i - 1], 1e-6, 1e-9) << i;
    }
    EXPECT_LT(edges.back(), 7.5e-6);
    // Stopped: low from the end of the last period on.
    EXPECT_EQ(points.back().values.at("Vclk"), 0.0);
}

// The edges of a digital signal after a time: (time of the first point past the middle
// level, the level it reached), in order.
std::vector<std::pair<double, double>> edges_after(std::vector<point> const& points,
                                                   std::string const& signal, double after) {
    std::vector<std::pair<double, double>> edges;
    for (std::size_t i = 1; i < points.size(); ++i) {
        double const a = points[i - 1].values.at(signal);
        double const b = points[i].values.at(signal);
        if (points[i].t > after && (a < 1.0) != (b < 1.0)) {
            edges.emplace_back(points[i].t, b);
        }
    }
    return edges;
}

// A run stopped at a fixed simulated time and continued from its restart file gives the
// events of the uninterrupted run: at 13.3 ns the second inverter's change (recorded at
// 12.9 ns) is still queued, the output bridge is in the middle of its ramp, the input bridge
// holds its level only in its queue, and the VCO (100 MHz, 1 ns output delays) is in the low
// part of its second period with the divider's state and input queues behind it.
TEST(digital_program, a_continued_run_keeps_the_queues_and_the_vco_schedule) {
    std::string const body = csChain +
                             "xg2 dg2 ndg2 dg digital_gate gate_type=inv num_input=1\n"
                             "vc c 0 1\n"
                             "xv c clk digital_vco freq_scale=1e8 rise_delay=1n fall_delay=1n\n"
                             "xf q nq clk 0 0 nq digital_ff ff_type=dff ic=0\n"
                             "xd2 clk aclk q aq digital_d2a num_input=2\n"
                             "rl1 aclk 0 1meg\n"
                             "rl2 aq 0 1meg\n"
                             ".PUNCH TRAN V(da) V(dg) V(dg2) V(aout) V(clk) V(q) V(aq)\n";
    std::string const tran = ".tran 0.1n 60n 0 0.2n";
    run_result const whole = run("restart", body + tran + "\n.END\n");
    ASSERT_EQ(whole.exit_code, 0) << whole.transcript;
    auto const expected = read_ascii(whole.dir / "restart.vlt.ascii.transient", true);
    run_result const first =
        run_again(whole, "restart", body + ".tran 0.1n 13.3n 0 0.2n\n.END\n", "-o ascii");
    ASSERT_EQ(first.exit_code, 0) << first.transcript;
    fs::copy_file(first.dir / "restart.vlt.init" / "restart.vlt.restart",
                  first.dir / "saved.restart", fs::copy_options::overwrite_existing);
    run_result const second =
        run_again(whole, "restart", body + tran + "\n.END\n", "-o ascii --restart saved.restart");
    ASSERT_EQ(second.exit_code, 0) << second.transcript;
    EXPECT_NE(second.transcript.find("Restarting a transient run"), std::string::npos)
        << second.transcript;
    EXPECT_EQ(second.transcript.find("RESTART-"), std::string::npos) << second.transcript;
    auto const continued = read_ascii(second.dir / "restart.vlt.ascii.transient", true);
    ASSERT_FALSE(continued.empty());
    double const stop = 13.3e-9;
    std::size_t compared = 0;
    for (char const* signal : {"Vda", "Vdg", "Vdg2", "Vclk", "Vq"}) {
        auto const want = edges_after(expected, signal, stop);
        auto const got = edges_after(continued, signal, stop);
        ASSERT_EQ(got.size(), want.size()) << signal;
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_NEAR(got[k].first, want[k].first, 1e-12) << signal << " edge " << k;
            EXPECT_EQ(got[k].second, want[k].second) << signal << " edge " << k;
        }
        compared += want.size();
    }
    EXPECT_GE(compared, 10U);
    // The analog outputs of the bridges at the continued run's points.
    for (point const& p : continued) {
        if (p.t <= stop) {
            continue;
        }
        for (char const* signal : {"Vaout", "Vaq"}) {
            auto const when = std::find_if(expected.begin(), expected.end(), [&p](point const& e) {
                return std::abs(e.t - p.t) < 1e-15;
            });
            if (when != expected.end()) {
                EXPECT_NEAR(p.values.at(signal), when->values.at(signal), 1e-9)
                    << signal << " " << p.t;
            }
        }
    }
}

} // namespace
