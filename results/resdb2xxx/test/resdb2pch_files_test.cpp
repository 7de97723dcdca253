// Whole punch files of the RC fixture (a transient of 1 - exp(-t / 1 ms), an AC sweep and an
// operating point) in the three data formats: equal to the golden files once the library's
// banner dates are normalised, and every value read back through the punch library.
#include "resdb2xxx_fixture.h"
#include "resdb2xxx_test_support.h"

#include <resdb2xxx/resdb2pch.h>
#include <resdb2xxx/resdb2xxx.h>

#include <resdbapi/repository.h>

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <regex>

namespace fx = resdb2xxx_fixture;

namespace {

// The banner's date and time are those of the writing.
std::string normalised(std::string const& file) {
    static std::regex const csBanner(
        R"((PUNCH FILE API version [^ ]+) - \d\d/\d\d/\d\d\d\d - \d\d:\d\d:\d\d)");
    return std::regex_replace(file, csBanner, "$1 - DATE - TIME");
}

struct expected_values {
    std::string name;
    std::vector<double> x, y;
};

// What the RC fixture holds, signal by signal, in the order written.
std::vector<expected_values> rc_values() {
    expected_values v{"Vout", {}, {}}, i{"IR1_p", {}, {}}, s{"U1_state", {}, {}};
    for (int k = 0; k <= 500; ++k) {
        double const t = k * 1e-5;
        double const e = 1.0 - std::exp(-t / 1e-3);
        for (auto* w : {&v, &i, &s})
            w->x.push_back(t);
        v.y.push_back(e);
        i.y.push_back((1.0 - e) / 1e3);
        s.y.push_back(k < 100 ? 0.0 : 1.0);
    }
    std::vector<expected_values> ac = {{"VRout", {}, {}},
                                       {"VIout", {}, {}},
                                       {"VMout", {}, {}},
                                       {"VPout", {}, {}},
                                       {"VDBout", {}, {}}};
    for (int k = 0; k <= 30; ++k) {
        double const f = std::pow(10.0, k / 5.0);
        std::complex<double> const h =
            std::complex<double>(1.0) /
            (1.0 + std::complex<double>(0.0, 2.0 * std::numbers::pi * f * 1e-3));
        for (auto& w : ac)
            w.x.push_back(f);
        ac[0].y.push_back(h.real());
        ac[1].y.push_back(h.imag());
    }
    // Magnitude, phase and decibels as the (separately tested) expansion gives them.
    std::size_t const n = ac[0].y.size();
    ac[2].y.resize(n);
    ac[3].y.resize(n);
    ac[4].y.resize(n);
    resdb2xxx::expand_complex<double>(n, -180.0, ac[0].y.data(), ac[1].y.data(), ac[2].y.data(),
                                      ac[4].y.data(), ac[3].y.data());
    std::vector<expected_values> all = {v, i, s};
    all.insert(all.end(), ac.begin(), ac.end());
    all.push_back({"Vin", {0.0}, {1.0}});
    all.push_back({"Vmid", {0.0}, {0.5}});
    all.push_back({"Vout", {0.0}, {0.25}});
    return all;
}

class resdb2pch_files : public resdb2xxx_test::scratch {
protected:
    // The fixture converted with the library's data format. The results of a set are converted
    // on one worker, so that their signals stand in the file in result order.
    std::string convert(int encoding) {
        tbb::global_control const one(tbb::global_control::max_allowed_parallelism, 1);
        resdbapi::repository repo;
        fx::build_rc(repo);
        resdb2xxx::resdb2xxx base(&repo);
        base.filter = false;
        auto* p = new resdb2xxx::resdb2pch(path("rc.pch"), encoding != PCHAPI_TEXT);
        p->encoding = encoding;
        base.add_converter(p);
        base.run();
        return path("rc.pch");
    }
};

struct format_case {
    int encoding;
    char const* golden;
    // How closely a value reads back: 0 bitwise, otherwise relative.
    double tolerance;
    bool as_float;
};

TEST_F(resdb2pch_files, the_three_data_formats) {
    std::vector<format_case> const cases = {
        {PCHAPI_TEXT, "rc_text.pch", 1e-15, false},
        {PCHAPI_BINARY, "rc_binary.pch", 0.0, true},
        {PCHAPI_BINARY_DBL, "rc_binary_dbl.pch", 0.0, false},
    };
    auto const expected = rc_values();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.golden);
        std::string const file = convert(c.encoding);
        std::string const golden = std::string(OSPREY_TEST_SOURCE_DIR) + "/data/" + c.golden;
        std::string const got = normalised(resdb2xxx_test::slurp(file));
        if (std::getenv("RESDB2XXX_WRITE_GOLDENS") != nullptr)
            std::ofstream(golden, std::ios::binary) << got;
        EXPECT_TRUE(got == resdb2xxx_test::slurp(golden)) << "differs from " << golden;

        auto const back = resdb2xxx_test::read_punch(file);
        ASSERT_EQ(back.signals.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            auto const& e = expected[k];
            auto const& b = back.signals[k];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(b.name, e.name);
            ASSERT_EQ(b.x.size(), e.x.size());
            ASSERT_EQ(b.y.size(), e.y.size());
            for (std::size_t i = 0; i < e.x.size(); ++i) {
                for (auto [read, want] : {std::pair{b.x[i], e.x[i]}, std::pair{b.y[i], e.y[i]}}) {
                    if (c.as_float)
                        ASSERT_EQ(read, static_cast<double>(static_cast<float>(want))) << i;
                    else if (c.tolerance == 0.0)
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(read),
                                  std::bit_cast<std::uint64_t>(want))
                            << i;
                    else
                        ASSERT_NEAR(read, want, c.tolerance * std::fabs(want)) << i;
                }
            }
        }
    }
}

TEST_F(resdb2pch_files, binary_values_are_big_endian) {
    std::string const file = resdb2xxx_test::slurp(convert(PCHAPI_BINARY));
    // The pin current's first point: x 0, y 1e-3.
    std::string const data = "+ DATA = BINARY\n";
    auto const at = file.find(data, file.find("\nIR1_p "));
    ASSERT_NE(at, std::string::npos);
    auto const from = at + data.size();
    std::uint32_t x = 0, y = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        x = (x << 8) | static_cast<unsigned char>(file[from + k]);
        y = (y << 8) | static_cast<unsigned char>(file[from + 4 + k]);
    }
    EXPECT_EQ(std::bit_cast<float>(x), 0.0f);
    EXPECT_EQ(std::bit_cast<float>(y), 1e-3f);
    EXPECT_EQ(static_cast<unsigned char>(file[from + 4]), 0x3Au); // the sign and exponent byte
}

} // namespace
