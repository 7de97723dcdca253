// The signal-analysis measures through the program: the Fourier report of a .FOUR request
// against the closed form of a sine, with and without the transient's Fourier frequency, and
// the refusals that end the run with code 37.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "result_files.h"

using namespace program_run;

namespace {

class signal_measures_netlist : public program {
protected:
    result run_netlist(std::string const& netlist) {
        std::ofstream(dir / "t.vlt") << netlist;
        return run("t.vlt");
    }
};

// The rows of the Fourier report of that name: harmonic, frequency, magnitude, normalised
// magnitude, phase, normalised phase; the DC component and the distortion (percent) beside.
struct fourier_report {
    double dc = std::nan("");
    double thd = std::nan("");
    std::vector<std::vector<double>> rows;
    std::string first_row;
};

fourier_report read_report(std::string const& out, std::string const& name) {
    fourier_report r;
    auto at = out.find(" FOURIER COMPONENTS OF TRANSIENT RESPONSE OF " + name + "\n");
    if (at == std::string::npos)
        return r;
    std::istringstream lines(out.substr(at));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        if (line.rfind(" DC COMPONENT = ", 0) == 0) {
            r.dc = std::stod(line.substr(16));
        } else if (line.rfind(" TOTAL HARMONIC DISTORTION = ", 0) == 0) {
            r.thd = std::stod(line.substr(29));
            break;
        } else if (line.find("HARMONIC") == std::string::npos &&
                   line.find("(HZ)") == std::string::npos) {
            std::istringstream words(line);
            std::vector<double> row;
            for (double x = 0; words >> x;)
                row.push_back(x);
            if (r.rows.empty())
                r.first_row = line;
            r.rows.push_back(row);
        }
    }
    return r;
}

std::string const csDivider = "fourier of a divided sine\nV1 in 0 sin(0 1 1k)\nR1 in out 1k\n"
                              "R2 out 0 1k\n";

} // namespace

// Half of a 1 V, 1 kHz sine: harmonic 1 is 0.5 at -90 degrees against the cosine, the others
// and the DC component vanish, and the distortion is near 0.
TEST_F(signal_measures_netlist, fourier_report_of_a_sine) {
    auto r = run_netlist(csDivider + ".TRAN 1u 5m four_freq=1e3\n.FOUR vo=v(out)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const report = read_report(r.out, "vo");
    ASSERT_EQ(report.rows.size(), 9U) << r.out;
    EXPECT_LT(std::abs(report.dc), 1e-6);
    auto const& h1 = report.rows[0];
    ASSERT_EQ(h1.size(), 6U) << report.first_row;
    EXPECT_EQ(h1[0], 1);
    EXPECT_DOUBLE_EQ(h1[1], 1e3);
    EXPECT_NEAR(h1[2], 0.5, 0.5e-4);
    EXPECT_EQ(h1[3], 1.0);
    EXPECT_NEAR(h1[4], -90.0, 0.01);
    EXPECT_EQ(h1[5], 0.0);
    for (std::size_t k = 1; k < 9; ++k) {
        ASSERT_EQ(report.rows[k].size(), 6U);
        EXPECT_DOUBLE_EQ(report.rows[k][1], 1e3 * static_cast<double>(k + 1));
        EXPECT_LT(report.rows[k][2], 5e-5) << "harmonic " << k + 1;
    }
    EXPECT_LT(report.thd, 1e-2);
}

// A .FOUR without any Fourier setting of the transient analyses one period of the whole run:
// 200 Hz for 5 ms, where the 1 kHz sine is harmonic 5; no value is not a number.
TEST_F(signal_measures_netlist, fourier_without_the_transients_frequency) {
    auto r = run_netlist(csDivider + ".TRAN 1u 5m\n.FOUR vo=v(out)\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const report = read_report(r.out, "vo");
    ASSERT_EQ(report.rows.size(), 9U) << r.out;
    EXPECT_DOUBLE_EQ(report.rows[0][1], 200.0);
    EXPECT_NEAR(report.rows[4][2], 0.5, 1e-3);
    EXPECT_FALSE(osprey::testing::prints_nan(r.out)) << r.out;
}

// A frequency whose period does not fit into the run, and a count of no harmonic: no measure,
// its message, and the run fails with 37.
TEST_F(signal_measures_netlist, refused_fourier_measures) {
    struct row {
        char const* statement;
        char const* message;
    };
    for (row const& w : {
             row{".MEASURE vf function=fourier analysis=[transient] args={sig=v(out) "
                 "frequency=100 num_coefficients=3}\n",
                 "(MEASUREMENT-13)"},
             row{".MEASURE vf function=fourier analysis=[transient] args={sig=v(out) "
                 "num_coefficients=0}\n",
                 "(MEASUREMENT-9)"},
         }) {
        SCOPED_TRACE(w.statement);
        auto r = run_netlist(csDivider + ".TRAN 1u 5m\n" + w.statement + ".END\n");
        EXPECT_EQ(r.code, 37) << r.all();
        EXPECT_NE(r.all().find(w.message), std::string::npos) << r.all();
        EXPECT_EQ(r.out.find("FOURIER COMPONENTS"), std::string::npos);
    }
}

// The clock pulse(0 1 0 1n 1n 0.5u 1u) over 10 us, its mid-level crossings at 0.5 ns and
// 501.5 ns of every period: the period 1 us, no jitter, 50.1 % high; its edges against a grid
// of 0.5 us spread by the 1 ns between the rising and the falling edges; the histogram of its
// levels in 4 bins of 0.25; its electromigration average 501 ns per us (the pulse's area).
TEST_F(signal_measures_netlist, measures_of_a_clock) {
    auto r = run_netlist("clock\nV1 in 0 pulse(0 1 0 1n 1n 0.5u 1u)\nR1 in 0 1k\n.TRAN 1n 10u\n"
                         ".MEASURE clk function=pll args={sig=v(in)}\n"
                         ".MEASURE dj function=data_jitter args={sig=v(in) threshold=0.5 "
                         "databitwidth=5e-7}\n"
                         ".MEASURE h function=histogram args={sig=v(in) num_bins=4}\n"
                         ".MEASURE e function=em args={sig=v(in)}\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    auto value = [&](std::string const& name) {
        auto const it = results.find(name);
        EXPECT_NE(it, results.end()) << name << "\n" << r.out;
        return it != results.end() ? it->second : std::nan("");
    };
    EXPECT_NEAR(value("clk.average_period"), 1e-6, 1e-12);
    for (char const* jitter :
         {"clk.rising_edge_jitter_max", "clk.falling_edge_jitter_rms",
          "clk.rising_edge_cycle_jitter_max", "clk.falling_edge_cycle_jiter_max",
          "clk.rising_edge_cycle_to_cycle_jitter_max", "clk.falling_edge_cycle_to_cycle_jiter_rms"})
        EXPECT_LT(std::abs(value(jitter)), 1e-12) << jitter;
    EXPECT_NEAR(value("clk.duty_cycle_high"), 50.1, 0.01);
    EXPECT_NEAR(value("clk.duty_cycle_low"), 49.9, 0.01);
    EXPECT_NEAR(value("dj"), 1e-9, 1e-13);
    EXPECT_DOUBLE_EQ(value("h.bin_size"), 0.25);
    EXPECT_NEAR(value("e"), 0.501, 1e-6);
}

// The RC of rc_pulse.vlt: v(out) = 1 - e^(-t/RC) from 0 to 1 - e^-5 in 10 bins of
// (1 - e^-5)/10; a clock of one period has too few for its period (exit 37).
TEST_F(signal_measures_netlist, histogram_of_an_rc_step_and_a_short_clock) {
    auto r = run_netlist("rc\nV1 in 0 PULSE(0 1 0 1n 1n 1 2)\nR1 in out 1k\nC1 out 0 1u\n"
                         ".TRAN 10u 5m 0 1u\n"
                         ".MEASURE h function=histogram args={sig=v(out) num_bins=10}\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    ASSERT_EQ(results.count("h.bin_size"), 1U) << r.out;
    EXPECT_NEAR(results.at("h.bin_size"), (1 - std::exp(-5.0)) / 10, 1e-6);
    auto s = run_netlist("clock\nV1 in 0 pulse(0 1 0 1n 1n 0.5u 1u)\nR1 in 0 1k\n.TRAN 1n 1u\n"
                         ".MEASURE clk function=pll args={sig=v(in)}\n.END\n");
    EXPECT_EQ(s.code, 37) << s.all();
    EXPECT_NE(s.out.find("Less than 2 periods found in waveform!"), std::string::npos) << s.out;
}

// The envelope of a subcircuit's pin current: 1 V at 1 kHz across x1's two 1 kOhm resistors
// drives 0.5 mA sin(2 pi 1k t) into its pin a, so every envelope point is the peak 0.5 mA
// (the 1 us steps miss the crest by at most 1 - cos(pi 1e-3), 5e-6 of it). The column reads
// as a current of the pin: kind of a pin current, "amps", ":" of the name read as ",".
TEST_F(signal_measures_netlist, the_envelope_of_a_pin_current_is_a_current_column) {
    std::ofstream(dir / "t.vlt") << "envelope of a pin current\n"
                                    ".SUBCKT s a b\nR1 a m 1k\nR2 m b 1k\n.ENDS\n"
                                    "V1 in 0 SIN(0 1 1k)\nX1 in 0 s\n"
                                    ".TRAN 1u 5m 0 1u\n.PUNCH TRAN V(in)\n"
                                    ".MEASURE env function=envelope "
                                    "args={sig='xi(x1:a)' tmin=0.5m tmax=2m}\n"
                                    ".MEASURE venv function=envelope "
                                    "args={sig=v(in) tmin=0.5m tmax=2m}\n"
                                    ".END\n";
    auto r = run("t.vlt -o csdf");
    ASSERT_EQ(r.code, 0) << r.all();
    // The names and units blocks of the file's head, in column order.
    std::ifstream file(dir / "t.vlt.csd");
    std::vector<std::string> names, units;
    std::vector<std::string>* block = nullptr;
    for (std::string line; std::getline(file, line) && line.rfind("#C", 0) != 0;) {
        if (line.rfind('#', 0) == 0)
            block = line == "#N" ? &names : line == "#U" ? &units : nullptr;
        else if (block != nullptr && line.find('\'') != std::string::npos)
            block->push_back(line.substr(1, line.rfind('\'') - 1));
    }
    ASSERT_EQ(names, (std::vector<std::string>{"V(in)", "venv", "I(env)"}));
    EXPECT_EQ(units, (std::vector<std::string>{"volts", "envelope", "amps"}));
    auto const points = result_files::read_csdf(dir / "t.vlt.csd");
    ASSERT_FALSE(points.empty());
    double first = -1;
    for (auto const& p : points) {
        double const i = p.values.at("i(env)");
        if (i == 0 && first < 0)
            continue; // before the first envelope point
        SCOPED_TRACE(p.x);
        if (first < 0)
            first = p.x;
        EXPECT_NEAR(i, 0.5e-3, 0.5e-3 * 1e-5);
        EXPECT_NEAR(p.values.at("venv"), 1.0, 1e-5);
    }
    EXPECT_GT(first, 0.25e-3) << "not before the first crest";
    EXPECT_LT(first, 2.5e-3) << "an envelope point within the run";
}

// Filter measures name their tap files relative to the working directory, as a bare name or a
// quoted text; a file missing at creation, a ratio below 1 and a file with too few taps end
// the run with exit 37 and their lines.
TEST_F(signal_measures_netlist, filter_tap_files) {
    std::ofstream(dir / "taps.txt") << "2 0.5 0.5\n";
    std::ofstream(dir / "iir.txt") << "1 1\n2 1 -0.5\n";
    std::ofstream(dir / "short.txt") << "5 1 2\n";
    std::string const circuit = "filters\nV1 in 0 SIN(0 1 1k)\nR1 in 0 1k\n.TRAN 10u 2m\n";
    auto good =
        run_netlist(circuit + ".MEASURE lp function=fir args={sig=v(in) tap_file_name=taps.txt}\n"
                              ".MEASURE lq function=fir args={sig=v(in) tap_file_name=\"taps.txt\" "
                              "interpolation_ratio=2 decimation_ratio=3}\n"
                              ".MEASURE hp function=iir args={sig=v(in) tap_file_name=iir.txt}\n"
                              ".END\n");
    EXPECT_EQ(good.code, 0) << good.all();
    struct row {
        char const* statement;
        char const* line;
        bool refused; // at creation: MEASUREMENT-9
    };
    for (row const& w : {
             row{".MEASURE m1 function=fir args={sig=v(in) tap_file_name=nofile}",
                 "ERROR: m1: Can not open file: nofile", true},
             row{".MEASURE m1 function=iir args={sig=v(in) tap_file_name=nofile}",
                 "ERROR: m1: Can not open file: nofile", true},
             row{".MEASURE m1 function=fir args={sig=v(in) tap_file_name=taps.txt "
                 "interpolation_ratio=0}",
                 "ERROR: m1: interpolation_ratio=0 must be 1 to", true},
             row{".MEASURE m1 function=fir args={sig=v(in) tap_file_name=short.txt}",
                 "ERROR: Found 2 taps; 5 expected in tap file short.txt", false},
             row{".MEASURE m1 function=iir args={sig=v(in) tap_file_name=taps.txt}",
                 "ERROR: No denominator taps found in tap file taps.txt", false},
         }) {
        SCOPED_TRACE(w.statement);
        auto r = run_netlist(circuit + w.statement + "\n.END\n");
        EXPECT_EQ(r.code, 37) << r.all();
        EXPECT_NE(r.out.find(w.line), std::string::npos) << r.all();
        EXPECT_EQ(r.all().find("MEASUREMENT-9") != std::string::npos, w.refused) << r.all();
    }
}

// Two poles at 1 kHz and 100 kHz behind a gain of 1000: "amp.dc_gain" 1000 (60 dB), -3 dB at
// 999.90 Hz (ngspice's .meas when: 999.9002), unity at 3.0842e5 Hz (on this grid ngspice finds
// 3.084401e5) where the phase is -161.85 deg, a margin of 18.15 deg; no phase crossover.
TEST_F(signal_measures_netlist, ac_gain_of_two_poles) {
    std::string const amp = "two poles\nV1 in 0 dc 0 ac 1\nE1 a 0 in 0 1000\nR1 a b 1k\n"
                            "C1 b 0 159.155n\nE2 c 0 b 0 1\nR2 c out 1k\nC2 out 0 1.59155n\n"
                            ".AC DEC 100 1 10meg\n";
    auto r = run_netlist(amp + ".MEASURE amp function=ac_gain args={sig=v(out) dcphase=0}\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    auto value = [&](std::string const& name) {
        auto const it = results.find(name);
        EXPECT_NE(it, results.end()) << name << "\n" << r.out;
        return it != results.end() ? it->second : std::nan("");
    };
    EXPECT_NEAR(value("amp.dc_gain"), 1000, 1e-3);
    EXPECT_NEAR(value("amp.dc_gain_db"), 60, 1e-5);
    EXPECT_NEAR(value("amp.3db_bandwidth"), 999.90, 0.01);
    EXPECT_NEAR(value("amp.unity_gain_bandwidth"), 3.0842e5, 0.005 * 3.0842e5);
    EXPECT_NEAR(value("amp.phase_margin"), 18.15, 0.2);
    EXPECT_NEAR(value("amp.gain_margin"), 1.79769e+308, 1e303);
    EXPECT_EQ(value("amp.gain_margin_db"), 300);
    struct row {
        char const* statement;
        char const* line;
        char const* message;
    };
    for (row const& w : {
             row{".MEASURE amp function=ac_gain args={sig=v(out) dcphase=90}",
                 "Error: amp: cannot compute gain margin: invalid initial phase: 90",
                 "MEASUREMENT-9"},
             row{".MEASURE amp function=ac_gain args={sig=v(out) dcphase=0 crossovergain=1e-9}",
                 "*** ERROR *** CrossoverGain (1e-09) not found in sweep range!", nullptr},
         }) {
        SCOPED_TRACE(w.statement);
        auto s = run_netlist(amp + w.statement + "\n.END\n");
        EXPECT_EQ(s.code, 37) << s.all();
        EXPECT_NE(s.out.find(w.line), std::string::npos) << s.all();
        if (w.message != nullptr) {
            EXPECT_NE(s.all().find(w.message), std::string::npos) << s.all();
        }
    }
}

// The sweep kinds through the program: a DC sweep of a stage of gain 10 throughout (its
// dynamic range is the whole swing), a "regulator" whose output only rises (no dropout: the
// threshold -5 - 1 in its line, exit 37), and the refusal of a bandgap percentage of -5
// (105 %).
TEST_F(signal_measures_netlist, sweep_kinds) {
    std::string const stage =
        "sweeps\nV1 in 0 dc 0\nE1 out 0 in 0 10\nR1 out 0 1k\n.DC V1 -1 1 0.01\n";
    auto r = run_netlist(stage + ".MEASURE dr function=dynamic_range args={sig=v(out) input=v(in) "
                                 "mingain=19}\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    ASSERT_EQ(results.count("dr.LowLimit"), 1U) << r.out;
    EXPECT_NEAR(results.at("dr.LowLimit"), -10, 1e-6);
    EXPECT_NEAR(results.at("dr.HighLimit"), 10, 1e-6);
    auto d = run_netlist(stage + ".MEASURE vdo function=regulator_dropout_voltage args={sig=v(out) "
                                 "start=-0.5 drop=1}\n.END\n");
    EXPECT_EQ(d.code, 37) << d.all();
    EXPECT_NE(d.out.find("*Error* vdo: Cannot determine dropout voltage: Regulator output never "
                         "drops below -6\n"),
              std::string::npos)
        << d.all();
    auto s = run_netlist("bandgap\nV1 in 0 dc 1\nR1 in 0 1k\n.DC V1 0 1 0.1\n"
                         ".MEASURE t function=bandgap_temp_range args={sig=v(in) tempside=1 "
                         "percentage=-5}\n.END\n");
    EXPECT_EQ(s.code, 37) << s.all();
    EXPECT_NE(s.out.find("Error: t: percent should be less than 100"), std::string::npos)
        << s.all();
    EXPECT_NE(s.all().find("MEASUREMENT-9"), std::string::npos);
}

// intnoise over an AC sweep of an RC low-pass (pole fp = 1/(2 pi RC) = 159.15 Hz), its
// magnitude taken as the density: the RMS of |H| over [f1, f2] is sqrt(fp (atan(f2/fp) -
// atan(f1/fp))), over the whole sweep and over the baseband 10 Hz to 1 kHz.
TEST_F(signal_measures_netlist, integrated_magnitude_of_an_rc) {
    auto r = run_netlist("rc\nV1 in 0 dc 0 ac 1\nR1 in out 1k\nC1 out 0 1u\n.AC DEC 100 1 1meg\n"
                         ".MEASURE n function=intnoise args={sig=vm(out)}\n"
                         ".MEASURE nb function=intnoise args={sig=vm(out) bb_low=10 bb_high=1k}\n"
                         ".END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    double const fp = 1 / (2 * M_PI * 1e3 * 1e-6);
    auto rms = [fp](double f1, double f2) {
        return std::sqrt(fp * (std::atan(f2 / fp) - std::atan(f1 / fp)));
    };
    ASSERT_EQ(results.count("n.total_integrated_noise"), 1U) << r.out;
    EXPECT_NEAR(results.at("n.total_integrated_noise"), rms(1, 1e6), 1e-3 * rms(1, 1e6));
    ASSERT_EQ(results.count("nb.total_integrated_noise"), 1U) << r.out;
    EXPECT_NEAR(results.at("nb.total_integrated_noise"), rms(10, 1e3), 1e-3 * rms(10, 1e3));
}

// Measures on a noise sweep read its results by analysis(name): on the RC low-pass at 300.15 K
// the largest output density is the resistor's white noise sqrt(4kTR), reached at the low end,
// and the integrated output density is kT/C less the band below 1 Hz,
// 4kTR fp (atan(1G/fp) - atan(1/fp)) (ngspice-39's onoise_total on this deck: 6.424445e-08 V).
TEST_F(signal_measures_netlist, measures_of_a_noise_sweep) {
    auto r = run_netlist("rc\nV1 in 0 dc 0 ac 1\nR1 in out 1k\nC1 out 0 1u\n"
                         ".noise dec np=100 start=1 stop=1g outp=out insrc=v1\n"
                         ".MEASURE m function=max args={sig=analysis(onoise)} analysis=[noise]\n"
                         ".MEASURE n function=intnoise args={sig=analysis(onoise)} "
                         "analysis=[noise]\n.END\n");
    ASSERT_EQ(r.code, 0) << r.all();
    auto const results = printed_measure_results(r.out);
    double const kt = 1.380649e-23 * 300.15;
    double const fp = 1 / (2 * M_PI * 1e3 * 1e-6);
    double const white = std::sqrt(4 * kt * 1e3);
    double const band = std::sqrt(white * white * fp * (std::atan(1e9 / fp) - std::atan(1 / fp)));
    EXPECT_NEAR(std::sqrt(kt / 1e-6), 6.4374e-8, 1e-12);
    ASSERT_EQ(results.count("m"), 1U) << r.out;
    EXPECT_NEAR(results.at("m"), white, 1e-3 * white);
    ASSERT_EQ(results.count("n.total_integrated_noise"), 1U) << r.out;
    EXPECT_NEAR(results.at("n.total_integrated_noise"), band, 1e-3 * band);
    EXPECT_NEAR(results.at("n.total_integrated_noise"), 6.424445e-08, 1e-3 * 6.424445e-08);
}
