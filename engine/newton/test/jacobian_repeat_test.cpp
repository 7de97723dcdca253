// The repeated-Jacobian test of the transient iterations: the solver matrix's factors are
// taken as current only when every load of the sequence is the kept one bit for bit and
// the matrix has not changed since their factorisation.
#include "jacobian_repeat.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/ija.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using voltaic::matrix::asmp;
using voltaic::matrix::ija;
using voltaic::matrix::matrix;
using voltaic::newton::detail::jacobian_repeat;

// Two stores (conductances, charges times a0) of a three-row system mapped onto a matrix
// of four value slots.
struct repeat_fixture {
    repeat_fixture() : m(3, 4), g(3, 3), c(3, 2), other(3, 4) {
        for (int k = 0; k < 3; ++k)
            g.values[k] = 1.0 + k;
        for (int k = 0; k < 2; ++k)
            c.values[k] = 1e-12 * (k + 1);
        for (ija* s : {&g, &c})
            for (int k = 0; k < s->nonzeros; ++k)
                s->targets[k] = m.core->ASMPvalue + 1 + k;
        loads = {jacobian_repeat::load{&g, 1.0}, jacobian_repeat::load{&c, 1e9}};
    }
    repeat_fixture(const repeat_fixture&) = delete;
    repeat_fixture& operator=(const repeat_fixture&) = delete;
    // Whichever store holds it, each targets array is freed once.
    ~repeat_fixture() { delete[] spare_targets; }
    // The matrix was cleared and loaded with the present loads, then factored.
    void factor() {
        m.clear();
        r.keep(&m, loads);
        m.state = matrix::Factorized;
        m.restore(m.core->ASMPvalue);
        r.factored(&m);
    }
    bool holds() { return r.holds(&m, loads); }

    asmp m;
    ija g, c;
    asmp other;
    std::array<jacobian_repeat::load, 2> loads;
    jacobian_repeat r;
    double** spare_targets = new double*[3]();
};

TEST(JacobianRepeat, OnlyTheVeryLoadsOnAnUnchangedMatrixAreCurrent) {
    struct change {
        std::string name;
        std::function<void(repeat_fixture&)> apply;
        // The repeat answers for these loads (false: it must not; a matrix change never).
        std::function<bool(repeat_fixture&)> ask = [](repeat_fixture& f) { return f.holds(); };
    };
    const std::vector<change> changes = {
        {"a +0.0 value turned -0.0",
         [](repeat_fixture& f) {
             f.g.values[1] = 0.0;
             f.factor();
             f.g.values[1] = -0.0;
         }},
        {"a charge value by one unit in the last place",
         [](repeat_fixture& f) { f.c.values[1] = std::nextafter(f.c.values[1], 1.0); }},
        {"another a0", [](repeat_fixture& f) { f.loads[1].factor = 2e9; }},
        {"one store loaded twice instead of both",
         [](repeat_fixture& f) { f.loads[1] = f.loads[0]; }},
        {"the stores in another order",
         [](repeat_fixture& f) { std::swap(f.loads[0], f.loads[1]); }},
        {"a store pointed at other elements",
         [](repeat_fixture& f) { std::swap(f.g.targets, f.spare_targets); }},
        {"a load into the real parts", [](repeat_fixture& f) { f.g.loader.real_factor = 1.0; }},
        {"the matrix cleared since", [](repeat_fixture& f) { f.m.clear(); }},
        {"the matrix refactored since",
         [](repeat_fixture& f) { f.m.restore(f.m.core->ASMPvalue); }},
        {"the matrix left unfactored", [](repeat_fixture& f) { f.m.state = matrix::Loaded; }},
        {"another matrix", [](repeat_fixture&) {},
         [](repeat_fixture& f) { return f.r.holds(&f.other, f.loads); }},
        {"loaded but never factored",
         [](repeat_fixture& f) {
             f.m.clear();
             f.r.keep(&f.m, f.loads);
             f.m.state = matrix::Factorized;
         }},
    };
    for (const change& ch : changes) {
        SCOPED_TRACE(ch.name);
        repeat_fixture f;
        EXPECT_FALSE(f.holds()) << "nothing kept yet";
        f.factor();
        EXPECT_TRUE(f.holds());
        EXPECT_TRUE(f.holds()) << "a hit changes nothing";
        ch.apply(f);
        EXPECT_FALSE(ch.ask(f));
        // Factored again with the changed loads, those are the current ones.
        f.factor();
        EXPECT_TRUE(f.holds());
    }
}

// A nonlinear circuit rarely repeats: after many misses in a row only every few loads are
// kept, and a repeat is still found within that many iterations, after which every load is
// kept again.
TEST(JacobianRepeat, AfterManyMissesARepeatIsStillFound) {
    repeat_fixture f;
    f.factor();
    for (int i = 0; i < 40; ++i) {
        f.g.values[0] += 1.0;
        EXPECT_FALSE(f.holds());
        f.factor();
    }
    int found = -1;
    for (int i = 0; i < 17 && found < 0; ++i) {
        if (f.holds())
            found = i;
        else
            f.factor();
    }
    EXPECT_GT(found, 0) << "the load right after a miss is not kept once backing off";
    EXPECT_LE(found, 16);
    f.g.values[0] += 1.0;
    EXPECT_FALSE(f.holds());
    f.factor();
    EXPECT_TRUE(f.holds()) << "a hit ends the back-off";
}

// Loads the fixture's stores into the matrix the way the transient does (clear, g, then c
// times a0) and "factors" them with a stand-in that depends on every value and on a0, then
// reports the factorisation. The repeat never looks at what the factors are, only at where
// they came from.
void load_and_factor(repeat_fixture& f) {
    f.m.clear();
    for (ija* s : {&f.g, &f.c}) {
        double const factor = s == &f.g ? f.loads[0].factor : f.loads[1].factor;
        for (int k = 0; k < s->nonzeros; ++k)
            *s->targets[k] += factor * s->values[k];
    }
    f.r.keep(&f.m, f.loads);
    double* v = f.m.core->ASMPvalue;
    for (int k = 1; k < f.m.nonzeros(); ++k)
        v[k] = v[k] * 3.0 + 1.0 / v[k];
    f.m.small_pivot = f.loads[1].factor > 1e9;
    f.m.state = matrix::Factorized;
    f.m.restore(v);
    f.r.factored(&f.m);
}

// The matrix's values and small-pivot flag after a factorisation of the present loads.
std::pair<std::vector<double>, bool> factored_fresh(repeat_fixture const& base) {
    repeat_fixture g;
    for (int k = 0; k < 3; ++k)
        g.g.values[k] = base.g.values[k];
    for (int k = 0; k < 2; ++k)
        g.c.values[k] = base.c.values[k];
    g.loads[0].factor = base.loads[0].factor;
    g.loads[1].factor = base.loads[1].factor;
    load_and_factor(g);
    std::vector<double> v(static_cast<std::size_t>(g.m.nonzeros()));
    g.m.save(v.data());
    return {v, g.m.small_pivot};
}

// A "constant" step is the difference of two grid times: a0 takes a handful of values that
// differ in their last bits and come back in turn. Each is factored once or twice; after that
// the factors come back from copies, equal bit for bit to what a factorisation gives.
TEST(JacobianRepeat, RoundingStepsTakeTheirFactorsFromCopies) {
    double const a0 = 1e9;
    double const steps[] = {a0, std::nextafter(a0, 2e9), std::nextafter(a0, 0.0),
                            std::nextafter(std::nextafter(a0, 2e9), 2e9)};
    repeat_fixture f;
    int factorisations = 0;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        f.loads[1].factor = steps[(i * 3 + i / 5) % 4];
        if (!f.holds()) {
            load_and_factor(f);
            ++factorisations;
        }
        EXPECT_EQ(f.m.state, matrix::Factorized);
        auto const [expected, small] = factored_fresh(f);
        std::vector<double> got(expected.size());
        f.m.save(got.data());
        EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)));
        EXPECT_EQ(f.m.small_pivot, small);
    }
    EXPECT_LE(factorisations, 5) << "four a0 values, the first of them factored twice";
    EXPECT_GE(f.r.copies_used(), 20U);
    // A copy is taken only from a matching list: another store value is another Jacobian.
    f.g.values[2] += 1.0;
    EXPECT_FALSE(f.holds());
    load_and_factor(f);
    f.loads[1].factor = steps[0] == f.loads[1].factor ? steps[1] : steps[0];
    EXPECT_FALSE(f.holds()) << "the copies of the old conductances are gone";
}

// A step control that moves the step by more than rounding keeps no copy of any factors: the
// only factors taken again are the ones the matrix holds.
TEST(JacobianRepeat, MovingStepsKeepNoCopies) {
    repeat_fixture f;
    std::uint64_t const before = f.r.get_mem_usage();
    for (int i = 0; i < 20; ++i) {
        f.loads[1].factor = 1e9 * (1.0 + 0.01 * i);
        EXPECT_FALSE(f.holds());
        load_and_factor(f);
        EXPECT_TRUE(f.holds());
    }
    EXPECT_EQ(f.r.copies_made(), 0U);
    EXPECT_EQ(f.r.copies_used(), 0U);
    f.loads[1].factor = 1e9;
    EXPECT_FALSE(f.holds()) << "an earlier step's factors were not kept";
    EXPECT_LT(f.r.get_mem_usage(), before + 4096U);
}

} // namespace
