// The repository output in the simulator as users run it: the default punch file of the RC
// example against its closed form, the repository requests and the paths they refuse, and
// eight runs writing one shared repository at once.
#include "program_run.h"

#include <resdbapi/data.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <pch/punchAPI.h>

#include <wavxapi/context.h>
#include <wavxapi/context_acs_experiment.h>
#include <wavxapi/data_vector.h>
#include <wavxapi/wavxfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using program_run::count;
using program_run::result;

namespace {

std::string lower(std::string t) {
    for (char& c : t)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
}

struct wave {
    std::string name, alias;
    std::vector<double> x, y;
    bool found = false;
};

// The signal of that name (in any case) from a punch file, through the punch library.
wave read_signal(fs::path const& file, std::string const& name) {
    wave w;
    int const id = pchOpenFile(file.c_str(), PCHAPI_READ);
    if (id < 0)
        return w;
    if (sWaveform** waves = pchGetSignals(id, nullptr, 0, PCHAPI_END)) {
        for (sWaveform** p = waves; *p != nullptr; ++p) {
            if ((*p)->name == nullptr || lower((*p)->name) != lower(name))
                continue;
            w.found = true;
            w.name = (*p)->name;
            w.alias = (*p)->alias != nullptr ? (*p)->alias : "";
            w.x.assign((*p)->x, (*p)->x + (*p)->numPts);
            w.y.assign((*p)->y, (*p)->y + (*p)->numPts);
        }
        pchFreeWaveformList(waves);
    }
    pchCloseFile(id);
    return w;
}

double at(wave const& w, double t) {
    auto const it = std::lower_bound(w.x.begin(), w.x.end(), t);
    if (it == w.x.end())
        return w.y.back();
    std::size_t const k = static_cast<std::size_t>(it - w.x.begin());
    if (k == 0 || *it == t)
        return w.y[k];
    double const f = (t - w.x[k - 1]) / (w.x[k] - w.x[k - 1]);
    return w.y[k - 1] + f * (w.y[k] - w.y[k - 1]);
}

class resdb_program : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("voltaic_resdb_program_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "tmp");
        fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / "rc_pulse.vlt",
                      dir / "rc_pulse.vlt");
        std::ofstream(dir / "keep.txt") << "precious";
        pchSetConfigurationFlag(PCHAPI_QUIET);
    }
    void TearDown() override { fs::remove_all(dir); }

    result run(std::string const& args) {
        return osprey::testing::run_in(dir, OSPREY_BUILD_ROOT "/bin/osprey",
                                       "--plugin voltaic " + args);
    }
    void expect_kept() {
        EXPECT_EQ(program_run::read_file(dir / "keep.txt"), "precious");
        EXPECT_TRUE(fs::is_regular_file(dir / "rc_pulse.vlt"));
    }
    // V(out) of the RC at 1 ms and 5 ms against 1 - exp(-t/RC), RC = 1 ms, within the
    // tolerance the run's steps allow.
    static void expect_rc(wave const& w, double tolerance) {
        ASSERT_TRUE(w.found);
        ASSERT_GE(w.x.size(), 20u);
        EXPECT_NEAR(w.x.back(), 5e-3, 1e-12);
        EXPECT_NEAR(at(w, 1e-3), 1.0 - std::exp(-1.0), tolerance);
        EXPECT_NEAR(at(w, 5e-3), 1.0 - std::exp(-5.0), tolerance);
    }
    // The example with its steps bounded by tstep, as SPICE bounds them.
    void write_fine_rc(std::string const& name, std::string const& options) {
        std::string netlist = program_run::read_file(dir / "rc_pulse.vlt");
        netlist.replace(netlist.find(".TRAN 10u 5m"), 12, ".TRAN 10u 5m 0 10u");
        netlist.insert(netlist.find(".END"), options);
        std::ofstream(dir / name) << netlist;
    }

    fs::path dir;
};

// Would catch: a run without -o that writes no punch file (or says a plug-in is missing), a
// text file where a binary one was due, values that are not the circuit's.
TEST_F(resdb_program, the_default_run_writes_the_binary_punch_file) {
    auto const r = run("rc_pulse.vlt");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(r.out.find("Could not find plug-in: voltaic_resdb"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("OUTPUT-27"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nSimulation: PASS\n\n")) << r.out;
    fs::path const pch = dir / "rc_pulse.vlt.pch";
    ASSERT_TRUE(fs::is_regular_file(pch)) << r.out;
    std::string const bytes = program_run::read_file(pch);
    EXPECT_NE(bytes.find("DATA = BINARY_DBL"), std::string::npos) << "no binary data";
    // The default steps (tmax = tstop / 20) miss the curve by up to 5.8e-3 where it bends.
    expect_rc(read_signal(pch, "vout"), 6.5e-3);
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the temporary repository was left behind";

    // Steps of at most 10 us follow it within 1e-4 (ngspice 39: 0.6321194 and 0.9932623).
    write_fine_rc("fine.vlt", "");
    auto const fine = run("fine.vlt");
    ASSERT_EQ(fine.code, 0) << fine.all();
    expect_rc(read_signal(dir / "fine.vlt.pch", "vout"), 1e-4);
}

// Would catch: the ASCII punch file missing the alias the tools look up, and thinning that
// cannot be switched off.
TEST_F(resdb_program, the_ascii_punch_file_and_its_thinning) {
    write_fine_rc("fine.vlt", "");
    auto const r = run("fine.vlt -o pcha");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_EQ(program_run::read_file(dir / "fine.vlt.pch").find("BINARY"), std::string::npos);
    wave const thinned = read_signal(dir / "fine.vlt.pch", "vout");
    expect_rc(thinned, 1e-4);
    EXPECT_EQ(thinned.alias, "V(out)");
    write_fine_rc("all.vlt", ".OPTIONS filter=0\n");
    auto const all = run("all.vlt -o pcha -o csdf");
    ASSERT_EQ(all.code, 0) << all.all();
    wave const every = read_signal(dir / "all.vlt.pch", "vout");
    expect_rc(every, 1e-4);
    // Every time point the transient wrote, with the value the CSDF writer got (one "#C" line
    // per point, the value on the next line).
    std::string const csdf = program_run::read_file(dir / "all.vlt.csd");
    ASSERT_EQ(every.x.size(), count(csdf, "\n#C "));
    std::size_t at_line = 0;
    for (std::size_t k = 0; k < every.x.size(); ++k) {
        at_line = csdf.find("\n#C ", at_line) + 4;
        double const t = std::stod(csdf.substr(at_line));
        double const v = std::stod(csdf.substr(csdf.find('\n', at_line) + 1));
        EXPECT_NEAR(every.x[k], t, 1e-15 + 1e-14 * t) << k;
        EXPECT_NEAR(every.y[k], v, 1e-14) << k;
    }
    EXPECT_LE(thinned.x.size(), every.x.size());
}

// The transient context of that name anywhere under the context, as a wave.
bool find_transient(wavxapi::context& c, std::string const& name, wave& w) {
    for (auto const& [key, child] : c.contexts) {
        if (child->get_context_type() == "transient" && key == name) {
            auto* t = dynamic_cast<wavxapi::data_vector<double>*>(child->data_items["Times"]);
            auto* v = dynamic_cast<wavxapi::data_vector<double>*>(child->data_items["Values"]);
            if (t == nullptr || v == nullptr)
                return false;
            (void)t->begin();
            (void)v->begin();
            for (std::uint32_t i = 0; i < t->count && i < v->count; ++i) {
                w.x.push_back(t->get_value(i));
                w.y.push_back(v->get_value(i));
            }
            w.found = true;
            w.name = key;
            return true;
        }
        if (find_transient(*child, name, w))
            return true;
    }
    return false;
}

wave read_wavx_signal(fs::path const& file, std::string const& name) {
    wave w;
    wavxapi::wavxfile f(file.string(), wavxapi::wavxfile::access_read_only);
    if (f.status == 0)
        (void)find_transient(f, name, w);
    return w;
}

// Would catch: a visualisation file requested and not written, a text file where a binary one
// was due, values that are not the circuit's, text values cut below eight digits.
TEST_F(resdb_program, the_visualisation_files) {
    write_fine_rc("fine.vlt", ".OPTIONS filter=0\n");
    auto const r = run("fine.vlt -o wavx");
    ASSERT_EQ(r.code, 0) << r.all();
    EXPECT_TRUE(r.out.ends_with("\nSimulation: PASS\n\n")) << r.out;
    fs::path const file = dir / "fine.vlt.wavx";
    ASSERT_TRUE(fs::is_regular_file(file)) << r.out;
    EXPECT_FALSE(fs::exists(dir / "fine.vlt.pch")) << "a wavx request wrote the punch file";
    wave const binary = read_wavx_signal(file, "V(out)");
    expect_rc(binary, 1e-4);

    auto const text = run("fine.vlt -o wavxa");
    ASSERT_EQ(text.code, 0) << text.all();
    wave const ascii = read_wavx_signal(file, "V(out)");
    expect_rc(ascii, 1e-4);
    ASSERT_EQ(ascii.x.size(), binary.x.size());
    for (std::size_t k = 0; k < ascii.x.size(); ++k)
        EXPECT_NEAR(ascii.y[k], binary.y[k], 5e-9 * std::max(1.0, std::fabs(binary.y[k]))) << k;
}

// A Monte Carlo run writes its experiment file beside the punch file: one variable drawn per
// run, three runs. Would catch: the implicit Monte Carlo file missing, or its tables empty.
TEST_F(resdb_program, the_monte_carlo_visualisation_file) {
    std::ofstream(dir / "mc.vlt")
        << "mismatch\nV1 in 0 1\nR1 in out rmod 1k\nR2 out 0 rplain 1k\n"
           ".MODEL rmod R (tc1=0)\n.MODEL rmod_mm R (tc1={0.001*dr_mm+0*other})\n"
           ".MODEL rplain R (tc1=0)\n.param other=1\n.mismatch R1 _mm\n"
           ".montecarlo num_runs=3\n.OP\n.END\n";
    auto const r = run("mc.vlt -o pcha");
    ASSERT_EQ(r.code, 0) << r.all();
    fs::path const file = dir / "mc.vlt_monte_carlo.wavx";
    ASSERT_TRUE(fs::is_regular_file(file)) << r.out;
    wavxapi::wavxfile f(file.string(), wavxapi::wavxfile::access_read_only);
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.contexts.count("Monte Carlo"), 1u);
    auto* e = dynamic_cast<wavxapi::context_acs_experiment*>(f.contexts.at("Monte Carlo"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_num_runs(), 3u);
    EXPECT_EQ(e->get_num_variables_double(), 1u);
    EXPECT_EQ(e->get_variable_source("r1.dr_mm"), "Mismatch");
    std::vector<double> drawn;
    for (std::uint32_t run = 0; run < 3; ++run)
        drawn.push_back(e->get_input_double("r1.dr_mm", run));
    for (double d : drawn)
        EXPECT_TRUE(std::isfinite(d) && d != 0.0) << d;
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_NE(drawn[1], drawn[2]);
}

// Would catch: a repository request that wipes a directory it did not write, a file taken for
// a repository, an unwritable punch path passing as success.
TEST_F(resdb_program, repository_requests_and_bad_paths) {
    fs::create_directories(dir / "home");
    std::ofstream(dir / "home" / "notes.txt") << "mine";
    std::ofstream(dir / "f") << "a file";
    struct row {
        std::string args;
        int code;
        char const* message;
        char const* why;
    };
    std::vector<row> const rows = {
        {"rc_pulse.vlt -o resdb://.", 29, "(RESDB-3)", "the working directory"},
        {"rc_pulse.vlt -o resdb://home", 29, "(RESDB-3)", "a directory of the user"},
        {"rc_pulse.vlt --shared_resdb f", 29, "(RESDB-2)", "a shared path that is a file"},
        {"rc_pulse.vlt -o pch:///nonexistent/x.pch", 25,
         "Unable to open punch file for write: /nonexistent/x.pch", "an unwritable punch file"},
        {"rc_pulse.vlt -o wavx:///nonexistent/x.wavx", 25,
         "Unable to open wavx file for write: /nonexistent/x.wavx", "an unwritable wavx file"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const got = run(r.args);
        EXPECT_EQ(got.code, r.code) << got.all();
        EXPECT_NE(got.all().find(r.message), std::string::npos) << got.all();
        EXPECT_NE(got.all().find("ERROR: Exiting now..."), std::string::npos) << got.all();
        EXPECT_EQ(got.all().find("Simulation: PASS"), std::string::npos) << got.all();
        expect_kept();
        EXPECT_EQ(program_run::read_file(dir / "home" / "notes.txt"), "mine");
        EXPECT_EQ(program_run::read_file(dir / "f"), "a file");
    }
    EXPECT_FALSE(fs::exists(dir / ".resdb"));
    EXPECT_FALSE(fs::exists(dir / "sets"));

    // A repository alone: kept, and no punch file.
    auto const first = run("rc_pulse.vlt -o resdb://rc.resdb");
    ASSERT_EQ(first.code, 0) << first.all();
    EXPECT_TRUE(fs::is_regular_file(dir / "rc.resdb" / ".resdb"));
    EXPECT_FALSE(fs::exists(dir / "rc_pulse.vlt.pch"));
    // A repository of an earlier run is replaced whole.
    std::ofstream(dir / "rc.resdb" / "stale") << "x";
    auto const second = run("rc_pulse.vlt -o pcha -o resdb://rc.resdb");
    ASSERT_EQ(second.code, 0) << second.all();
    EXPECT_FALSE(fs::exists(dir / "rc.resdb" / "stale"));
    EXPECT_TRUE(fs::is_regular_file(dir / "rc_pulse.vlt.pch"));
    expect_kept();
    for (auto const& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("rc.resdb."), std::string::npos)
            << "a copy left beside the repository: " << e.path();

    // What the repository holds: the run's task set and its transient set.
    resdbapi::repository repo((dir / "rc.resdb").string(),
                              resdbapi::repository::et_access::read_only);
    ASSERT_EQ(repo.get_sets().size(), 1u);
    resdbapi::set const& task = *repo.get_sets().begin()->second;
    resdbapi::set const* tran = nullptr;
    for (auto const& [name, s] : task.get_sets())
        if (s->type == "transient")
            tran = s.get();
    ASSERT_NE(tran, nullptr);
    EXPECT_NE(tran->id.find(":transient:"), std::string::npos) << tran->id;
    EXPECT_EQ(tran->get_property_as<std::string>("simulator_name"), "voltaic");
    EXPECT_EQ(tran->get_property_as<std::string>("sweep_name"), "time");
    EXPECT_EQ(tran->get_property_as<std::string>("sweep_units"), "seconds");
    EXPECT_EQ(tran->get_property_as<std::string>("analysis_temp"), "27");
    EXPECT_EQ(tran->get_structures().count("xvals"), 1u);
    EXPECT_EQ(tran->get_structures().count("yvals"), 1u);
    resdbapi::result const& v = tran->get_result("V(out)");
    EXPECT_EQ(v.get_property_as<std::string>("signal_type"), "Node_Voltage");
    EXPECT_EQ(v.get_property_as<std::string>("units"), "volts");
}

// Would catch: partial results (SIGUSR2) that leave the punch file unwritten or unreadable
// while the run goes on.
TEST_F(resdb_program, partial_results_rewrite_the_punch_file_during_the_run) {
    std::ofstream(dir / "long.vlt") << "RC, a long run\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\n"
                                       "R1 in out 1k\nC1 out 0 1u\n"
                                       ".TRAN 1n 100m stepctrl=const\n.PUNCH TRAN V(out)\n.END\n";
    pid_t const pid = program_run::start_program(dir, "long.vlt", "pch");
    ASSERT_GT(pid, 0);
    auto wait_for = [&](std::string const& text, std::size_t after) {
        for (int k = 0; k < 400; ++k) {
            std::string const out = program_run::read_file(dir / "out.txt");
            if (out.find(text, after) != std::string::npos)
                return out.find(text, after);
            ::usleep(50000);
        }
        return std::string::npos;
    };
    std::size_t const running = wait_for("Running analysis", 0);
    EXPECT_NE(running, std::string::npos);
    ::usleep(300000);
    ASSERT_EQ(::kill(pid, SIGUSR2), 0);
    // The conversion's last line comes after the pause's banner once the file is whole.
    std::size_t const paused = wait_for("--- Pausing Transient to Convert Partial Results ---", 0);
    std::size_t const converted =
        paused == std::string::npos ? paused : wait_for("Time: Converting RESDB", paused);
    wave partial;
    if (converted != std::string::npos)
        partial = read_signal(dir / "long.vlt.pch", "vout");
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::string const out = program_run::read_file(dir / "out.txt");
    ASSERT_NE(converted, std::string::npos) << out;
    ASSERT_TRUE(partial.found) << out;
    ASSERT_GE(partial.x.size(), 2u);
    EXPECT_NEAR(partial.y.back(), 1.0 - std::exp(-partial.x.back() / 1e-3), 1e-3);
    EXPECT_EQ(WEXITSTATUS(status), 30) << out;
    wave const last = read_signal(dir / "long.vlt.pch", "vout");
    ASSERT_TRUE(last.found);
    EXPECT_GT(last.x.back(), partial.x.back());
}

// Would catch: an interrupted run that leaves no punch file, or one cut in the middle.
TEST_F(resdb_program, an_interrupted_run_keeps_the_points_it_made) {
    // 10^8 fixed steps: the run is far from its end when it is interrupted.
    std::ofstream(dir / "long.vlt") << "RC, a long run\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\n"
                                       "R1 in out 1k\nC1 out 0 1u\n"
                                       ".TRAN 1n 100m stepctrl=const\n.PUNCH TRAN V(out)\n.END\n";
    pid_t const pid = program_run::start_program(dir, "long.vlt", "pch");
    ASSERT_GT(pid, 0);
    // Until the transient runs (its points are written at the end, so nothing grows before).
    for (int k = 0; k < 200 && program_run::read_file(dir / "out.txt").find("Running analysis") ==
                                   std::string::npos;
         ++k)
        ::usleep(50000);
    ::usleep(500000);
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::string const out = program_run::read_file(dir / "out.txt");
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 30) << out;
    wave const w = read_signal(dir / "long.vlt.pch", "vout");
    ASSERT_TRUE(w.found) << out;
    ASSERT_GE(w.x.size(), 2u);
    EXPECT_LT(w.x.back(), 100e-3);
    // The points it holds are the circuit's up to the interrupt.
    EXPECT_NEAR(w.y.back(), 1.0 - std::exp(-w.x.back() / 1e-3), 1e-3);
}

// Would catch: runs of one shared repository overwriting each other's sets, or failing on a
// directory another run made first.
TEST_F(resdb_program, eight_runs_share_one_repository) {
    int const runs = 8;
    std::vector<pid_t> children;
    for (int k = 0; k < runs; ++k) {
        fs::path const sub = dir / ("run" + std::to_string(k));
        fs::create_directories(sub / "tmp");
        fs::copy_file(dir / "rc_pulse.vlt", sub / "rc_pulse.vlt");
        pid_t const pid = ::fork();
        if (pid == 0) {
            if (::chdir(sub.c_str()) != 0)
                ::_exit(127);
            ::setenv("TMP", (sub / "tmp").c_str(), 1);
            if (std::freopen((sub / "out.txt").c_str(), "w", stdout) == nullptr ||
                std::freopen((sub / "err.txt").c_str(), "w", stderr) == nullptr)
                ::_exit(127);
            std::string const shared = (dir / "shared").string();
            ::execl(OSPREY_BUILD_ROOT "/bin/osprey", "osprey", "--plugin", "voltaic",
                    "rc_pulse.vlt", "--shared_resdb", shared.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (int k = 0; k < runs; ++k) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[static_cast<std::size_t>(k)], &status, 0),
                  children[static_cast<std::size_t>(k)]);
        fs::path const sub = dir / ("run" + std::to_string(k));
        std::string const out =
            program_run::read_file(sub / "out.txt") + program_run::read_file(sub / "err.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_EQ(out.find("could not make dir"), std::string::npos) << out;
        EXPECT_EQ(out.find("duplicate"), std::string::npos) << out;
        EXPECT_TRUE(fs::is_regular_file(sub / "rc_pulse.vlt.pch")) << out;
    }
    resdbapi::repository repo((dir / "shared").string(),
                              resdbapi::repository::et_access::read_only);
    ASSERT_EQ(repo.get_sets().size(), static_cast<std::size_t>(runs));
    std::uint64_t points = 0;
    for (auto const& [name, task] : repo.get_sets()) {
        SCOPED_TRACE(name);
        ASSERT_EQ(task->get_sets().size(), 1u);
        resdbapi::set const& tran = *task->get_sets().begin()->second;
        std::uint64_t const n = tran.get_result("V(out)").get_data().num_points;
        EXPECT_GE(n, 20u);
        if (points == 0)
            points = n;
        EXPECT_EQ(n, points) << "every run has the same time points";
    }
}

} // namespace
