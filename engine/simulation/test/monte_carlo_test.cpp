// Monte Carlo: the laws and their registry, declared variables turned into distributions, the
// statement walkers, run records with their binary and text forms, the state file and the
// derived-variables file.
#include "voltaic/simulation/actions/monte_carlo.h"
#include "voltaic/simulation/ast/monte_carlo_walker.h"
#include "voltaic/simulation/transmitter.h"
#include "voltaic_test/capture.h"

#include "granite/ast/exceptions.h"
#include "granite/ast/node.h"
#include "granite/ast/walker.h"
#include "granite/params/scope.h"
#include "granite/util/status.h"
#include "osprey/event/transmitter.h"

#include <boost/random/mersenne_twister.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

using voltaic::actions::monte_carlo;
using voltaic::actions::monte_carlo_distribution;
using voltaic::actions::monte_carlo_run;
using voltaic::actions::monte_carlo_var;
namespace impl = voltaic::actions::monte_carlo_impl;

// Fixes the seed of new distributions for one test.
struct fixed_seed {
    // The seed is shared state of the registry class, not of one registry object, so this guard is
    // declared before the registry whose laws it must seed. With seed 12345, identifier 0 draws
    // from an engine seeded with 12345 and identifier 1 from one seeded with 12346.
    explicit fixed_seed(std::uint32_t s) { impl::distributions::set_test_seed(s); }
    // Clearing the seed in the destructor also covers a test that leaves early through a failed
    // ASSERT. Otherwise the tests that run later in the same process would inherit the fixed seed.
    ~fixed_seed() { impl::distributions::set_test_seed(std::nullopt); }
};

// The texts sent on "vlt/stdout_string" while it lives.
struct text_capture {
    // The handler holds this object's address, so a capture must stay where it was built: a copy
    // would share the connection while the texts still went to the first object. A payload that is
    // not a std::string makes any_cast throw.
    text_capture() {
        connection = osprey::event::connect("vlt/stdout_string", [this](boost::any& a) {
            text += boost::any_cast<std::string>(a);
        });
    }
    // A plain signals2 connection does not disconnect when it is destroyed. Without this call the
    // next text sent would be appended to a string that no longer exists.
    ~text_capture() { connection.disconnect(); }
    std::string text;
    boost::signals2::connection connection;
};

// The aggregate's order is kind, mean, sigma, lower bound, upper bound. These three helpers fill
// the pair that their law does not use with 0 and 1, so two requests for one law differ only in
// the numbers that matter.
monte_carlo_distribution normal(double mean, double sigma) {
    return {monte_carlo_distribution::evNormal, mean, sigma, 0, 1};
}
monte_carlo_distribution uniform(double a, double b) {
    return {monte_carlo_distribution::evUniform, 0, 1, a, b};
}
monte_carlo_distribution loguniform(double a, double b) {
    return {monte_carlo_distribution::evLoguniform, 0, 1, a, b};
}

// Laws are looked up by their printed text, and that text carries six significant digits. A lower
// bound of 1.0000001 prints as 1, so the second uniform request gets the identifier of the first
// and draws from the bounds registered first.
TEST(monte_carlo_distributions, keys_are_shared_by_printed_text) {
    impl::distributions reg;
    EXPECT_EQ(reg.add_distribution(normal(0, 1)), 0U);
    EXPECT_EQ(reg.add_distribution(normal(0, 1)), 0U);
    auto const u = reg.add_distribution(uniform(1, 2));
    EXPECT_EQ(reg.add_distribution(uniform(1.0000001, 2)), u) << "both print uniform(1,2)";
    EXPECT_EQ(reg.add_distribution(loguniform(1, 2)), u + 1) << "another kind, another key";
    EXPECT_EQ(reg.size(), 3U);
    EXPECT_EQ(reg.by_key.count("normal(0,1)"), 1U);
    EXPECT_EQ(reg.by_key.count("uniform(1,2)"), 1U);
    EXPECT_EQ(
        monte_carlo_distribution({monte_carlo_distribution::evLognormal, 0.000001, 2, 7, 8}).key(),
        "lognormal(1e-06,2)")
        << "unused fields play no part";
    // Three distinct laws were added, with identifiers 0, 1 and 2, so 3 is the first identifier
    // outside the registry.
    EXPECT_THROW((void)reg.get(3), std::out_of_range);
}

// Recomputes the normal law from raw engine output. Two engine numbers make one pair: the first
// sets the angle, the second the radius. Swapping the two draws inside the law would keep the
// distribution right but change the values for a given seed, and this test would fail.
TEST(monte_carlo_distributions, normal_pairs_are_cosine_then_sine_of_one_angle) {
    fixed_seed seed(12345);
    impl::distributions reg;
    auto& d = reg.get(reg.add_distribution(normal(0.5, 0.01)));
    // The same engine drawn by hand: identifier 0 is seeded with the seed itself.
    boost::random::mt19937 engine(12345u);
    // Three rounds show that the held-back sine value is used up once and that the next call then
    // starts a fresh pair. A law that returned the held value twice would fall out of step with
    // the hand-driven engine in the second round.
    for (int pair = 0; pair < 3; ++pair) {
        // The engine gives 32-bit integers, so scaling by 2 to the power -32 yields a number from
        // 0 up to but not including 1.
        double const u1 = engine() * 0x1p-32;
        double const u2 = engine() * 0x1p-32;
        // Since u2 can be 0 but not 1, the argument 1 - u2 lies above 0 and at most at 1. The
        // logarithm therefore stays finite; taking the logarithm of u2 itself could give minus
        // infinity.
        double const rho = std::sqrt(-2.0 * std::log(1.0 - u2));
        double const a = d.next_value();
        double const b = d.next_value();
        EXPECT_NEAR(a, 0.5 + 0.01 * rho * std::cos(2 * M_PI * u1), 1e-15);
        EXPECT_NEAR(b, 0.5 + 0.01 * rho * std::sin(2 * M_PI * u1), 1e-15);
        double const za = (a - 0.5) / 0.01, zb = (b - 0.5) / 0.01;
        // Squared cosine and sine of one angle add up to 1, so the two standardised draws must
        // give back the squared radius. The tolerance is wider than above because dividing by 0.01
        // magnifies the rounding error a hundred times.
        EXPECT_NEAR(za * za + zb * zb, rho * rho, 1e-9);
    }
    auto& ln =
        reg.get(reg.add_distribution({monte_carlo_distribution::evLognormal, 0.5, 0.01, 0, 1}));
    // A normal law built directly with the second identifier's seed produces the exponents that
    // the lognormal law must use. This pins both the seed offset and the rule that mean and sigma
    // describe the logarithm of the value.
    impl::distribution_normal twin(12346u, 0.5, 0.01); // identifier 1: the seed plus 1
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(ln.next_value(), std::exp(twin.next_value()));
}

TEST(monte_carlo_distributions, distributions_made_together_draw_different_streams) {
    fixed_seed seed(777);
    impl::distributions reg;
    auto& a = reg.get(reg.add_distribution(uniform(0, 1)));
    auto& b = reg.get(reg.add_distribution(uniform(0, 2)));
    double const a1 = a.next_value();
    // Both laws scale a number between 0 and 1, the second by 2. From the same stream, b's first
    // value would therefore be exactly twice a's.
    EXPECT_NE(a1 * 2, b.next_value())
        << "identical streams would make the two perfectly correlated";
}

// The statistical checks below allow several standard errors. The fixed seed makes their outcome
// repeatable, so a failure points to a changed law or a changed order of draws and not to an
// unlucky run.
TEST(monte_carlo_distributions, laws_and_bounds) {
    fixed_seed seed(4242);
    impl::distributions reg;
    EXPECT_EQ(reg.get(reg.add_distribution(uniform(3, 3))).next_value(), 3.0)
        << "equal bounds give the bound";
    // The comparison is exact, so a result that went through a logarithm and back and lost its
    // last bit would fail here.
    EXPECT_EQ(reg.get(reg.add_distribution(loguniform(2, 2))).next_value(), 2.0);

    constexpr int n = 100000;
    auto& lu = reg.get(reg.add_distribution(loguniform(1, std::exp(1.0))));
    double log_sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double const v = lu.next_value();
        // ASSERT stops at the first value out of range; EXPECT could print up to 100000 failures
        // from this loop.
        ASSERT_GE(v, 1.0);
        ASSERT_LT(v, std::exp(1.0));
        log_sum += std::log(v);
    }
    // ln v is uniform on [0, 1): mean 1/2, standard error sqrt(1/12/n).
    EXPECT_NEAR(log_sum / n, 0.5, 5 * std::sqrt(1.0 / 12 / n));

    // The interval -1 to 3 has mean 1 and width 4. The standard error of the mean is 4 / sqrt(12 *
    // 100000), about 0.0037, so the five standard errors allowed below come to about 0.018.
    auto& u = reg.get(reg.add_distribution(uniform(-1, 3)));
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        double const v = u.next_value();
        ASSERT_GE(v, -1.0);
        ASSERT_LT(v, 3.0);
        sum += v;
    }
    EXPECT_NEAR(sum / n, 1.0, 5 * 4 / std::sqrt(12.0 * n));

    auto& g = reg.get(reg.add_distribution(normal(2, 3)));
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i) {
        double const v = g.next_value();
        s1 += v;
        s2 += v * v;
    }
    double const mean = s1 / n;
    EXPECT_NEAR(mean, 2.0, 5 * 3 / std::sqrt(n));
    // The spread comes from the mean of the squares less the square of the mean. Its standard
    // error is about 3 / sqrt(200000), or 0.0067, so 0.05 leaves a margin of roughly seven
    // standard errors.
    EXPECT_NEAR(std::sqrt(s2 / n - mean * mean), 3.0, 0.05);
}

TEST(monte_carlo_distributions, unusable_requests) {
    struct row {
        monte_carlo_distribution request;
        bool usable;
        char const* why;
    };
    // The edge is drawn at zero width: sigma 0 and equal bounds are still laws that return one
    // value, while a negative sigma or reversed bounds are refused. A NaN sigma must be refused
    // too, although the test sigma < 0 is false for it.
    row const rows[] = {
        {normal(0, 0), true, "sigma 0 draws the mean"},
        {normal(0, -1), false, "negative sigma"},
        {normal(0, std::nan("")), false, "NaN sigma"},
        {uniform(2, 1), false, "reversed bounds"},
        {uniform(1, 1), true, "equal bounds"},
        {loguniform(0, 1), false, "log-uniform from 0"},
        {loguniform(-2, -1), false, "log-uniform below 0"},
        {{9, 0, 1, 0, 1}, false, "unknown kind"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // An empty problem text means that the request can be used. The same verdict must come
        // back as an exception from add_distribution, which the refused rows check next.
        EXPECT_EQ(r.request.problem().empty(), r.usable);
        impl::distributions reg;
        if (!r.usable) {
            EXPECT_THROW((void)reg.add_distribution(r.request), std::invalid_argument);
        }
    }
}

// Puts a and b into the pair of fields that the law reads. The search for "normal" is
// case-sensitive: "lognormal" contains it, but "Normal" does not, so the 7 and 9 of that row land
// in min and max while mean and sigma keep their starting values 0 and 1.
monte_carlo_var declared(char const* name, char const* dist, double a, double b, double minadj = 0,
                         double maxadj = 0) {
    monte_carlo_var v(name);
    v.distribution = dist;
    if (std::string(dist).find("normal") != std::string::npos) {
        v.mean = a;
        v.sigma = b;
    } else {
        v.min = a;
        v.max = b;
    }
    v.minadj = minadj;
    v.maxadj = maxadj;
    return v;
}

TEST(monte_carlo_action, declared_variables_become_requests) {
    granite::scope globals;
    globals.set_param("r", 5.0, false);
    struct row {
        monte_carlo_var var;
        char const* key; // empty: refused with MC-10
        char const* why;
    };
    // Adjustments are fractions of the nominal value and replace the declared bounds. With r = 5
    // and -0.1 to 0.1, the bounds are 5 * 0.9 = 4.5 and 5 * 1.1 = 5.5. The name q has no
    // parameter, so its nominal value is 1 and the bounds are 0.9 and 1.1.
    row const rows[] = {
        {declared("r", "uniform", 0, 1, -0.1, 0.1), "uniform(4.5,5.5)",
         "adjustments around the global 5"},
        {declared("q", "uniform", 0, 1, -0.1, 0.1), "uniform(0.9,1.1)",
         "nominal 1 without a parameter"},
        {declared("r", "uniform", 2, 3), "uniform(2,3)", "no adjustment: the declared bounds"},
        {declared("r", "uniform", 0, 1, std::nan(""), 0), "",
         "a NaN adjustment counts as given (NaN bounds)"},
        {declared("r", "loguniform", 1, 10), "loguniform(1,10)", "log-uniform"},
        {declared("r", "normal", 0.5, 0.01), "normal(0.5,0.01)", "mean and sigma are absolute"},
        {declared("r", "lognormal", 0, 2), "lognormal(0,2)", "lognormal"},
        {declared("r", "Normal", 7, 9), "normal(0,1)", "another spelling: the standard normal law"},
        {declared("r", "uniform", 3, 2), "", "reversed bounds"},
        {declared("r", "normal", 0, -1), "", "negative sigma"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture capture;
        monte_carlo mc;
        // A start value that no row can produce shows whether a refused request left the caller's
        // identifier untouched.
        std::uint64_t id = 99;
        bool const ok = mc.distribution_for(r.var, &globals, id);
        EXPECT_EQ(ok, *r.key != '\0');
        if (ok) {
            // The key must be present before at() is called below, because at() would otherwise
            // end the test with an exception in place of a readable failure.
            ASSERT_EQ(mc.distributions.by_key.count(r.key), 1U);
            EXPECT_EQ(mc.distributions.by_key.at(r.key), id);
            EXPECT_TRUE(capture.lines().empty());
        } else {
            ASSERT_EQ(capture.seen.size(), 1U);
            EXPECT_EQ(capture.seen[0].id, "MC-10");
            EXPECT_EQ(capture.seen[0].args.at(0), r.var.name);
            EXPECT_EQ(id, 99U);
        }
    }
}

TEST(monte_carlo_action, standard_normal_is_identifier_0_also_after_clear) {
    monte_carlo mc;
    EXPECT_EQ(mc.default_distribution, 0U);
    std::uint64_t id = 5;
    // A null scope is accepted here: a variable with no law named needs no nominal value, so no
    // parameter has to be looked up.
    ASSERT_TRUE(mc.distribution_for(monte_carlo_var("x"), nullptr, id));
    EXPECT_EQ(id, 0U) << "an empty variable is standard normal";
    mc.num_runs = 4;
    mc.state_file = "s";
    // Indexing the map is enough to create run 1, which gives clear() a record to remove.
    mc.runs[1];
    mc.clear();
    EXPECT_TRUE(mc.runs.empty());
    EXPECT_EQ(mc.num_runs, 0U);
    EXPECT_TRUE(mc.state_file.empty());
    // After clear() the registry must hold the standard normal law again under identifier 0,
    // because default_distribution refers to it by that number.
    ASSERT_TRUE(mc.distribution_for(monte_carlo_var("y"), nullptr, id));
    EXPECT_EQ(id, 0U);
}

TEST(monte_carlo_action, add_var_draws_once_and_get_run_names_a_missing_run) {
    monte_carlo mc;
    auto& d = mc.distributions.get(0);
    monte_carlo_run run;
    // The call draws and stores a value only when the name is not yet in the map, and its result
    // tells whether it did. A variable asked for twice in one run therefore keeps a single value.
    EXPECT_TRUE(monte_carlo_run::add_var(run.user, "v", d));
    double const first = run.user.at("v");
    EXPECT_FALSE(monte_carlo_run::add_var(run.user, "v", d));
    EXPECT_EQ(run.user.at("v"), first);
    // The second draw of a pair is still waiting: nothing was drawn by the refused call.
    double const next = d.next_value();
    EXPECT_NE(next, first);

    // Indexing creates run 3, whereas get_run must not create what it does not find. Run 4 is
    // therefore reported by an exception whose text carries the number.
    mc.runs[3];
    EXPECT_NO_THROW((void)mc.get_run(3));
    try {
        (void)mc.get_run(4);
        FAIL() << "no run 4";
    } catch (voltaic::actions::invalid_run const& e) {
        EXPECT_STREQ(e.what(), "voltaic::actions::invalid_run: no Monte Carlo run 4");
    }
}

TEST(monte_carlo_run_record, text_form) {
    monte_carlo_run run;
    std::ostringstream os;
    os << run;
    EXPECT_EQ(os.str(), "monte_carlo_run(mismatch{},snd{},user{})");
    run.user["r1"] = 1.05;
    run.mismatch["x1.a_mm"] = 0.5;
    run.mismatch["x1.b_mm"] = -2;
    // A derived value is set on purpose: the expected text has no place for it, so the printed
    // record shows the drawn values only.
    run.derived["d"] = 3;
    os.str("");
    os << run;
    EXPECT_EQ(os.str(), "monte_carlo_run(mismatch{x1.a_mm=0.5,x1.b_mm=-2},snd{},user{r1=1.05})");
}

// --- walkers ----------------------------------------------------------------------------------

struct statement_walk {
    granite::status status;
    voltaic::output::transmitter transmitter;
    std::vector<std::string> messages;

    // Walks one hand-built statement with a single statement walker attached. The messages are
    // replaced at each call, while the status is kept in the object, so a test that needs a clean
    // status uses a new statement_walk.
    template <class Walker, class Target> void walk(granite::ast::node& statement, Target& target) {
        voltaic_test::message_capture capture;
        granite::ast::walker w;
        // The statement walker is built on the tree walker and is not called directly afterwards.
        // It must exist before the walk starts, and being declared later it is also destroyed
        // before the tree walker it refers to.
        Walker mw(w, status, transmitter, target);
        w.real_walk_hierarchy(&statement, "", "voltaic3", w.skip_root);
        messages = capture.lines();
    }
};

TEST(monte_carlo_walker, settings) {
    // Three spellings of the run count compete here. The value 3 is overwritten by 2.9, which is
    // cut to 2, and the upper-case key with 8 is reported as unknown without touching the count.
    granite::ast::node statement(granite::ast::evLoopMonteCarlo, "");
    statement.add_named_value("num_runs", granite::ast::evIntegerValue, "3");
    statement.add_named_value("num_runs", granite::ast::evDoubleValue, "2.9");
    statement.add_named_value("NUM_RUNS", granite::ast::evIntegerValue, "8");
    statement.add_named_value("state", granite::ast::evStringValue, "st.dat");
    statement.add_named_value("derived_vars", granite::ast::evStringValue, "d.txt");
    statement.add_named_value("runs", granite::ast::evStringValue, "1,4,10-12");
    monte_carlo mc;
    statement_walk sw;
    sw.walk<voltaic::ast::monte_carlo_walker>(statement, mc);
    EXPECT_EQ(mc.num_runs, 2U) << "the last num_runs, truncated";
    EXPECT_EQ(mc.state_file, "st.dat");
    EXPECT_EQ(mc.derived_vars_file, "d.txt");
    EXPECT_EQ(mc.run_list, "1,4,10-12");
    EXPECT_EQ(sw.messages, (std::vector<std::string>{"vlt/error MC-1 NUM_RUNS"}))
        << "keys are case-sensitive";
    EXPECT_EQ(sw.status.state, 2);
}

// The parser keeps the quotes of a quoted file name; they are not part of the file's name.
TEST(monte_carlo_walker, quoted_file_names) {
    struct row {
        char const* text;
        char const* name;
    };
    // One pair of matching quotes around the text is removed. A lone quote is both the first and
    // the last character, so the rule has to ask for at least two characters; mixed quotes stay,
    // and an empty quoted text becomes an empty name.
    row const rows[] = {{"\"st.dat\"", "st.dat"}, {"'my runs.bin'", "my runs.bin"},
                        {"plain", "plain"},       {"\"", "\""},
                        {"\"a'", "\"a'"},         {"\"\"", ""}};
    for (auto const& r : rows) {
        granite::ast::node statement(granite::ast::evLoopMonteCarlo, "");
        statement.add_named_value("state", granite::ast::evStringValue, r.text);
        statement.add_named_value("derived_vars", granite::ast::evStringValue, r.text);
        monte_carlo mc;
        statement_walk sw;
        sw.walk<voltaic::ast::monte_carlo_walker>(statement, mc);
        EXPECT_EQ(mc.state_file, r.name) << r.text;
        EXPECT_EQ(mc.derived_vars_file, r.name) << r.text;
    }
}

TEST(monte_carlo_walker, unusable_run_counts) {
    struct row {
        char const* text;
        char const* message;
    };
    for (auto const& [text, message] : {row{"-3", "vlt/error MC-10 num_runs|-3"},
                                        row{"1e12", "vlt/error MC-10 num_runs|1e+12"}}) {
        SCOPED_TRACE(text);
        granite::ast::node statement(granite::ast::evLoopMonteCarlo, "");
        statement.add_named_value("num_runs", granite::ast::evDoubleValue, text);
        monte_carlo mc;
        // The count is set beforehand so that a refused value can be told from one stored as 0 or
        // wrapped round by the conversion to an unsigned number.
        mc.num_runs = 7;
        statement_walk sw;
        sw.walk<voltaic::ast::monte_carlo_walker>(statement, mc);
        EXPECT_EQ(mc.num_runs, 7U) << "the count is unchanged";
        ASSERT_EQ(sw.messages.size(), 1U);
        EXPECT_EQ(sw.messages[0], message);
        EXPECT_EQ(sw.status.state, 2);
    }
    granite::ast::node missing(granite::ast::evLoopMonteCarlo, "");
    // This setting has a name but no value child. Such a malformed tree leaves the walk as an
    // exception, unlike a bad value, which is reported and sets the status.
    missing.add_child(granite::ast::evNamedValue, "state");
    monte_carlo mc;
    statement_walk sw;
    EXPECT_THROW(sw.walk<voltaic::ast::monte_carlo_walker>(missing, mc),
                 granite::ast::missing_children);
}

TEST(monte_carlo_var_walker, settings_and_unknown_keys) {
    granite::ast::node statement(granite::ast::evLoopMonteCarloVar, "r");
    statement.add_named_value("distribution", granite::ast::evStringValue, "uniform");
    // Scale suffixes apply to these values, so 1k becomes 1000 and 2k becomes 2000. The unknown
    // key "dist" is reported and must not overwrite the law already read from "distribution".
    statement.add_named_value("min", granite::ast::evDoubleValue, "1k");
    statement.add_named_value("max", granite::ast::evDoubleValue, "2k");
    statement.add_named_value("minadj", granite::ast::evDoubleValue, "-0.1");
    statement.add_named_value("dist", granite::ast::evStringValue, "gauss");
    monte_carlo_var v("r");
    statement_walk sw;
    sw.walk<voltaic::ast::monte_carlo_var_walker>(statement, v);
    EXPECT_EQ(v.distribution, "uniform");
    EXPECT_EQ(v.min, 1000.0);
    EXPECT_EQ(v.max, 2000.0);
    EXPECT_EQ(v.minadj, -0.1);
    EXPECT_EQ(v.mean, 0.0);
    EXPECT_EQ(v.sigma, 1.0);
    EXPECT_EQ(sw.messages, (std::vector<std::string>{"vlt/error MC-7 dist"}));
    EXPECT_EQ(sw.status.state, 2);
}

// --- state file ---------------------------------------------------------------------------------

struct temp_dir {
    // The process number keeps test programs that run at the same time apart, and the counter
    // separates the directories made within one process.
    temp_dir() {
        path = std::filesystem::temp_directory_path() /
               ("voltaic_mc_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~temp_dir() { std::filesystem::remove_all(path); }
    std::string file(char const* name) const { return (path / name).string(); }
    std::filesystem::path path;
    static inline int counter = 0;
};

// Reads the file in binary so that no line-end translation changes the bytes. A file that cannot
// be opened gives an empty string.
std::string bytes_of(std::string const& path) {
    std::ifstream is(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>()};
}

// The stream closes when the function returns, so the bytes have left the stream's buffer before
// the code under test opens the file.
void write_bytes(std::string const& path, std::string const& bytes) {
    std::ofstream os(path, std::ios::binary | std::ios::trunc);
    os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the low byte first whatever the machine's own order is: u64(2) is the byte 2 followed by
// seven zero bytes.
std::string u64(std::uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Copies the bit pattern instead of converting the number, so the expected file holds the double
// exactly as stored in memory, again low byte first.
std::string dbl(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return u64(bits);
}

// A named value is its name length, the name without a terminator, and the double. entry("m", 0.5)
// takes 8 + 1 + 8 = 17 bytes.
std::string entry(std::string const& name, double v) {
    return u64(name.size()) + name + dbl(v);
}

TEST(monte_carlo_state_file, exact_layout) {
    temp_dir dir;
    monte_carlo mc;
    mc.state_file = dir.file("state.bin");
    mc.total_runs = 2;
    mc.runs[1].mismatch["x1.vth_mm"] = 0.25;
    mc.runs[1].snd["a_snd"] = -1.5;
    mc.runs[1].user["r1"] = 1.05;
    mc.runs[1].derived["never"] = 9; // derived values stay out of the file
    mc.runs[2].snd[""] = 2.0;        // a name of length 0
    text_capture texts;
    EXPECT_TRUE(mc.write_state_file());
    EXPECT_EQ(texts.text,
              "Writing monte carlo state file: " + mc.state_file + "\n  Format is v2.\n");
    // The expected bytes are built without the writer's help, so an error made alike in writing
    // and reading cannot hide. A run has three counted sections in the order mismatch, snd, user.
    // Run numbers are not stored: the position in the file gives them, starting at 1.
    std::string const expected = u64(~0ULL) + u64(2) + u64(2) + // marker, version, runs
                                 u64(1) + entry("x1.vth_mm", 0.25) + u64(1) + entry("a_snd", -1.5) +
                                 u64(1) + entry("r1", 1.05) +                  // run 1
                                 u64(0) + u64(1) + u64(0) + dbl(2.0) + u64(0); // run 2
    EXPECT_EQ(bytes_of(mc.state_file), expected);

    monte_carlo back;
    back.state_file = mc.state_file;
    // Reading merges into records that already exist. A name found in the file takes the file's
    // value, and a name the file lacks stays as it was.
    back.runs[1].user["r1"] = 7; // replaced by the file's value
    back.runs[1].user["kept"] = 3;
    ASSERT_TRUE(back.read_state_file());
    EXPECT_EQ(back.total_runs, 2U);
    EXPECT_EQ(back.runs[1].user.at("r1"), 1.05);
    EXPECT_EQ(back.runs[1].user.at("kept"), 3.0);
    EXPECT_EQ(back.runs[1].mismatch.at("x1.vth_mm"), 0.25);
    EXPECT_EQ(back.runs[2].snd.at(""), 2.0);
    EXPECT_TRUE(back.runs[1].derived.empty());
}

TEST(monte_carlo_state_file, version_1_is_read_and_written_back_as_version_2) {
    temp_dir dir;
    std::string const path = dir.file("v1.bin");
    // Version 1 has no marker or version word: it starts with the run count, here 1. Then come one
    // mismatch entry and an empty snd section, and the run ends there, because this version has no
    // user section.
    write_bytes(path, u64(1) + u64(1) + entry("m", 0.5) + u64(0));
    monte_carlo mc;
    mc.state_file = path;
    text_capture texts;
    ASSERT_TRUE(mc.read_state_file());
    EXPECT_EQ(texts.text, "Reading monte carlo state file: " + path + "\n  Format is v1.\n");
    EXPECT_EQ(mc.total_runs, 1U);
    EXPECT_EQ(mc.runs[1].mismatch.at("m"), 0.5);
    ASSERT_TRUE(mc.write_state_file());
    EXPECT_EQ(bytes_of(path),
              u64(~0ULL) + u64(2) + u64(1) + u64(1) + entry("m", 0.5) + u64(0) + u64(0))
        << "version 2 with an empty user section";
}

TEST(monte_carlo_state_file, a_newer_version_is_refused_after_the_reading_text) {
    temp_dir dir;
    write_bytes(dir.file("p"), u64(~0ULL) + u64(3) + u64(0));
    auto const previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path); // the path as the netlist gives it: "p"
    monte_carlo mc;
    mc.state_file = "p";
    text_capture texts;
    voltaic_test::message_capture capture;
    bool const read = mc.read_state_file();
    // The working directory is restored before the checks and before the temporary directory is
    // removed. An ASSERT placed between the two changes could leave the later tests in a deleted
    // directory.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(read);
    EXPECT_EQ(texts.text, "Reading monte carlo state file: p\n  Format is v3.\n");
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"vlt/error MC-8 2|3"}));
}

TEST(monte_carlo_state_file, no_name_empty_or_missing_file) {
    monte_carlo mc;
    // With no name given there is nothing to read, and that counts as success. A file that is
    // absent or empty counts as success too, so a first run can start from a state file that does
    // not exist yet.
    EXPECT_TRUE(mc.read_state_file()) << "no state file";
    EXPECT_TRUE(mc.write_state_file());
    temp_dir dir;
    mc.state_file = dir.file("absent.bin");
    EXPECT_TRUE(mc.read_state_file()) << "not written yet";
    write_bytes(mc.state_file, "");
    EXPECT_TRUE(mc.read_state_file()) << "empty";
    EXPECT_TRUE(mc.runs.empty());
    // The parent directory does not exist, so opening the file for writing fails. Unlike a missing
    // file on reading, this must come back as false.
    mc.state_file = dir.file("no_such_dir/s.bin");
    mc.total_runs = 0;
    EXPECT_FALSE(mc.write_state_file()) << "an unwritable path is reported";
}

TEST(monte_carlo_state_file, damaged_files_read_as_false) {
    temp_dir dir;
    std::string const path = dir.file("s.bin");
    std::string const good = u64(~0ULL) + u64(2) + u64(2) + u64(1) + entry("abc", 1.0) + u64(0) +
                             u64(1) + entry("r", 2.0) + u64(0) + u64(0) + u64(0);
    {
        // The uncut file has to read well first. Otherwise the loop below could pass merely
        // because the bytes were wrong from the start.
        write_bytes(path, good);
        monte_carlo mc;
        mc.state_file = path;
        ASSERT_TRUE(mc.read_state_file());
    }
    // Tries the cuts from 1 to 107 of the 108 bytes, so the data ends inside each kind of field
    // and between fields. Cut 0 is left out because an empty file is accepted.
    for (std::size_t cut = 1; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        write_bytes(path, good.substr(0, cut));
        monte_carlo mc;
        mc.state_file = path;
        text_capture quiet;
        EXPECT_FALSE(mc.read_state_file());
    }
    struct row {
        std::string bytes;
        char const* why;
    };
    // The counts promise far more data than the file holds. The reader has to notice the end of
    // the data instead of reserving memory for the promised amount or looping through 2^40 items.
    row const rows[] = {
        {u64(~0ULL) + u64(2) + u64(1ULL << 40), "a run count of 2^40"},
        {u64(1ULL << 40) + u64(0) + u64(0), "a version-1 run count of 2^40"},
        {u64(~0ULL) + u64(2) + u64(1) + u64(1ULL << 40) + u64(0) + u64(0),
         "an entry count of 2^40"},
        {u64(~0ULL) + u64(2) + u64(1) + u64(1) + u64(1ULL << 40) + "x" + dbl(1) + u64(0) + u64(0),
         "a name length of 2^40"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        write_bytes(path, r.bytes);
        monte_carlo mc;
        mc.state_file = path;
        text_capture quiet;
        EXPECT_FALSE(mc.read_state_file());
        // The version 1 row has bytes for one whole run with two empty sections, so run 1 may
        // exist. A second record would mean that runs are created before their data has been read.
        EXPECT_LT(mc.runs.size(), 2U);
    }
}

TEST(monte_carlo_state_file, ten_runs_stay_ten) {
    temp_dir dir;
    monte_carlo mc;
    mc.state_file = dir.file("s.bin");
    mc.total_runs = 10;
    for (std::uint64_t r = 1; r <= 10; ++r)
        mc.runs[r].user["v"] = static_cast<double>(r);
    text_capture quiet;
    ASSERT_TRUE(mc.write_state_file());
    monte_carlo five;
    // Asking for five runs must not shorten a state file of ten. The reader takes the total from
    // the file and keeps the ten records, so writing back gives identical bytes and runs 6 to 10
    // are not lost.
    five.num_runs = 5;
    five.state_file = mc.state_file;
    ASSERT_TRUE(five.read_state_file());
    EXPECT_EQ(five.total_runs, 10U);
    EXPECT_EQ(five.runs.size(), 10U);
    ASSERT_TRUE(five.write_state_file());
    EXPECT_EQ(bytes_of(five.state_file), bytes_of(mc.state_file));
}

// --- derived variables --------------------------------------------------------------------------

TEST(monte_carlo_derived_vars, cases) {
    struct row {
        std::string text;
        std::uint64_t num_runs;
        bool ok;
        std::vector<std::string> messages; // "@" stands for the file name
        std::map<std::uint64_t, std::map<std::string, double>> derived;
        char const* why;
    };
    std::vector<row> const rows = {
        {"run gain offset\n1 12.5 0.002\n2 12.7 -0.001\n",
         2,
         true,
         {},
         {{1, {{"gain", 12.5}, {"offset", 0.002}}}, {2, {{"gain", 12.7}, {"offset", -0.001}}}},
         "the example"},
        {"run gain\n", 0, true, {}, {}, "header only, no runs"},
        {"run gain\n", 3, false, {"vlt/error MC-4 0|3|@"}, {}, "header only, three runs"},
        {"run g\n1 1\n2 2\n3 3\n",
         2,
         true,
         {},
         {{1, {{"g", 1}}}, {2, {{"g", 2}}}},
         "extra lines ignored"},
        {"run g\n1 1\n\n2 2\n",
         2,
         false,
         {"vlt/error MC-4 1|2|@"},
         {{1, {{"g", 1}}}},
         "an empty line ends it"},
        {"run  \t g\r\n1\t\t5 \r\n",
         1,
         true,
         {},
         {{1, {{"g", 5}}}},
         "tabs, runs of blanks, a CR before the LF"},
        {"run a b\n2 1.0 2.0\n",
         1,
         false,
         {"vlt/error MC-3 @"},
         {},
         "run 2 where run 1 is expected"},
        {"run a b c\n1 1 2\n", 1, false, {"vlt/error MC-2 @"}, {}, "three names, two fields"},
        {"run a a\n1 1 2\n", 1, true, {}, {{1, {{"a", 2}}}}, "a later duplicate column wins"},
        {"run a\n1 x\n", 1, false, {"vlt/error MC-11 @|2"}, {}, "a value that is not a number"},
        {"run a\none 1\n",
         1,
         false,
         {"vlt/error MC-11 @|2"},
         {},
         "a run number that is not a number"},
        {"run a\n1 1k\n", 1, false, {"vlt/error MC-11 @|2"}, {}, "no scale suffixes"},
    };
    temp_dir dir;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const path = dir.file("derived.txt");
        write_bytes(path, r.text);
        monte_carlo mc;
        mc.derived_vars_file = path;
        mc.num_runs = r.num_runs;
        voltaic_test::message_capture capture;
        EXPECT_EQ(mc.read_derived_vars_file(), r.ok);
        std::vector<std::string> expected;
        // Works on a copy of the message, because replace() changes the string and the table is
        // const. A message must contain "@", or replace() would throw.
        for (auto m : r.messages)
            expected.push_back(m.replace(m.find('@'), 1, path));
        EXPECT_EQ(capture.lines(), expected);
        // Lists each run that exists, even one with no derived values. A refused line that had
        // already created its run would therefore show up as a difference.
        std::map<std::uint64_t, std::map<std::string, double>> got;
        for (auto const& [n, run] : mc.runs)
            got[n] = run.derived;
        EXPECT_EQ(got, r.derived);
    }
    monte_carlo mc;
    EXPECT_TRUE(mc.read_derived_vars_file()) << "no file named";
    // A derived-variables file that is named but absent is an error with a message. This differs
    // from the state file, whose absence is normal.
    mc.derived_vars_file = dir.file("absent.txt");
    voltaic_test::message_capture capture;
    EXPECT_FALSE(mc.read_derived_vars_file());
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"vlt/error MC-5 " + mc.derived_vars_file}));
}

} // namespace
