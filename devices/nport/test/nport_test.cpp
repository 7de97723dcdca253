// The n-port on fitting-results files the tests write ("type" 1): registration, set-up and
// the validation of the fitted record, the device check, the recursive convolution against
// closed forms and against its dense form, AC from the measured data and the stamps.
#include "voltaic/devpack_nport/nport.h"

#include "nport_registration.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/device_check.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/sources/breakpoints.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <osprey/info.h>
#include <prfapi/fitting_results.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cplx = std::complex<double>;
using voltaic::devices::device_input;
using voltaic::plugin::device::nport;

using nport_testing::ensure_registered;

// The test's files, in a directory of the process removed when the process ends.
fs::path scratch() {
    struct directory {
        fs::path path;
        directory()
            : path(fs::temp_directory_path() / ("devpack_nport_" + std::to_string(::getpid()))) {
            fs::create_directories(path);
        }
        directory(directory const&) = delete;
        directory& operator=(directory const&) = delete;
        ~directory() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static directory const dir;
    return dir.path;
}

// A model of N ports: poles, residues per entry (key r N + c), D, DC admittance, and
// measured admittance at the angular frequencies (the model's own values).
struct model {
    std::uint64_t ports = 1;
    std::vector<cplx> poles;
    std::vector<std::vector<cplx>> residues; // N N lists
    std::vector<double> d;                   // N N
    std::vector<double> frequencies;         // rad/s

    [[nodiscard]] cplx y(std::uint64_t key, cplx s) const {
        cplx sum = d[key];
        for (std::size_t m = 0; m < poles.size(); ++m) {
            sum += residues[key][m] / (s - poles[m]);
        }
        return sum;
    }

    [[nodiscard]] prfapi::fitting_results record() const {
        prfapi::fitting_results r;
        r.num_ports = ports;
        r.num_poles = poles.size();
        r.poles = poles;
        r.frequencies = frequencies;
        r.num_frequencies = frequencies.size();
        r.rms_error = 0.0;
        for (std::uint64_t key = 0; key < ports * ports; ++key) {
            r.residues[key] = residues[key];
            r.dconsts.push_back(d[key]);
            r.dc.push_back(y(key, 0.0).real());
            for (double w : frequencies) {
                cplx const v = y(key, cplx(0.0, w));
                r.measured_y[key].push_back(v);
                r.measured_s[key].push_back((1.0 - 50.0 * v) / (1.0 + 50.0 * v));
            }
            r.s_dc.push_back(0.0);
        }
        return r;
    }

    fs::path write(std::string const& name) const {
        fs::path const path = scratch() / (name + ".prf");
        EXPECT_TRUE(record().write_result_file(path.string()));
        return path;
    }
};

// The one-port 100 ohm || (50 ohm + 1 nF): Y(s) = 0.03 - 4e5/(s + 2e7).
model one_port() {
    model m;
    m.poles = {cplx(-2e7, 0.0)};
    m.residues = {{cplx(-4e5, 0.0)}};
    m.d = {0.03};
    for (int k = 0; k <= 60; ++k) {
        m.frequencies.push_back(2.0 * M_PI * 1e3 * std::pow(10.0, k / 10.0));
    }
    return m;
}

// N ports, P poles of which one conjugate pair, random residues (non-reciprocal).
model random_model(std::uint64_t n, std::uint64_t real_poles, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    model m;
    m.ports = n;
    for (std::uint64_t k = 0; k < real_poles; ++k) {
        m.poles.emplace_back(-1e8 * (1.0 + static_cast<double>(k)), 0.0);
    }
    m.poles.insert(m.poles.begin() + 1, {cplx(-3e8, 2e9), cplx(-3e8, -2e9)});
    for (std::uint64_t key = 0; key < n * n; ++key) {
        std::vector<cplx> res;
        for (std::size_t k = 0; k < m.poles.size(); ++k) {
            res.emplace_back(1e6 * u(gen), m.poles[k].imag() == 0.0 ? 0.0 : 1e6 * u(gen));
        }
        // The pair's residues are conjugate.
        res[2] = std::conj(res[1]);
        m.residues.push_back(res);
        m.d.push_back(0.01 * (1.0 + u(gen)));
    }
    m.frequencies = {1e6, 1e7, 1e8, 1e9};
    return m;
}

std::vector<std::string> nets(std::uint64_t ports) {
    std::vector<std::string> out;
    for (std::uint64_t k = 0; k < ports; ++k) {
        out.push_back("p" + std::to_string(k + 1));
        out.push_back("0");
    }
    return out;
}

// A checked element on the file: "type" 1 and the pin count of its ports.
std::unique_ptr<voltaic_test::device_check>
build(fs::path const& file, std::uint64_t ports, voltaic_test::device_check::params extra = {},
      std::vector<std::pair<std::string, std::string>> texts = {}) {
    ensure_registered();
    voltaic_test::device_check::params instance = {
        {"type", 1.0}, {"granite::nport_num_pins", static_cast<double>(2 * ports)}};
    instance.insert(instance.end(), extra.begin(), extra.end());
    texts.emplace_back("file", file.string());
    return std::make_unique<voltaic_test::device_check>(
        "nport", nets(ports), instance, voltaic_test::device_check::params{},
        granite::circuit::model::evNType, false, granite::language::evIdVoltaic3, 300.15, texts);
}

nport& element(voltaic_test::device_check& check) {
    return dynamic_cast<nport&>(check.device());
}

// The solution vector with port k at volts[k] (the reference terminals at ground).
std::vector<double> solution(nport const& n, std::vector<double> const& volts) {
    std::vector<double> x(n.node_indices.size() > 0 ? 200 : 1, 0.0);
    for (std::size_t k = 0; k < volts.size(); ++k) {
        x.at(n.node(2 * k)) = volts[k];
    }
    x[0] = 0.0;
    return x;
}

device_input transient_input(double t) {
    device_input in;
    in.analysis_kind = device_input::evTran;
    in.phase = device_input::evRunning;
    in.time = t;
    return in;
}

// Counts the named packets of one identifier on the engine's channels.
struct message_count {
    explicit message_count(std::string id) : id_(std::move(id)) {}
    [[nodiscard]] std::uint64_t in(std::string const& transcript) const {
        std::uint64_t count = 0;
        for (std::size_t at = transcript.find(id_); at != std::string::npos;
             at = transcript.find(id_, at + 1)) {
            ++count;
        }
        return count;
    }
    std::string id_;
};

TEST(nport_registration, table_pins_outputs_and_groups) {
    ensure_registered();
    namespace gc = granite::circuit;
    auto const& table = gc::devices::get_instance_parameter_table("nport");
    EXPECT_EQ(table.get_parameters().size(), 29U);
    auto const& p = table.get_parameters();
    EXPECT_EQ(p.at("datafmt").get_default<std::string>(), "touchstone");
    EXPECT_EQ(p.at("method").get_default<std::string>(), "rational_fit");
    EXPECT_EQ(p.at("extrap_dc").get_default<std::string>(), "smith");
    EXPECT_EQ(p.at("nfftmax").get_default<std::int32_t>(), 16384);
    EXPECT_EQ(p.at("lvlpsv").get_default<std::int32_t>(), 1);
    EXPECT_EQ(p.at("fbase").get_default<double>(), 1e7);
    EXPECT_EQ(p.at("fmax").get_default<double>(), 1e10);
    EXPECT_EQ(p.at("nfftmax").id, 14U);
    EXPECT_EQ(p.at("extrap_dc").id, 6U);
    EXPECT_EQ(p.at("m").id, 6U);
    EXPECT_EQ(p.at("granite::nport_num_pins").id, 12U);
    EXPECT_EQ(table.get_aliases().at("mi"), "m");
    EXPECT_EQ(table.get_aliases().at("poles"), "ratorder");
    auto const& m = gc::device_info::manifest::lookup("nport");
    EXPECT_EQ(m.display_name, "NPORT");
    ASSERT_EQ(m.pins.pins.size(), 80U);
    EXPECT_EQ(m.pins.get_pin("n3ref").index, 5U);
    EXPECT_EQ(m.pins.aliases.at("n3-"), "n3ref");
    EXPECT_EQ(m.pins.aliases.at("n40+"), "n40");
    EXPECT_EQ(m.pins.pins.back().name, "n40ref");
    ASSERT_EQ(m.real_outputs.pin_currents.size(), 40U);
    ASSERT_EQ(m.complex_outputs.pin_currents.size(), 40U);
    EXPECT_TRUE(m.real_outputs.parameters.empty());
    EXPECT_TRUE(m.real_outputs.pin_currents.at("n2").out_with_all);
    EXPECT_FALSE(m.real_outputs.pin_currents.at("n3").out_with_all);
    EXPECT_TRUE(m.complex_outputs.pin_currents.at("n40").out_with_all);
    EXPECT_EQ(m.real_outputs.pin_currents.at("n1").value_type, 2U);
    EXPECT_EQ(m.complex_outputs.pin_currents.at("n1").value_type, 8U);
    for (char const* group : {"nonlinear", "accept_timepoint", "non-analytical"}) {
        EXPECT_EQ(gc::devices::expand_device_groups().at(group).count("nport"), 1U) << group;
    }
    nport n;
    EXPECT_EQ(n.get_num_nodes(), 80);
    EXPECT_THROW(static_cast<void>(n.is_given(7)), std::out_of_range);
    EXPECT_NO_THROW(static_cast<void>(n.is_given_int(14)));
    EXPECT_THROW(static_cast<void>(n.is_given_int(15)), std::out_of_range);
}

TEST(nport_registration, compiler_request_text) {
    ensure_registered();
    nport n;
    n.set_value(nport::evRatorder, 8, true);
    n.set_value(nport::evRmsfmin, 1.0, true);
    n.set_value(nport::evRmsfmax, 1e12, false);
    n.set_value(nport::evIters, 5, true);
    n.set_value(nport::evLvlpsv, 2, true);
    n.set_value(nport::evMethod, std::string("convolution"), true);
    auto const request = n.make_request("/opt/bin/polefit", "a b;touch x.s1p");
    EXPECT_EQ(request.get_command_line(),
              "\"/opt/bin/polefit\" --input \"a b;touch x.s1p\" --poles 8 --rmsfmin 1 --rmsfmax "
              "1000000000000 --maxiters 5 --lvlpsv 2 --skip_fitting 1");
    // The file reaches the program as one argument.
    auto const args = request.get_arguments("out.prf");
    EXPECT_EQ(args.at(2), "a b;touch x.s1p");
    // Defaults: the pole count always, the passivity level only when given.
    nport plain;
    plain.set_value(nport::evRatorder, 1, false);
    plain.set_value(nport::evLvlpsv, 1, false);
    plain.set_value(nport::evMethod, std::string("rational_fit"), false);
    EXPECT_EQ(plain.make_request("p", "f").get_command_line(), "\"p\" --input \"f\" --poles 1");
    nport explore;
    explore.set_value(nport::evExplore, 1, true);
    explore.set_value(nport::evMinpoles, 2, true);
    explore.set_value(nport::evMaxpoles, 9, true);
    explore.set_value(nport::evMethod, std::string("rational_fit"), false);
    EXPECT_EQ(explore.make_request("p", "f").get_command_line(),
              "\"p\" --input \"f\" --minpoles 2 --maxpoles 9");
}

TEST(nport_setup, one_port_dc_and_device_check) {
    auto check = build(one_port().write("one"), 1);
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    EXPECT_EQ(n.port_count(), 1U);
    EXPECT_EQ(n.pole_count(), 1U);
    // The port draws Y(0) V at DC.
    std::vector<double> x = solution(n, {2.0 / 3.0});
    n.evaluate_dc(x.data(), check->input());
    EXPECT_NEAR(n.port_current(0), 0.01 * 2.0 / 3.0, 1e-15);
    auto const dc = check->derivatives({{"dc", {0.7, 0.0}}, {"negative", {-3.0, 0.0}}},
                                       voltaic_test::device_check::evDc);
    EXPECT_TRUE(dc.ok()) << dc.text();
    // In a transient step the conductance is the step's D + B beta.
    check->input() = transient_input(1e-9);
    auto const tran = check->derivatives({{"step", {0.7, 0.0}}}, voltaic_test::device_check::evAll);
    EXPECT_TRUE(tran.ok()) << tran.text();
}

TEST(nport_setup, two_port_device_check_and_stamps) {
    model m = random_model(2, 2, 7);
    auto check = build(m.write("two"), 2);
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    // The rational model's conductances are linear stamps; the device check takes their
    // products with the node voltages into the currents it differentiates.
    EXPECT_EQ(n.linear_stamps.size(), 4U);
    EXPECT_EQ(n.lists().nl_static_stamps.size(), 0U);
    EXPECT_EQ(n.lists().rhs_pairs.size(), 2U);
    EXPECT_EQ(n.lists().freq_stamps.size(), 8U);
    for (auto point : std::vector<voltaic_test::device_check::bias>{
             {"dc", {0.3, 0.0, -0.2, 0.0}}, {"other", {-1.0, 0.0, 2.0, 0.0}}}) {
        check->input() = device_input();
        auto const dc = check->derivatives({point}, voltaic_test::device_check::evDc);
        EXPECT_TRUE(dc.ok()) << dc.text();
        check->input() = transient_input(2e-10);
        auto const tran = check->derivatives({point}, voltaic_test::device_check::evAll);
        EXPECT_TRUE(tran.ok()) << tran.text();
    }
    // A second set-up (a parameter change after stamping) keeps every value slot in place.
    double const* before = &n.conductance(0, 0);
    double const* current = &n.port_current(1);
    ASSERT_TRUE(n.preprocess(300.15, check->solver_circuit().fc).all_true);
    EXPECT_EQ(&n.conductance(0, 0), before);
    EXPECT_EQ(&n.port_current(1), current);
}

void accept(nport& n, std::vector<double>& x, double t) {
    voltaic::analysis::breakpoints none;
    n.accept_timepoint(x.data(), transient_input(t), none);
}

// One real pole p = -1e9, residue 1e9, D = 0: Y(s) = 1e9/(s + 1e9). From zero states under a
// constant 1 V the current is 1 - e^(-t/1 ns) exactly, at every step of any size.
TEST(nport_ftd, single_pole_step_response_is_exact_at_every_step) {
    model m;
    m.poles = {cplx(-1e9, 0.0)};
    m.residues = {{cplx(1e9, 0.0)}};
    m.d = {0.0};
    m.frequencies = {1e6, 1e7};
    fs::path const file = m.write("pole");
    for (double h : {0.01e-9, 0.1e-9, 1e-9}) {
        auto check = build(file, 1);
        ASSERT_TRUE(check->built()) << check->failed_step();
        nport& n = element(*check);
        std::vector<double> zero = solution(n, {0.0});
        std::vector<double> one = solution(n, {1.0});
        accept(n, zero, 0.0); // steady at 0 V: zero states
        // A vanishing first step puts 1 V on the port with the states still zero.
        double const t0 = 1e-30;
        n.nport_ftd(t0, one.data());
        accept(n, one, t0);
        double t = t0;
        double worst = 0.0;
        for (int k = 0; k * h < 40e-9; ++k) {
            t += h;
            n.nport_ftd(h, one.data());
            worst =
                std::max(worst, std::abs(n.port_current(0) - (1.0 - std::exp(-(t - t0) / 1e-9))));
            accept(n, one, t);
        }
        EXPECT_LT(worst, 1e-12) << h;
        // The state tends to -V/p and the current to the model's DC value.
        EXPECT_NEAR(n.states()[0], 1e-9, 1e-12 * 1e-9) << h;
    }
}

TEST(nport_ftd, small_steps_zero_poles_and_zero_steps) {
    model m;
    m.poles = {cplx(-1e3, 0.0)};
    m.residues = {{cplx(5.0, 0.0)}};
    m.d = {0.02};
    m.frequencies = {1e6, 1e7};
    auto check = build(m.write("slow"), 1);
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    // |p h| = 1e-9: the series keeps every digit that the closed forms lose.
    n.update_step_coefficients(1e-12);
    EXPECT_NEAR(n.alpha()[0], 0.5e-12, 1e-9 * 0.5e-12);
    EXPECT_NEAR(n.beta()[0], 0.5e-12, 1e-9 * 0.5e-12);
    EXPECT_NEAR(n.alpha()[0] / 1e-12, 0.5 + (-1e-9) / 3.0, 1e-15);
    // A step of zero: one warning per call, and the last values stand.
    std::vector<double> x = solution(n, {0.5});
    accept(n, x, 0.0);
    n.nport_ftd(1e-9, x.data());
    double const g = n.conductance(0, 0);
    double const i = n.port_current(0);
    voltaic_test::message_capture messages;
    std::vector<double> other = solution(n, {3.0});
    n.nport_ftd(0.0, other.data());
    n.nport_ftd(0.0, other.data());
    EXPECT_EQ(messages.count("NPORT-7"), 2U);
    EXPECT_EQ(n.conductance(0, 0), g);
    EXPECT_EQ(n.port_current(0), i);
    EXPECT_TRUE(std::isfinite(i));

    // An integrating pole (p = 0) takes the series too: alpha = beta = h/2, a = 1.
    model integrator;
    integrator.poles = {cplx(0.0, 0.0)};
    integrator.residues = {{cplx(1.0, 0.0)}};
    integrator.d = {0.0};
    integrator.frequencies = {1e6, 1e7};
    prfapi::fitting_results record = integrator.record();
    record.dc = {1e3}; // the model's own DC value is infinite
    fs::path const file = scratch() / "integrator.prf";
    ASSERT_TRUE(record.write_result_file(file.string()));
    auto held = build(file, 1);
    ASSERT_TRUE(held->built()) << held->failed_step();
    element(*held).update_step_coefficients(1e-9);
    EXPECT_EQ(element(*held).alpha()[0], 0.5e-9);
    EXPECT_EQ(element(*held).beta()[0], 0.5e-9);
    record.dc = {std::numeric_limits<double>::infinity()};
    EXPECT_FALSE(element(*held).validate_fitting(record));

    // Without poles the element is its constant term at every step.
    model flat;
    flat.d = {0.02};
    flat.residues = {{}};
    flat.frequencies = {1e6, 1e7};
    auto plain = build(flat.write("flat"), 1);
    ASSERT_TRUE(plain->built()) << plain->failed_step();
    nport& q = element(*plain);
    std::vector<double> y = solution(q, {2.0});
    accept(q, y, 0.0);
    for (double t : {1e-9, 3e-9, 4e-9}) {
        q.nport_ftd(1e-9, y.data());
        EXPECT_EQ(q.conductance(0, 0), 0.02);
        EXPECT_DOUBLE_EQ(q.port_current(0), 0.04);
        accept(q, y, t);
    }
}

// The block form against the dense matrices it stands for: 3 ports, 5 poles with one pair.
TEST(nport_ftd, block_form_equals_the_dense_form) {
    model const m = random_model(3, 3, 11);
    ASSERT_EQ(m.poles.size(), 5U);
    auto check = build(m.write("dense"), 3);
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    EXPECT_EQ(n.real_pole_count(), 3U);
    EXPECT_EQ(n.complex_pole_count(), 2U);
    std::vector<double> x0 = solution(n, {0.3, -0.1, 0.2});
    std::vector<double> x1 = solution(n, {1.0, 0.5, -0.7});
    std::vector<double> x2 = solution(n, {-0.4, 0.9, 0.1});
    accept(n, x0, 0.0);
    n.nport_ftd(2e-9, x1.data());
    accept(n, x1, 2e-9);
    double const h = 3e-9;
    n.nport_ftd(h, x2.data());
    std::vector<double> g_block;
    std::vector<double> i_block;
    for (std::uint64_t j = 0; j < 3; ++j) {
        i_block.push_back(n.port_current(j));
        for (std::uint64_t k = 0; k < 3; ++k) {
            g_block.push_back(n.conductance(j, k));
        }
    }
    std::vector<double> const history = n.history();
    n.nport_ftd_dense(h, x2.data());
    auto close = [](double a, double b) {
        return std::abs(a - b) <= 1e-14 * std::max(1.0, std::abs(b));
    };
    for (std::uint64_t j = 0; j < 3; ++j) {
        EXPECT_PRED2(close, i_block[j], n.port_current(j)) << j;
        for (std::uint64_t k = 0; k < 3; ++k) {
            EXPECT_PRED2(close, g_block[j * 3 + k], n.conductance(j, k)) << j << k;
        }
    }
    for (std::size_t s = 0; s < history.size(); ++s) {
        EXPECT_LE(std::abs(history[s] - n.history()[s]),
                  1e-14 * std::max(1e-9, std::abs(history[s])))
            << s;
    }
}

// At the start of a transient the states take the steady state of the operating point, so a
// biased port sees no step; the start of a second transient drops the first one's states.
TEST(nport_ftd, steady_start_and_reset) {
    model const m = random_model(2, 2, 3);
    auto check = build(m.write("steady"), 2);
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    std::vector<double> x = solution(n, {0.8, -0.3});
    std::vector<double> first;
    for (int run = 0; run < 2; ++run) {
        accept(n, x, 0.0);
        double t = 0.0;
        std::vector<double> seen;
        for (int k = 0; k < 20; ++k) {
            t += 0.7e-9;
            n.nport_ftd(0.7e-9, x.data());
            for (std::uint64_t j = 0; j < 2; ++j) {
                double dc = 0.0;
                for (std::uint64_t i = 0; i < 2; ++i) {
                    dc += m.y(j * 2 + i, 0.0).real() * (i == 0 ? 0.8 : -0.3);
                }
                EXPECT_NEAR(n.port_current(j), dc, 1e-12 * std::abs(dc) + 1e-15) << k;
                seen.push_back(n.port_current(j));
            }
            accept(n, x, t);
        }
        if (run == 0) {
            first = seen;
        } else {
            EXPECT_EQ(seen, first);
        }
    }
}

// The rational method's acceptance after the start may be passed by: the next evaluation
// commits it from the accepted solution the engine keeps. Two elements on the same model and
// the same points, one accepted at every point and one passed by, give the same conductances,
// currents, states and restart record bit for bit, over steps of changing size and a point
// evaluated again at its accepted time.
TEST(nport_ftd, passed_acceptance_equals_the_accepted_one) {
    model const m = random_model(2, 2, 5);
    fs::path const file = m.write("passed");
    auto accepted_check = build(file, 2);
    auto passed_check = build(file, 2);
    ASSERT_TRUE(accepted_check->built()) << accepted_check->failed_step();
    ASSERT_TRUE(passed_check->built()) << passed_check->failed_step();
    nport& a = element(*accepted_check);
    nport& b = element(*passed_check);
    std::vector<std::vector<double>> xs;
    std::mt19937 gen(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < 12; ++k) {
        xs.push_back(solution(a, {u(gen), u(gen)}));
    }
    accept(a, xs[0], 0.0);
    accept(b, xs[0], 0.0);
    device_input in = transient_input(0.0);
    in.accepted_solution = xs[0].data();
    in.accepted_time = 0.0;
    double t = 0.0;
    for (std::size_t k = 1; k < xs.size(); ++k) {
        t += (k % 3 == 0 ? 0.4e-9 : 1e-9);
        in.time = t;
        // Two Newton iterates at the point, the second one accepted.
        for (std::size_t i : {k - 1, k}) {
            a.evaluate_all(xs[i].data(), in);
            b.evaluate_all(xs[i].data(), in);
            for (std::uint64_t j = 0; j < 2; ++j) {
                EXPECT_EQ(a.port_current(j), b.port_current(j)) << k << " " << j;
                for (std::uint64_t c = 0; c < 2; ++c) {
                    EXPECT_EQ(a.conductance(j, c), b.conductance(j, c)) << k;
                }
            }
        }
        in.accepted_solution = xs[k].data();
        in.accepted_time = t;
        EXPECT_FALSE(b.has_timepoint_work(in)) << k;
        accept(a, xs[k], t);
        if (k == 6) {
            // An evaluation at the accepted time (as before a small-signal analysis there)
            // commits first, then has no step: both warn once and keep their values.
            voltaic_test::message_capture messages;
            a.evaluate_all(xs[k].data(), in);
            b.evaluate_all(xs[k].data(), in);
            EXPECT_EQ(messages.count("NPORT-7"), 2U);
            EXPECT_EQ(a.states(), b.states());
        }
    }
    b.catch_up_timepoint(in);
    EXPECT_EQ(a.states(), b.states());
    EXPECT_EQ(a.save_restart_data().data.at(a.get_id()), b.save_restart_data().data.at(b.get_id()));
    // A second catch-up has nothing left to do.
    b.catch_up_timepoint(in);
    EXPECT_EQ(a.states(), b.states());

    // The start, a point without a kept solution, the convolution method and the printouts at
    // accepted points keep the acceptance.
    EXPECT_TRUE(b.has_timepoint_work(transient_input(0.0)));
    EXPECT_TRUE(b.has_timepoint_work(transient_input(1e-9)));
    device_input dc = in;
    dc.analysis_kind = device_input::evDc;
    EXPECT_TRUE(b.has_timepoint_work(dc));
    auto conv = build(one_port().write("passed_conv"), 1, {}, {{"method", "convolution"}});
    ASSERT_TRUE(conv->built()) << conv->failed_step();
    EXPECT_TRUE(element(*conv).has_timepoint_work(in));
    auto printing = build(file, 2, {}, {{"print", "input"}});
    ASSERT_TRUE(printing->built()) << printing->failed_step();
    EXPECT_TRUE(element(*printing).has_timepoint_work(in));

    // What a walk learns once per transient: the element passed by above passes every point
    // after the start; those that keep the acceptance do not.
    EXPECT_TRUE(b.passes_running_points(in));
    EXPECT_TRUE(b.passes_running_points(transient_input(0.0)));
    EXPECT_FALSE(b.passes_running_points(dc));
    EXPECT_FALSE(element(*conv).passes_running_points(in));
    EXPECT_FALSE(element(*printing).passes_running_points(in));
}

// A run of elements side by side, evaluated in one call, gives what each one's evaluation
// gives bit for bit: over steps of changing size (an element whose step coefficients are due
// takes them from an earlier one of the run with the same fit), with an element of another
// fit between them and one whose coefficients are not due when the others' are.
// The rational model is linear: its conductances are linear stamps, and the right-hand side
// carries the history part of the currents alone, fixed within a time point. An evaluation
// reports a change of the conductances (the circuit then loads its linear store again) exactly
// when they change: DC after set-up, the first step, a step of another size; not for another
// iterate at the same point, nor for a step of the same size. The convolution's stay nonlinear.
TEST(nport_ftd, conductances_are_linear_stamps_reported_when_they_change) {
    auto check = build(one_port().write("linear"), 1);
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    ASSERT_EQ(n.linear_stamps.size(), 1U);
    EXPECT_EQ(n.lists().nl_static_stamps.size(), 0U);
    ASSERT_EQ(n.lists().rhs_pairs.size(), 1U);
    EXPECT_EQ(n.lists().rhs_pairs[0]->value.get(), &n.history_current(0));
    EXPECT_EQ(n.linear_stamps[0]->value.get(), &n.conductance(0, 0));

    std::atomic<bool> changed{false};
    auto evaluated = [&](std::vector<double>& x, device_input in) {
        in.linear_values_changed = &changed;
        changed = false;
        n.evaluate_all(x.data(), in);
        return changed.load();
    };
    device_input dc;
    dc.analysis_kind = device_input::evOp;
    std::vector<double> x = solution(n, {0.5});
    EXPECT_TRUE(evaluated(x, dc));
    double const g_dc = n.conductance(0, 0);
    EXPECT_NEAR(g_dc, 0.01, 1e-15);
    EXPECT_EQ(n.history_current(0), 0.0);
    EXPECT_EQ(n.port_current(0), g_dc * 0.5);
    EXPECT_FALSE(evaluated(x, dc));

    voltaic::analysis::breakpoints none;
    device_input start = transient_input(0.0);
    n.accept_timepoint(x.data(), start, none);
    // g = D + r beta(h): beta(h) = (e^(p h) - 1 - p h) / (p^2 h), p = -2e7.
    auto g_of = [](double h) {
        double const z = -2e7 * h;
        return 0.03 - 4e5 * h * (std::exp(z) - 1.0 - z) / (z * z);
    };
    std::vector<double> y = solution(n, {0.7});
    EXPECT_TRUE(evaluated(y, transient_input(1e-9)));
    EXPECT_NEAR(n.conductance(0, 0), g_of(1e-9), 1e-13);
    double const history = n.history_current(0);
    // From the steady state at 0.5 V the history is that of a constant 0.5 V: the DC current
    // less the step's conductance times 0.5 V.
    EXPECT_NEAR(history, g_dc * 0.5 - n.conductance(0, 0) * 0.5, 1e-15);
    EXPECT_EQ(n.port_current(0), history + n.conductance(0, 0) * 0.7);
    std::vector<double> z = solution(n, {-2.0});
    EXPECT_FALSE(evaluated(z, transient_input(1e-9)));
    EXPECT_EQ(n.history_current(0), history);
    EXPECT_EQ(n.port_current(0), history + n.conductance(0, 0) * -2.0);

    n.accept_timepoint(y.data(), transient_input(1e-9), none);
    EXPECT_FALSE(evaluated(y, transient_input(2e-9)));
    n.accept_timepoint(y.data(), transient_input(2e-9), none);
    EXPECT_TRUE(evaluated(y, transient_input(5e-9)));
    EXPECT_NEAR(n.conductance(0, 0), g_of(3e-9), 1e-13);
    // A DC point after the transient puts the DC conductance back.
    EXPECT_TRUE(evaluated(x, dc));
    EXPECT_EQ(n.conductance(0, 0), g_dc);

    auto conv = build(one_port().write("linear_conv"), 1, {}, {{"method", "convolution"}});
    ASSERT_TRUE(conv->built()) << conv->failed_step();
    nport& c = element(*conv);
    EXPECT_EQ(c.linear_stamps.size(), 0U);
    EXPECT_EQ(c.lists().nl_static_stamps.size(), 1U);
    ASSERT_EQ(c.lists().rhs_pairs.size(), 1U);
    EXPECT_EQ(c.lists().rhs_pairs[0]->value.get(), &c.port_current(0));
    std::vector<double> v = solution(c, {0.5});
    dc.linear_values_changed = &changed;
    changed = false;
    c.evaluate_all(v.data(), dc);
    c.accept_timepoint(v.data(), start, none);
    device_input step = transient_input(1e-9);
    step.linear_values_changed = &changed;
    c.evaluate_all(v.data(), step);
    EXPECT_FALSE(changed.load());
}

TEST(nport_ftd, run_of_elements_equals_their_single_evaluations) {
    fs::path const file = random_model(2, 2, 5).write("run");
    fs::path const other_file = random_model(2, 2, 7).write("run_other");
    auto first_check = build(file, 2);
    auto second_check = build(file, 2);
    auto other_check = build(other_file, 2);
    ASSERT_TRUE(first_check->built()) << first_check->failed_step();
    ASSERT_TRUE(second_check->built()) << second_check->failed_step();
    ASSERT_TRUE(other_check->built()) << other_check->failed_step();
    nport& a = element(*first_check);
    // The run's elements are copies, and a device is never copied while it holds stamps:
    // the sources give theirs up (the test reads values only).
    for (nport* source : {&a, &element(*second_check), &element(*other_check)}) {
        source->linear_stamps.clear();
        auto& lists = source->own_lists();
        lists.nl_static_stamps.clear();
        lists.freq_stamps.clear();
        lists.rhs_pairs.clear();
    }
    std::vector<nport const*> const sources = {&a, &a, &element(*other_check), &a,
                                               &element(*second_check)};
    std::vector<nport> run(sources.size());
    std::vector<nport> single(sources.size());
    std::mt19937 gen(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> start = solution(a, {0.0, 0.0});
    for (std::size_t i = 0; i < sources.size(); ++i) {
        run[i] = *sources[i];
        single[i] = *sources[i];
        // Each starts from its own operating point.
        start = solution(a, {u(gen), u(gen)});
        accept(run[i], start, 0.0);
        accept(single[i], start, 0.0);
    }
    auto expect_equal = [&](std::string const& where) {
        for (std::size_t i = 0; i < run.size(); ++i) {
            for (std::uint64_t j = 0; j < 2; ++j) {
                EXPECT_EQ(run[i].port_current(j), single[i].port_current(j)) << where << i;
                for (std::uint64_t c = 0; c < 2; ++c) {
                    EXPECT_EQ(run[i].conductance(j, c), single[i].conductance(j, c)) << where << i;
                }
            }
            EXPECT_EQ(run[i].states(), single[i].states()) << where << i;
            EXPECT_EQ(run[i].history(), single[i].history()) << where << i;
        }
    };
    voltaic::devices::device_output status;
    // Every other evaluation by the partial-update walk's run (an n-port is always active).
    bool partial = false;
    std::vector<double> dx(start.size(), 0.0);
    std::unique_ptr<bool[]> const mask = std::make_unique<bool[]>(start.size());
    auto evaluate = [&](std::vector<double>& x, device_input const& in) {
        if (partial) {
            run[0].evaluate_all_dmu_run(run.size(), sizeof(nport), x.data(), dx.data(), mask.get(),
                                        in);
        } else {
            run[0].evaluate_all_run(run.size(), sizeof(nport), x.data(), in, &status);
        }
        partial = !partial;
        for (nport& e : single) {
            e.evaluate_all(x.data(), in);
        }
    };
    std::vector<std::vector<double>> xs;
    for (int k = 0; k < 12; ++k) {
        xs.push_back(solution(a, {u(gen), u(gen)}));
    }
    evaluate(xs[0], transient_input(0.0));
    expect_equal("start ");
    // The fourth element has the coefficients of the first step already.
    run[3].evaluate_all(xs[0].data(), transient_input(1e-9));
    single[3].evaluate_all(xs[0].data(), transient_input(1e-9));
    device_input in = transient_input(0.0);
    in.accepted_solution = start.data();
    in.accepted_time = 0.0;
    double t = 0.0;
    for (std::size_t k = 1; k < xs.size(); ++k) {
        t += (k % 3 == 0 ? 0.4e-9 : 1e-9);
        in.time = t;
        for (std::size_t i : {k - 1, k}) {
            evaluate(xs[i], in);
            expect_equal("step " + std::to_string(k) + " ");
        }
        in.accepted_solution = xs[k].data();
        in.accepted_time = t;
    }
    for (std::size_t i = 0; i < run.size(); ++i) {
        run[i].catch_up_timepoint(in);
        single[i].catch_up_timepoint(in);
    }
    expect_equal("end ");
}

// The restart record is outside input: a cut or foreign record is refused before anything is
// read; a whole one gives the states back.
TEST(nport_restart, record_round_trip_and_cut_records) {
    model const m = random_model(2, 2, 9);
    auto check = build(m.write("restart"), 2);
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    std::vector<double> x = solution(n, {0.4, 0.1});
    std::vector<double> y = solution(n, {-0.2, 0.6});
    accept(n, x, 0.0);
    n.nport_ftd(1e-9, y.data());
    accept(n, y, 1e-9);
    std::vector<double> const states = n.states();
    auto const saved = n.save_restart_data();
    std::string const record = saved.data.at(n.get_id());
    accept(n, x, 0.0); // other states
    ASSERT_NE(n.states(), states);
    voltaic::save_restore store;
    for (std::string const& bad : {record.substr(0, record.size() - 8), record.substr(0, 10),
                                   record + std::string(8, '\0'), std::string()}) {
        store.circuit_data[n.get_id()] = bad;
        voltaic_test::message_capture messages;
        EXPECT_FALSE(n.restore_restart_data(store)) << bad.size();
        EXPECT_EQ(messages.count("RESTART-4"), 1U);
    }
    store.circuit_data[n.get_id()] = record;
    ASSERT_TRUE(n.restore_restart_data(store));
    EXPECT_EQ(n.states(), states);
}

// The convolution method: DC from the data's own DC admittance, and a port held at its
// operating point draws its DC current at every step, of any size (no history current).
TEST(nport_conv, operating_point_held_without_history) {
    auto check = build(one_port().write("conv"), 1, {}, {{"method", "convolution"}});
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    EXPECT_NEAR(n.conv_dc_admittance(0, 0), 0.01, 1e-12);
    EXPECT_EQ(n.fft_length() & (n.fft_length() - 1), 0U);
    std::vector<double> x = solution(n, {0.6});
    n.evaluate_dc(x.data(), check->input());
    EXPECT_NEAR(n.port_current(0), 0.006, 1e-14);
    accept(n, x, 0.0);
    double t = 0.0;
    for (double h : {1e-10, 1e-9, 3e-8, 2e-7}) {
        t += h;
        n.evaluate_all(x.data(), transient_input(t));
        EXPECT_NEAR(n.port_current(0), 0.006, 1e-12) << h;
        accept(n, x, t);
    }
    // The matrix carries the step's instantaneous admittance, Y(infinity) = 0.03 for steps
    // below the impulse spacing.
    n.evaluate_all(x.data(), transient_input(t + 0.5 * n.impulse_step()));
    EXPECT_NEAR(n.conductance(0, 0), 0.03, 3e-4);
}

TEST(nport_ac, measured_admittance_interpolated_and_extrapolated) {
    model const m = random_model(2, 2, 5);
    auto check = build(m.write("ac"), 2);
    ASSERT_TRUE(check->built()) << check->failed_step();
    nport& n = element(*check);
    std::vector<double> x = solution(n, {0.0, 0.0});
    n.evaluate_dc(x.data(), check->input());
    auto at = [&](double hertz) {
        device_input in;
        in.analysis_kind = device_input::evAc;
        in.frequency = hertz;
        n.evaluate_ac(x.data(), in);
    };
    auto const& f = m.frequencies;
    // At a measured frequency: the measured value (real part with the DC conductance the
    // operating point loads).
    at(f[2] / (2.0 * M_PI));
    for (std::uint64_t key = 0; key < 4; ++key) {
        cplx const y = m.y(key, cplx(0.0, f[2]));
        EXPECT_NEAR(n.ac_real(key / 2, key % 2) + n.conductance(key / 2, key % 2), y.real(),
                    1e-12 * std::abs(y));
        EXPECT_NEAR(n.ac_imag(key / 2, key % 2), y.imag(), 1e-12 * std::abs(y));
    }
    // Below the band: the line through the first two samples.
    double const w = 0.5 * f[0];
    at(w / (2.0 * M_PI));
    for (std::uint64_t key = 0; key < 4; ++key) {
        cplx const y0 = m.y(key, cplx(0.0, f[0]));
        cplx const y1 = m.y(key, cplx(0.0, f[1]));
        cplx const want = y0 + (y1 - y0) * ((w - f[0]) / (f[1] - f[0]));
        EXPECT_NEAR(n.ac_imag(key / 2, key % 2), want.imag(), 1e-12 * std::abs(want));
        EXPECT_NEAR(n.ac_real(key / 2, key % 2) + n.conductance(key / 2, key % 2), want.real(),
                    1e-12 * std::abs(want));
    }
}

// A results file the evaluation cannot use is refused at set-up with the reason, never read
// beyond its lists.
TEST(nport_setup, unusable_fitted_models_are_refused) {
    struct row {
        char const* label;
        std::function<void(prfapi::fitting_results&)> spoil;
        std::uint64_t ports;
        std::vector<std::pair<std::string, std::string>> texts;
        char const* id;
    };
    model const good = random_model(2, 2, 1);
    std::vector<row> const rows = {
        {"unpaired complex pole",
         [](prfapi::fitting_results& r) { r.poles[2] = cplx(-3e8, -1e9); },
         2,
         {},
         "NPORT-9"},
        {"pair at the end cut off",
         [](prfapi::fitting_results& r) {
             r.poles = {r.poles[0], r.poles[3], r.poles[1]};
             for (auto& [key, list] : r.residues) {
                 list = {list[0], list[3], list[1]};
             }
         },
         2,
         {},
         "NPORT-9"},
        {"descending frequencies",
         [](prfapi::fitting_results& r) { std::swap(r.frequencies[1], r.frequencies[2]); },
         2,
         {},
         "NPORT-9"},
        {"repeated frequency",
         [](prfapi::fitting_results& r) { r.frequencies[2] = r.frequencies[1]; },
         2,
         {},
         "NPORT-9"},
        {"too few frequencies for the convolution",
         [](prfapi::fitting_results& r) {
             r.frequencies.resize(2);
             r.num_frequencies = 2;
             for (auto* data : {&r.measured_y, &r.measured_s}) {
                 for (auto& [key, list] : *data) {
                     list.resize(2);
                 }
             }
         },
         2,
         {{"method", "convolution"}},
         "NPORT-9"},
        {"port count of the line", [](prfapi::fitting_results&) {}, 1, {}, "NPORT-1"},
    };
    for (row const& r : rows) {
        prfapi::fitting_results record = good.record();
        r.spoil(record);
        fs::path const file = scratch() / "spoilt.prf";
        ASSERT_TRUE(record.write_result_file(file.string()));
        voltaic_test::message_capture messages;
        voltaic_test::stdout_capture out;
        auto check = build(file, r.ports, {}, r.texts);
        EXPECT_FALSE(check->built()) << r.label;
        EXPECT_EQ(messages.count(r.id), 1U) << r.label;
        fs::remove(file);
    }
    // Lists a results file cannot hold short (its blocks keep their lengths), checked on the
    // record itself.
    auto held = build(good.write("good"), 2);
    ASSERT_TRUE(held->built()) << held->failed_step();
    for (auto const& spoil : std::vector<std::function<void(prfapi::fitting_results&)>>{
             [](prfapi::fitting_results& r) { r.residues[3].pop_back(); },
             [](prfapi::fitting_results& r) { r.measured_y[1].pop_back(); },
             [](prfapi::fitting_results& r) { r.dc.pop_back(); },
             [](prfapi::fitting_results& r) { r.residues[7] = r.residues[0]; }}) {
        prfapi::fitting_results record = good.record();
        EXPECT_TRUE(element(*held).validate_fitting(record));
        spoil(record);
        voltaic_test::message_capture messages;
        EXPECT_FALSE(element(*held).validate_fitting(record));
        EXPECT_EQ(messages.count("NPORT-9"), 1U);
    }
    // More than 20 ports in the file, a truncated file and a missing one.
    model big;
    big.ports = 21;
    big.d.assign(21 * 21, 0.0);
    big.residues.assign(21 * 21, {});
    big.frequencies = {1e6, 1e7};
    {
        voltaic_test::message_capture messages;
        auto check = build(big.write("big"), 1);
        EXPECT_FALSE(check->built());
        EXPECT_EQ(messages.count("NPORT-9"), 1U);
    }
    fs::path const whole = good.write("whole");
    fs::path const cut = scratch() / "cut.prf";
    fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, fs::file_size(whole) / 2);
    for (fs::path const& bad : {cut, scratch() / "missing.prf"}) {
        voltaic_test::message_capture messages;
        voltaic_test::stderr_capture err;
        auto check = build(bad, 2);
        EXPECT_FALSE(check->built()) << bad;
        auto const found = messages.with_id("NPORT-5");
        ASSERT_EQ(found.size(), 1U) << bad;
        EXPECT_EQ(found[0].args.at(1), "-22");
    }
    // No compiler under the installation's "bin": NPORT-4 with the path it looked for.
    {
        std::string const root = osprey::info::instance().get_root();
        osprey::info::instance().set_root((scratch() / "no_install").string());
        voltaic_test::message_capture messages;
        voltaic_test::device_check::params const fit_it = {{"type", 0.0}};
        auto check = build(scratch() / "data.s1p", 1, fit_it);
        osprey::info::instance().set_root(root);
        EXPECT_FALSE(check->built());
        auto const found = messages.with_id("NPORT-4");
        ASSERT_EQ(found.size(), 1U);
        EXPECT_EQ(found[0].args.at(0), (scratch() / "no_install" / "bin" / "polefit").string());
    }
    // m other than 1, and a band of the fit with rmsfmin at rmsfmax.
    for (auto const& [params, id] :
         std::vector<std::pair<voltaic_test::device_check::params, std::string>>{
             {{{"m", 2.0}}, "NPORT-3"}, {{{"rmsfmin", 1e6}, {"rmsfmax", 1e6}}, "DEVICE-20"}}) {
        voltaic_test::message_capture messages;
        auto check = build(whole, 2, params);
        EXPECT_FALSE(check->built()) << id;
        EXPECT_EQ(messages.count(id), 1U) << id;
    }
}

// The VmFlags of the mapping of /proc/self/smaps that holds `p` ("" when none does).
std::string vm_flags_of(void const* p) {
    auto const address = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0;
        std::uintptr_t to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= address && address < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

TEST(nport_storage, chunks_of_elements_lie_in_order_on_advised_huge_pages) {
    constexpr std::uintptr_t block = std::uintptr_t{2} << 20;
    // Two chunks as the container makes them: aligned elements, the second right after the
    // first in the same 2 MB block (a walk of both streams through one huge page).
    auto* const first = new nport[64];
    auto* const second = new nport[64];
    auto const a = reinterpret_cast<std::uintptr_t>(first);
    auto const b = reinterpret_cast<std::uintptr_t>(second);
    EXPECT_EQ(a % alignof(nport), 0U);
    EXPECT_EQ(b % alignof(nport), 0U);
    if (a / block == b / block) {
        EXPECT_GE(b, a + 64 * sizeof(nport));
        EXPECT_LT(b, a + 64 * sizeof(nport) + 2 * alignof(nport) + 64);
    }
    EXPECT_EQ(first[63].port_count(), 0U); // default-constructed
    EXPECT_NE(vm_flags_of(first).find(" hg"), std::string::npos) << vm_flags_of(first);
    // More than a block: a mapping of its own, advised as well.
    auto* const large = new nport[2 * block / sizeof(nport)];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large) % alignof(nport), 0U);
    EXPECT_NE(vm_flags_of(large).find(" hg"), std::string::npos) << vm_flags_of(large);
    delete[] large;
    delete[] first;
    delete[] second;
    // Freed storage is taken again: a new chunk after all are freed lies in a block.
    auto* const again = new nport[64];
    EXPECT_NE(vm_flags_of(again).find(" hg"), std::string::npos);
    delete[] again;
}

} // namespace
