// Passivity treatments of a fitted model and the Hamiltonian test.
#include "fixtures.h"

#include "polefit/vector_fitting_analysis.h"
#include "polefit/y_parameter_data.h"

#include <osprey/output/scheduler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using namespace polefit::testing;
using polefit::vector_fitting_analysis;
using polefit::vector_fitting_parameters;
using voltaic::matrix::dmp_matrix;
using voltaic::matrix::dmp_vector;

// Holds an analysis whose model is written in directly, so the passivity steps can be tested on
// chosen numbers without a fit. As no fit is run, the constructor sets the element index, the
// counts and the arrays by hand.
struct model {
    std::ostringstream out, err;
    osprey::output::scheduler scheduler{out, err};
    vector_fitting_parameters settings;
    std::unique_ptr<vector_fitting_analysis> fit;

    // A model set directly: ports, poles (re, im), residues per element, constants.
    model(int ports, std::vector<cplx> const& poles, std::vector<std::vector<cplx>> const& res,
          std::vector<double> const& d, int level) {
        settings.num_ports = ports;
        settings.passivity_level = level;
        int const np = static_cast<int>(poles.size());
        fit = std::make_unique<vector_fitting_analysis>(*scheduler.create_block(), np, settings);
        fit->set_element_index();
        // Only the upper triangle of the symmetric matrix is stored: two ports have the three
        // elements Y11, Y12 and Y22.
        fit->num_elements = ports * (ports + 1) / 2;
        fit->pole_real.resize(np);
        fit->pole_imag.resize(np);
        for (int k = 0; k < np; ++k) {
            fit->pole_real.data[k] = poles[static_cast<std::size_t>(k)].real();
            fit->pole_imag.data[k] = poles[static_cast<std::size_t>(k)].imag();
        }
        fit->residue_real.resize(fit->num_elements * np);
        fit->residue_imag.resize(fit->num_elements * np);
        for (int e = 0; e < fit->num_elements; ++e)
            for (int k = 0; k < np; ++k) {
                cplx const r = res[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)];
                fit->residue_real.data[e * np + k] = r.real();
                fit->residue_imag.data[e * np + k] = r.imag();
            }
        fit->dconsts.resize(fit->num_elements);
        for (int e = 0; e < fit->num_elements; ++e)
            fit->dconsts.data[e] = d[static_cast<std::size_t>(e)];
        // The last frequency is the upper end of the data, against which the test of very high
        // poles measures its pole pairs.
        fit->num_freqs = 2;
        fit->freqs.resize(2);
        fit->freqs.data[0] = 1.0;
        fit->freqs.data[1] = 1e9;
    }
    void enforce() {
        // The pole kinds are derived from the current poles and have to be ready before
        // enforcement, which takes them as input.
        dmp_vector kinds(fit->num_poles, 1);
        fit->calculate_complex_pole_index(kinds);
        fit->enforce_passivity(kinds);
    }
};

TEST(Passivity, ConstantTreatments) {
    {
        SCOPED_TRACE("level 0: negative diagonal to 1e-6, off-diagonal to 0");
        // Without poles Y is just its constant matrix, so only the treatment of the constants is
        // at work.
        model m(2, {}, {{}, {}, {}}, {-0.2, 0.3, 0.4}, 0);
        m.enforce();
        EXPECT_EQ(m.fit->dconsts.data[0], 1e-6);
        EXPECT_EQ(m.fit->dconsts.data[1], 0.0);
        EXPECT_EQ(m.fit->dconsts.data[2], 0.4);
        EXPECT_TRUE(m.fit->passive);
    }
    {
        SCOPED_TRACE("level 1 on [[1, 2], [2, 1]]: eigenvalue -1 becomes 1e-12");
        model m(2, {}, {{}, {}, {}}, {1.0, 2.0, 1.0}, 1);
        m.enforce();
        // Eigenvalues 3 (1, 1)/sqrt2 and 1e-12 (1, -1)/sqrt2.
        double const a = 0.5 * (3.0 + 1e-12), b = 0.5 * (3.0 - 1e-12);
        EXPECT_NEAR(m.fit->dconsts.data[0], a, 1e-15);
        EXPECT_NEAR(m.fit->dconsts.data[1], b, 1e-15);
        EXPECT_NEAR(m.fit->dconsts.data[2], a, 1e-15);
    }
    {
        SCOPED_TRACE("level 1 with an eigenvalue of -1e-13: mirrored to +1e-13");
        // Taken with the case above, a negative eigenvalue becomes the smaller of its magnitude
        // and 1e-12: -1 gives 1e-12, while -1e-13 gives 1e-13.
        model m(1, {}, {{}}, {-1e-13}, 1);
        m.enforce();
        EXPECT_EQ(m.fit->dconsts.data[0], 1e-13);
    }
    {
        SCOPED_TRACE("level -1 changes nothing");
        model m(2, {}, {{}, {}, {}}, {-0.2, 0.3, 0.4}, -1);
        m.enforce();
        EXPECT_EQ(m.fit->dconsts.data[0], -0.2);
        EXPECT_EQ(m.fit->dconsts.data[1], 0.3);
    }
}

TEST(Passivity, OffDiagonalResiduesOfVeryHighPoles) {
    // The highest sample is 1e9 rad/s: a pair at 11e9 loses its off-diagonal residues, one at
    // 9e9 keeps them.
    for (double factor : {11.0, 9.0}) {
        SCOPED_TRACE(factor);
        cplx const p(-1e8, factor * 1e9);
        // The residues are conjugates like the poles they belong to. All three elements get the
        // same ones, so any difference afterwards comes from an element's place in the matrix.
        std::vector<cplx> const r{{1, 2}, {1, -2}};
        model m(2, {p, std::conj(p)}, {r, r, r}, {1e-3, 0.0, 1e-3}, 0);
        m.enforce();
        bool const cleared = factor > 10.0;
        // With two poles per element, index 0 starts Y11, index 2 starts Y12 and index 4 starts
        // Y22.
        EXPECT_EQ(m.fit->residue_real.data[2] == 0.0, cleared); // element 1 (Y12)
        EXPECT_EQ(m.fit->residue_real.data[0], 1.0);            // element 0 stays
        EXPECT_EQ(m.fit->residue_real.data[4], 1.0);            // element 2 stays
    }
}

TEST(Passivity, HamiltonianFindsTheCrossingOfANonPassiveModel) {
    // Re Y(jw) = 0.001 - 8e11/(w^2 + 4e14): negative below 2e7 rad/s.
    model m(1, {{-2e7, 0}}, {{{-4e4, 0}}}, {0.001}, 3);
    m.fit->check_passivity();
    EXPECT_FALSE(m.fit->passive);
    int const d = 1;
    dmp_vector crossings(d, 1);
    std::int32_t count = 0;
    m.fit->check_strict_passivity(crossings, &count);
    ASSERT_GE(count, 1);
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(crossings.data[i], 2e7, 2e7 * 1e-6);

    // Level 3 moves the residue until the model is passive.
    m.enforce();
    EXPECT_TRUE(m.fit->passive);
    // The added 1e3 moves w away from zero, where the factor alone would keep it for ever. After
    // that the steps grow by about a tenth.
    for (double w = 0.0; w < 1e10; w = w * 1.1 + 1e3) {
        double re = 0.0, im = 0.0;
        m.fit->EvalFs(w, m.fit->residue_real.data, m.fit->residue_imag.data, m.fit->dconsts.data[0],
                      re, im);
        // The small negative limit allows for rounding where the real part just touches zero.
        ASSERT_GE(re, -1e-14) << w;
    }

    // The opposite sign of the residue adds to the constant at every frequency, so the check has
    // to accept this model as it stands.
    model passive(1, {{-2e7, 0}}, {{{4e4, 0}}}, {0.001}, 3);
    passive.fit->check_passivity();
    EXPECT_TRUE(passive.fit->passive);
}

// The pi network fitted at level 3 from its data, against the same fit at level -1.
TEST(Passivity, PiNetworkStaysPassiveWithItsResidues) {
    auto const dir = scratch_dir("passive_pi");
    write_text(dir / "pi.s2p", touchstone_text(2, log_grid(1e6, 50, 201), pi_network));
    // The scheduler and the fit exist only during this call, so the checks are passed in as a
    // function and run while both are alive.
    auto fit_at = [&](int level, auto&& check) {
        std::ostringstream out, err;
        osprey::output::scheduler scheduler(out, err);
        vector_fitting_parameters settings;
        settings.passivity_level = level;
        polefit::y_parameter_data data;
        data.file_name = (dir / "pi.s2p").string();
        settings.num_ports = data.generate_yparams();
        vector_fitting_analysis fit(*scheduler.create_block(), 3, settings);
        fit.run_vector_fitting({}, data, false, false);
        check(fit);
    };
    std::vector<double> plain;
    fit_at(-1, [&](vector_fitting_analysis& f) {
        // The residues are copied out because the fit is gone once fit_at returns.
        plain.assign(f.residue_real.data, f.residue_real.data + f.residue_real.size);
    });
    fit_at(3, [&](vector_fitting_analysis& f) {
        EXPECT_TRUE(f.passive);
        // The sizes are compared first, and with an assertion, because the loop below uses the
        // same index for both arrays.
        ASSERT_EQ(static_cast<std::size_t>(f.residue_real.size), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i)
            EXPECT_NEAR(f.residue_real.data[i], plain[i], 1e-12 * std::fabs(plain[i]) + 1e-9);
        // Sampled: the smallest eigenvalue of Re Y stays non-negative from 1 kHz to 1 THz.
        dmp_matrix re(2, 2), im(2, 2);
        for (int i = 0; i < 2000; ++i) {
            // i / 1999.0 runs from 0 to 1 with both ends included, so the sweep goes from 1 kHz to
            // exactly nine decades above it, converted to rad/s.
            double const w = csTwoPi * 1e3 * std::pow(1e9, i / 1999.0);
            f.evaluate_transfer_function_at_frequency(re, im, w);
            double const a = re.get(0, 0), b = re.get(0, 1), d = re.get(1, 1);
            // This is the smaller eigenvalue of the symmetric matrix [[a, b], [b, d]]; if it is
            // not negative, the other one is not either.
            double const lmin = 0.5 * (a + d) - std::sqrt(0.25 * (a - d) * (a - d) + b * b);
            ASSERT_GE(lmin, 0.0) << w;
        }
    });
}

} // namespace
