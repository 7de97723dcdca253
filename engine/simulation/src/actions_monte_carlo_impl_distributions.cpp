/*
 * Supplies the random numbers of the Monte Carlo runs. A request is checked, turned into a text
 * key and answered with an id; an equal request later gets the same id and so the same generator.
 * Each generator has its own engine and advances with every draw, so the values depend on the
 * order in which callers draw. The collection owns the generators until it is destroyed.
 */
#include "voltaic/simulation/actions/monte_carlo_impl/distributions.h"

#include <boost/random/uniform_real_distribution.hpp>

#include <cmath>
#include <ctime>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace voltaic::actions {

namespace {

constexpr double two_pi = 6.283185307179586;

std::string pair_text(char const* kind, double a, double b) {
    std::ostringstream os;
    os << kind << '(' << a << ',' << b << ')';
    return os.str();
}

} // namespace

// The kind is part of the key because a normal and a lognormal request can hold the same two
// numbers.
std::string monte_carlo_distribution::key() const {
    switch (kind) {
    case evNormal:
        return pair_text("normal", mean, sigma);
    case evLognormal:
        return pair_text("lognormal", mean, sigma);
    case evUniform:
        return pair_text("uniform", min, max);
    case evLoguniform:
        return pair_text("loguniform", min, max);
    default:
        return pair_text("kind", kind, 0);
    }
}

// An empty text means that the request is usable.
std::string monte_carlo_distribution::problem() const {
    std::ostringstream os;
    switch (kind) {
    case evNormal:
    case evLognormal:
        // Also refuses a NaN sigma or mean, which would make every draw NaN.
        if (!(sigma >= 0.0) || !std::isfinite(sigma) || !std::isfinite(mean))
            os << "sigma=" << sigma << ",mean=" << mean;
        break;
    case evUniform:
    case evLoguniform:
        // Written as a negation so that a NaN bound is refused too. Equal bounds pass; the
        // generators then return that one value.
        if (!(min <= max) || !std::isfinite(min) || !std::isfinite(max))
            os << "min=" << min << ",max=" << max;
        else if (kind == evLoguniform && !(min > 0.0))
            os << "min=" << min; // the logarithm of a bound that is not positive
        break;
    default:
        os << "kind=" << kind;
    }
    return os.str();
}

namespace monte_carlo_impl {

std::optional<std::uint32_t> distributions::csTestSeed;

distribution::distribution(std::uint32_t seed) {
    // The engine starts from its default seed 5489, then takes the given one.
    engine_.seed(seed);
}

distribution::~distribution() = default;

double distribution::next_unit() {
    // A 32-bit draw scaled by 2^-32 lies in [0, 1): 2147483648 gives 0.5, and 1 is never reached.
    return static_cast<double>(engine_()) * 0x1p-32;
}

distribution_normal::distribution_normal(std::uint32_t seed, double mean, double sigma)
    : distribution(seed), mean_(mean), sigma_(sigma) {}

// The Box-Muller method: two uniform draws give two independent normal values. The cosine one is
// returned at once; the sine one is computed on the next call from the kept rho_ and r1_, without
// touching the engine.
double distribution_normal::next_standard() {
    if (second_ready_) {
        second_ready_ = false;
        return rho_ * std::sin(two_pi * r1_);
    }
    r1_ = next_unit();
    r2_ = next_unit();
    // Since r2_ is below 1, the logarithm's argument is never 0 and rho_ stays finite.
    rho_ = std::sqrt(-2.0 * std::log(1.0 - r2_));
    second_ready_ = true;
    return rho_ * std::cos(two_pi * r1_);
}

double distribution_normal::next_value() {
    return next_standard() * sigma_ + mean_;
}

double distribution_lognormal::next_value() {
    // Mean and sigma describe the logarithm of the value: with mean 0, a standard draw of 0 gives
    // 1.
    return std::exp(next_standard() * sigma_ + mean_);
}

distribution_uniform::distribution_uniform(std::uint32_t seed, double min, double max)
    : distribution(seed), min_(min), max_(max) {}

double distribution_uniform::next_value() {
    // The redraw below would never end: every draw gives the bound.
    if (min_ == max_)
        return min_;
    return boost::random::uniform_real_distribution<double>(min_, max_)(engine_);
}

double distribution_loguniform::next_value() {
    // With equal bounds every v would equal max_, and the loop below would not end.
    if (min_ == max_)
        return min_;
    double const ratio = max_ / min_;
    for (;;) {
        // Uniform in the logarithm: from 1 to 100, a unit draw of 0.5 gives 10.
        double const v = min_ * std::pow(ratio, next_unit());
        if (v < max_)
            return v; // rounding can reach max near v = 1
    }
}

distributions::~distributions() {
    for (auto* d : items)
        delete d;
}

void distributions::set_test_seed(std::optional<std::uint32_t> seed) {
    csTestSeed = seed;
}

std::uint64_t distributions::add_distribution(monte_carlo_distribution const& request) {
    if (auto const why = request.problem(); !why.empty())
        throw std::invalid_argument(
            "voltaic::actions::monte_carlo_impl::distributions: unusable request " + why);
    std::string const key = request.key();
    if (auto it = by_key.find(key); it != by_key.end())
        return it->second;

    std::uint64_t const id = items.size();
    auto const base = csTestSeed ? *csTestSeed : static_cast<std::uint32_t>(std::time(nullptr));
    // Adding the id gives each generator its own seed: a base of 100 gives 100, 101, 102. Without
    // a test seed the base is the clock, so the draws differ between jobs.
    auto const seed = static_cast<std::uint32_t>(base + id);
    std::unique_ptr<distribution> made;
    switch (request.kind) {
    case monte_carlo_distribution::evNormal:
        made = std::make_unique<distribution_normal>(seed, request.mean, request.sigma);
        break;
    case monte_carlo_distribution::evLognormal:
        made = std::make_unique<distribution_lognormal>(seed, request.mean, request.sigma);
        break;
    case monte_carlo_distribution::evUniform:
        made = std::make_unique<distribution_uniform>(seed, request.min, request.max);
        break;
    // Only loguniform can arrive here, as problem() has refused unknown kinds.
    default:
        made = std::make_unique<distribution_loguniform>(seed, request.min, request.max);
        break;
    }
    // Released only after the push, so that the generator is still freed if the push throws.
    items.push_back(made.get());
    made.release();
    by_key.emplace(key, id);
    return id;
}

distribution& distributions::get(std::uint64_t id) const {
    return *items.at(id);
}

} // namespace monte_carlo_impl
} // namespace voltaic::actions
