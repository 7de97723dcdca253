// The coupled line built as the engine builds it (the device check's one-device driver, the
// line engine behind it): its parameter table, pins, terminals and per-instance outputs, the
// conductances of its DC and transient stamps against finite differences of its currents, the
// AC entries against the engine's admittance, and the step bound.
#include "voltaic/devpack_mtline/mtline.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/base/device_input.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/parameter_table.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using voltaic::devices::device_input;
using voltaic::plugin::device::mtline;

void ensure_registered() {
    static bool const once = [] {
        mtline::init_device();
        return true;
    }();
    static_cast<void>(once);
}

// The nets of the 42 pin slots: conductor k's near end "a<k>" and far end "b<k>" for k <= n,
// the references "ar" and "br"; the unused slots get nets of their own.
std::vector<std::string> nets(std::uint64_t n) {
    std::vector<std::string> names;
    for (std::uint64_t slot = 0; slot < mtline::csPinCount; ++slot) {
        if (slot == mtline::csNearReference) {
            names.emplace_back("ar");
        } else if (slot == mtline::csFarReference) {
            names.emplace_back("br");
        } else if (slot < n) {
            names.push_back("a" + std::to_string(slot + 1));
        } else if (slot > mtline::csNearReference && slot - mtline::csNearReference <= n) {
            names.push_back("b" + std::to_string(slot - mtline::csNearReference));
        } else {
            names.push_back("unused" + std::to_string(slot));
        }
    }
    return names;
}

std::unique_ptr<voltaic_test::device_check> build(std::uint64_t n, char const* file,
                                                  voltaic_test::device_check::params extra = {}) {
    ensure_registered();
    voltaic_test::device_check::params instance = {{"n", static_cast<double>(n)}, {"l", 1.0}};
    instance.insert(instance.end(), extra.begin(), extra.end());
    return std::make_unique<voltaic_test::device_check>(
        mtline::csType, nets(n), instance, voltaic_test::device_check::params{},
        granite::circuit::model::evNType, false, granite::language::evIdVoltaic3, 300.15,
        std::vector<std::pair<std::string, std::string>>{
            {"rlgcfile", std::string(MTLINE_TEST_DATA) + "/" + file}});
}

mtline& element(voltaic_test::device_check& check) {
    return dynamic_cast<mtline&>(check.device());
}

// A bias with the given conductor voltages at each end (references at vr_near, vr_far).
voltaic_test::device_check::bias bias(std::string label, std::vector<double> const& near,
                                      std::vector<double> const& far, double vr_near,
                                      double vr_far) {
    std::vector<double> volts(mtline::csPinCount, 0.0);
    for (std::size_t k = 0; k < near.size(); ++k) {
        volts[k] = near[k];
        volts[k + mtline::csNearReference + 1] = far[k];
    }
    volts[mtline::csNearReference] = vr_near;
    volts[mtline::csFarReference] = vr_far;
    return {std::move(label), volts};
}

TEST(mtline_registration, parameter_table_and_aliases) {
    ensure_registered();
    auto const& table = granite::circuit::devices::get_instance_parameter_table(mtline::csType);
    for (char const* name : {"n", "l", "length", "risetime", "rlgcfile", "rlgcmodel", "m", "mi"}) {
        EXPECT_TRUE(table.has_parameter(name)) << name;
    }
    EXPECT_EQ(&table.get_parameter("length"), &table.get_parameter("l"));
    EXPECT_EQ(&table.get_parameter("mi"), &table.get_parameter("m"));
    // The conductor count is refused outside the pin table's 20 conductors per end.
    granite::circuit::parameter const& n = table.get_parameter("n");
    EXPECT_TRUE(voltaic::devices::param_range_check<std::int32_t>(n, "w1", 20));
    EXPECT_FALSE(voltaic::devices::param_range_check<std::int32_t>(n, "w1", 21));
    EXPECT_FALSE(voltaic::devices::param_range_check<std::int32_t>(n, "w1", 0));
    EXPECT_FALSE(voltaic::devices::param_range_check<double>(table.get_parameter("l"), "w1", 0.0));
    EXPECT_TRUE(
        voltaic::devices::param_range_check<double>(table.get_parameter("risetime"), "w1", 0.0));
}

TEST(mtline_setup, terminals_pins_and_outputs_follow_n) {
    ensure_registered();
    struct row {
        std::int32_t n;
        std::uint64_t terminal;
        std::uint64_t slot;
    };
    for (row const& r :
         {row{1, 0, 0}, row{1, 1, 20}, row{1, 2, 21}, row{1, 3, 41}, row{12, 11, 11},
          row{12, 12, 20}, row{12, 24, 32}, row{20, 41, 41}, row{20, 40, 40}, row{20, 21, 21}}) {
        mtline line;
        line.set_value(mtline::evN, r.n, true);
        EXPECT_EQ(line.get_num_nodes(), 2 * r.n + 2);
        line.allocate_nodes();
        EXPECT_EQ(line.node_indices.size(), mtline::csPinCount);
        EXPECT_EQ(line.terminal_count(), static_cast<std::uint64_t>(2 * r.n + 2));
        EXPECT_EQ(line.get_terminal(r.terminal), r.slot) << r.n << " " << r.terminal;
        auto const& m = line.get_device_info_manifest();
        EXPECT_EQ(m.pins.pins.size(), mtline::csPinCount);
        EXPECT_EQ(m.display_name, "MTLINE");
        // i1 .. in, o1 .. on, ir, or, each real and complex, and p (real).
        for (std::int32_t k = 1; k <= r.n; ++k) {
            for (char const* end : {"i", "o"}) {
                std::string const name = end + std::to_string(k);
                EXPECT_EQ(m.real_outputs.pin_currents.count(name), 1U) << name;
                EXPECT_EQ(m.complex_outputs.pin_currents.count(name), 1U) << name;
            }
        }
        EXPECT_EQ(m.real_outputs.pin_currents.count("i" + std::to_string(r.n + 1)), 0U);
        EXPECT_EQ(m.real_outputs.pin_currents.count("or"), 1U);
        EXPECT_EQ(m.complex_outputs.pin_currents.count("ir"), 1U);
        EXPECT_EQ(m.real_outputs.parameters.count("p"), 1U);
        EXPECT_EQ(m.real_outputs.pin_currents.size(), static_cast<std::size_t>(2 * r.n + 2));
    }
    // Output names to terminals.
    EXPECT_EQ(mtline::output_funcs::get_pin_indx(1, "i1", "w1"), 0U);
    EXPECT_EQ(mtline::output_funcs::get_pin_indx(1, "ir", "w1"), 1U);
    EXPECT_EQ(mtline::output_funcs::get_pin_indx(1, "o1", "w1"), 2U);
    EXPECT_EQ(mtline::output_funcs::get_pin_indx(1, "or", "w1"), 3U);
    EXPECT_EQ(mtline::output_funcs::get_pin_indx(12, "o12", "w1"), 24U);
    double const near[] = {1.0, 2.0, 3.0};
    double const far[] = {4.0, 5.0, 6.0};
    EXPECT_EQ(mtline::output_funcs::get_pin_value(near, far, 2, "o2", "w1"), 5.0);
    EXPECT_EQ(mtline::output_funcs::get_pin_value(near, far, 2, "ir", "w1"), 3.0);
    voltaic_test::message_capture messages;
    EXPECT_EQ(mtline::output_funcs::get_pin_value(near, far, 2, "x1", "w1"), 0.0);
    EXPECT_EQ(mtline::output_funcs::get_pin_indx(2, "x1", "w1"), 5U);
    EXPECT_EQ(messages.ids(), (std::vector<std::string>{"MTLINE-4", "MTLINE-4"}));
}

TEST(mtline_setup, printout_of_connections_and_parameters) {
    auto check = build(2, "coupled.rlgc");
    ASSERT_TRUE(check->built()) << check->failed_step();
    testing::internal::CaptureStdout();
    element(*check).print_mtline();
    std::string const text = testing::internal::GetCapturedStdout();
    std::string const file = std::string(MTLINE_TEST_DATA) + "/coupled.rlgc";
    std::string const pad(17, ' ');
    EXPECT_EQ(text, "Found mtline: " + std::string(check->device().get_name()) +
                        "\n    Conductors : (a1 b1)\n    Conductors : (a2 b2)\n"
                        "    Reference  : (ar br)\n    Parameters: (L=1\n" +
                        pad + "N=2\n" + pad + "RISETIME=0\n" + pad + "RLGCMODEL=\n" + pad +
                        "RLGCFILE=" + file + "\n" + pad + ")\n");
}

// Every static entry is the derivative of the currents the pairs carry: the DC two-port and,
// while stepping, each end's Norton conductance (whatever the history source).
TEST(mtline_setup, conductances_against_finite_differences) {
    struct line {
        std::uint64_t n;
        char const* file;
        std::vector<voltaic_test::device_check::bias> points;
    };
    std::vector<line> const lines = {
        {1,
         "lossy.rlgc",
         {bias("ends", {0.7}, {0.2}, 0.0, 0.0), bias("refs", {1.0}, {-0.5}, 0.3, -0.2)}},
        {2, "coupled.rlgc", {bias("pair", {0.7, -0.3}, {0.2, 0.1}, 0.05, -0.1)}},
    };
    for (line const& l : lines) {
        for (double m : {1.0, 3.0}) {
            auto check = build(l.n, l.file, {{"m", m}});
            ASSERT_TRUE(check->built()) << check->failed_step();
            mtline& w = element(*check);
            EXPECT_TRUE(w.dc_element_ready());
            EXPECT_EQ(w.lists().nl_static_stamps.size(), w.terminal_count() * w.terminal_count());
            EXPECT_EQ(w.lists().rhs_pairs.size(), 2 * l.n);
            EXPECT_EQ(w.lists().freq_stamps.size(), 2 * w.terminal_count() * w.terminal_count());
            auto const dc = check->derivatives(l.points, voltaic_test::device_check::evDc);
            EXPECT_TRUE(dc.ok()) << l.file << " m " << m << ": " << dc.text();

            // The time stepping: the element from the operating point of the first bias.
            std::vector<double> x = check->solution(l.points[0]);
            device_input& in = check->input();
            in.analysis_kind = device_input::evTran;
            in.phase = device_input::evInitOp;
            in.time = 0.0;
            w.evaluate_all(x.data(), in);
            in.phase = device_input::evRunning;
            w.init_analysis(in);
            ASSERT_TRUE(w.tran_element_ready());
            EXPECT_FALSE(w.check_src_tran_init(in).error);
            in.time = 5e-11;
            auto const tran = check->derivatives(l.points, voltaic_test::device_check::evAll);
            EXPECT_TRUE(tran.ok()) << l.file << " m " << m << ": " << tran.text();
            // Each end's block only: the ends are coupled through the sources.
            std::uint64_t const t = w.terminal_count();
            EXPECT_EQ(w.stamp_values()[0 * t + (l.n + 1)], 0.0);
            EXPECT_EQ(w.stamp_values()[(l.n + 1) * t + 0], 0.0);

            // The bound is the line's minimum delay (a third of the default rise time here).
            auto const bound = w.get_boundstep(in);
            EXPECT_TRUE(bound.bounded);
            EXPECT_EQ(bound.step, w.min_delay());
            EXPECT_GT(w.min_delay(), 0.0);
            w.end_analysis(in);
            EXPECT_FALSE(w.tran_element_ready());
            EXPECT_FALSE(w.get_boundstep(in).bounded);
        }
    }
}

// The step bound of the 50 ohm, 5 ns line with a rise time of 30 ns is its delay (a third of
// the rise time is longer), bit for bit; the default rise time bounds it to 1e-10 s.
TEST(mtline_setup, step_bound_is_the_delay_or_a_third_of_the_rise_time) {
    for (auto const& [rise, bound] : {std::pair{3e-8, 5e-9}, std::pair{0.0, 1e-10}}) {
        auto check = build(1, "ll.rlgc", {{"risetime", rise}});
        ASSERT_TRUE(check->built()) << check->failed_step();
        mtline& w = element(*check);
        std::vector<double> x = check->solution(bias("op", {0.5}, {0.5}, 0.0, 0.0));
        device_input& in = check->input();
        in.analysis_kind = device_input::evTran;
        in.phase = device_input::evInitOp;
        w.evaluate_all(x.data(), in);
        in.phase = device_input::evRunning;
        w.init_analysis(in);
        auto const r = w.get_boundstep(in);
        EXPECT_TRUE(r.bounded);
        EXPECT_EQ(r.step, bound) << rise;
        w.end_analysis(in);
    }
}

// AC: the AC matrix (static entries as they stand plus the frequency entries) is exactly m
// times the engine's admittance.
TEST(mtline_setup, ac_entries_give_the_engine_admittance) {
    for (double m : {1.0, 2.0}) {
        auto check = build(2, "coupled.rlgc", {{"m", m}});
        ASSERT_TRUE(check->built()) << check->failed_step();
        mtline& w = element(*check);
        std::vector<double> x = check->solution(bias("op", {0.3, 0.1}, {0.2, -0.1}, 0.0, 0.0));
        device_input& in = check->input();
        in.analysis_kind = device_input::evOp;
        w.evaluate_dc(x.data(), in);
        in.analysis_kind = device_input::evAc;
        in.frequency = 1e7;
        w.init_analysis(in);
        ASSERT_TRUE(w.ac_element_ready());
        w.evaluate_ac(x.data(), in);
        TrlxComplex** s = nullptr;
        getAcTrlxStamp(&s, w.line_data(), 1e7);
        ASSERT_NE(s, nullptr);
        std::uint64_t const t = w.terminal_count();
        for (std::uint64_t i = 0; i < t; ++i) {
            for (std::uint64_t j = 0; j < t; ++j) {
                std::complex<double> const loaded =
                    w.ac_values()[i * t + j] + w.stamp_values()[i * t + j];
                // The static entry is taken out and added back: exact up to its rounding.
                double const round =
                    4e-16 * (std::abs(w.stamp_values()[i * t + j]) + std::abs(m * s[i][j].re));
                EXPECT_NEAR(loaded.real(), m * s[i][j].re, round) << i << " " << j;
                EXPECT_EQ(loaded.imag(), m * s[i][j].im) << i << " " << j;
            }
        }
        w.end_analysis(in);
        EXPECT_FALSE(w.ac_element_ready());
    }
}

} // namespace
