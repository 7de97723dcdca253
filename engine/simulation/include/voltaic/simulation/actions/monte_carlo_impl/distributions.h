// The random laws of Monte Carlo analysis and their registry. A request (kind and two numbers)
// is keyed by its printed text, so requests that print alike share one distribution object and
// draw from one stream:
//
//   monte_carlo_impl::distributions reg;
//   auto id = reg.add_distribution({monte_carlo_distribution::evNormal, 0, 1, 0, 1}); //
//   "normal(0,1)" double v = reg.get(id).next_value();
//
// Each object owns an MT19937 engine seeded with the calendar time in seconds plus its
// identifier, so objects made in one second draw different streams. Runs are reproduced
// through the state file, which stores every drawn value, never through seeds. Requests are
// checked by check_request before they reach the registry: the laws assume sigma >= 0,
// min <= max and, for the log-uniform law, a positive lower bound.
#pragma once

#include "osprey/chunk_list.h"
#include "voltaic/base/export.h"

#include <boost/random/mersenne_twister.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace voltaic::actions {

// A request for a distribution (plain data).
struct VOLTAIC_SOLVER_API monte_carlo_distribution {
    enum et_kind : std::int32_t { evNormal = 0, evLognormal = 1, evUniform = 2, evLoguniform = 3 };

    std::int32_t kind = evNormal;
    double mean = 0.0;  // normal kinds: of the underlying normal law
    double sigma = 1.0; // normal kinds: standard deviation of the underlying normal law
    double min = 0.0;   // uniform kinds: lower bound
    double max = 1.0;   // uniform kinds: upper bound

    // "normal(mean,sigma)", "lognormal(...)", "uniform(min,max)", "loguniform(...)": numbers in
    // the default six-digit form, fields the kind does not use left out.
    [[nodiscard]] std::string key() const;
    // Empty when the laws can draw from the request; otherwise the offending setting as text
    // ("sigma=-1", "min=2,max=1", "min=0" for a log-uniform law, "kind=7").
    [[nodiscard]] std::string problem() const;
};

namespace monte_carlo_impl {

class VOLTAIC_SOLVER_API distribution {
public:
    explicit distribution(std::uint32_t seed);
    distribution(distribution const&) = delete;
    distribution& operator=(distribution const&) = delete;
    virtual double next_value() = 0;
    virtual ~distribution();

protected:
    // The engine's next output over 2^32: uniform on [0, 1).
    double next_unit();

    boost::random::mt19937 engine_;
};

// Box-Muller in pairs: from u1 and u2 the radius r = sqrt(-2 ln(1 - u2)); the first call
// gives mean + sigma r cos(2 pi u1), the next mean + sigma r sin(2 pi u1) without drawing.
class VOLTAIC_SOLVER_API distribution_normal : public distribution {
public:
    distribution_normal(std::uint32_t seed, double mean, double sigma);
    double next_value() override;

protected:
    // The standard normal value of the pair sequence.
    double next_standard();

    double mean_;
    double sigma_;
    double r1_ = 0.0;
    double r2_ = 0.0;
    double rho_ = 0.0;
    bool second_ready_ = false;
};

// e raised to the normal value of the same mean and sigma (same pairing).
class VOLTAIC_SOLVER_API distribution_lognormal : public distribution_normal {
public:
    using distribution_normal::distribution_normal;
    double next_value() override;
};

// min + (max - min) u, drawn again while not below max; equal bounds give the bound.
class VOLTAIC_SOLVER_API distribution_uniform : public distribution {
public:
    distribution_uniform(std::uint32_t seed, double min, double max);
    double next_value() override;

protected:
    double min_;
    double max_;
};

// min (max/min)^v with v uniform on [0, 1): values in [min, max), equal bounds give the bound.
class VOLTAIC_SOLVER_API distribution_loguniform : public distribution_uniform {
public:
    using distribution_uniform::distribution_uniform;
    double next_value() override;
};

class VOLTAIC_SOLVER_API distributions {
public:
    distributions() = default;
    distributions(distributions const&) = delete;
    distributions& operator=(distributions const&) = delete;
    ~distributions();

    // The identifier of the request's distribution: an existing one of the same key (its
    // engine keeps its position), or a new one appended and seeded. The request must pass
    // monte_carlo_distribution::problem(); otherwise std::invalid_argument.
    std::uint64_t add_distribution(monte_carlo_distribution const& request);
    // The distribution of an identifier; std::out_of_range for one not handed out.
    [[nodiscard]] distribution& get(std::uint64_t id) const;
    [[nodiscard]] std::uint64_t size() const { return items.size(); }

    // Tests only: seeds new objects with this value (plus the identifier) in place of the
    // calendar time; nullopt restores the clock.
    static void set_test_seed(std::optional<std::uint32_t> seed);

    osprey::chunk_list<distribution*> items{64};
    std::map<std::string, std::uint64_t> by_key;

private:
    static std::optional<std::uint32_t> csTestSeed;
};

} // namespace monte_carlo_impl
} // namespace voltaic::actions
