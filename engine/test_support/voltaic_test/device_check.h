// The check every device kind's evaluation must pass: what it stamps is the derivative of what
// it loads. One device of the kind is built as the engine builds it by the check harness's
// one-device driver (voltaic::one_device: its model card filled from a parameter list and run
// through the kind's preprocessor, then preprocessing, internal nodes and stamps in a solver
// circuit of its own), its node voltages are set, and at every bias point of a table each
// conductance (capacitance) entry the device stamps is compared with the central finite
// difference of the currents (charges) its right-hand-side pairs carry, with the products of
// its linear entries with the node voltages added to both (a linear entry whose value follows
// the evaluation, as a step conductance, is checked with the rest):
//
//   kind_under_test::init_device();                    // the kind is registered first
//   voltaic_test::device_check check("bjt", {"c", "b", "e", "s"}, {{"area", 2.0}},
//                                    {{"is", 1e-15}, {"rb", 10.0}},
//                                    granite::circuit::model::evNType);
//   ASSERT_TRUE(check.built());
//   auto const found = check.derivatives({{"forward", {5.0, 0.7, 0.0, 0.0}}}, check.evAll);
//   EXPECT_TRUE(found.ok()) << found.text();         // names the worst entry and its point
//   auto const out = check.outputs({"forward", {5.0, 0.7, 0.0, 0.0}}, {{"gm", 2.194e-2, 1e-6}});
//
// A bias point gives a voltage per node position of the device (its pins, then its internal
// nodes; missing positions are 0 V). A position that shares its node with an earlier one (an
// internal node the device did not create) takes the earlier position's voltage.
//
// An entry passes when |stamped - difference| <= relative * max(|stamped|, |difference|) +
// absolute + the round-off the difference carries (a few ulps of the currents over the step).
// Named outputs are compared as the harness compares golden values (voltaic::test), with the
// expected value's relative tolerance. Evaluations run without junction limiting, at the
// options' device gmin.
#pragma once

#include "voltaic_test/option_guard.h"

#include "voltaic/base/device_input.h"
#include "voltaic/circuit/results.h"
#include "voltaic/circuit/stamp.h"
#include "voltaic/devices/device.h"
#include "voltaic/solver/circuit.h"
#include "voltaic/testing/one_device.h"
#include "voltaic/testing/test.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/model.h>
#include <granite/language/id.h>

#include <boost/any.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace voltaic_test {

class device_check {
public:
    using params = std::vector<std::pair<std::string, double>>;
    using real_reader = double (*)(voltaic::devices::device const&,
                                   voltaic::solver::results const&);
    using int_reader = std::int32_t (*)(voltaic::devices::device const&,
                                        voltaic::solver::results const&);

    // Which evaluation a check runs: evaluate_dc (conductances only) or evaluate_all
    // (conductances and capacitances).
    enum et_pass { evDc, evAll };

    struct bias {
        std::string label;
        std::vector<double> volts; // V, by node position
    };
    struct tolerance {
        double relative = 1e-6;
        double conductance = 1e-11; // S, absolute
        double capacitance = 1e-21; // F, absolute
        double step = 1e-6;         // V, the half width of the difference
    };
    struct expected {
        std::string name; // a real output variable of the kind's manifest
        double value = 0.0;
        double relative = 1e-9; // with an absolute floor of relative * 1e-12
    };
    // One compared entry that failed, or the worst one.
    struct entry {
        std::string name;  // "dI(row)/dV(column)" or "dQ(row)/dV(column)", or an output's name
        std::string point; // the bias point's label
        double stamped = 0.0;
        double difference = 0.0;
        double excess = 0.0; // |stamped - difference| over what the tolerance allows
    };
    struct report {
        std::vector<entry> failures; // every entry beyond its tolerance, in check order
        entry worst;                 // the entry nearest to (or furthest beyond) its tolerance
        std::uint64_t compared = 0;
        [[nodiscard]] bool ok() const { return failures.empty() && compared > 0; }
        [[nodiscard]] std::string text() const {
            std::ostringstream os;
            os.precision(10);
            os << compared << " entries compared, " << failures.size()
               << " beyond tolerance; worst " << describe(worst);
            for (entry const& e : failures) {
                os << "\n  " << describe(e);
            }
            return os.str();
        }
        static std::string describe(entry const& e) {
            std::ostringstream os;
            os.precision(10);
            os << e.name << " at '" << e.point << "': stamped " << e.stamped << ", expected "
               << e.difference << " (" << e.excess << " of the tolerance)";
            return os.str();
        }
    };

    // Builds the device; `nets` names the net of each pin in pin order (its pin names are
    // used when empty). The card is made only when `card` is not empty or `with_model` is set.
    device_check(std::string kind, std::vector<std::string> nets, params const& instance,
                 params const& card, std::int32_t polarity = granite::circuit::model::evNType,
                 bool with_model = true,
                 granite::language::et_id dialect = granite::language::evIdVoltaic3,
                 double kelvin = 300.15,
                 std::vector<std::pair<std::string, std::string>> const& texts = {})
        : driver_(std::move(kind), std::move(nets), instance, card, polarity, with_model, dialect,
                  kelvin, texts) {}

    // Whether the card was accepted and the device preprocessed and stamped; the step that
    // failed otherwise.
    [[nodiscard]] bool built() const { return driver_.built(); }
    [[nodiscard]] std::string const& failed_step() const { return driver_.failed_step(); }
    [[nodiscard]] bool card_accepted() const { return driver_.card_accepted(); }
    [[nodiscard]] voltaic::devices::device& device() { return driver_.device(); }
    [[nodiscard]] granite::circuit::model* card() { return driver_.card(); }
    [[nodiscard]] voltaic::solver::circuit& solver_circuit() { return driver_.solver_circuit(); }
    // The device input of the checks: the options' gmin, no limiting.
    [[nodiscard]] voltaic::devices::device_input& input() { return driver_.input(); }

    // The solution vector of a bias point (ground and every unused index at 0 V).
    [[nodiscard]] std::vector<double> solution(bias const& point) const {
        return driver_.solution(point.volts);
    }

    // Runs the pass at the bias point; the device keeps its slots of that point.
    void evaluate(bias const& point, et_pass pass) {
        std::vector<double> x = solution(point);
        run(x, pass);
    }

    // Compares the stamped derivatives with the differences at every point; the device is
    // left evaluated at the last point.
    [[nodiscard]] report derivatives(std::vector<bias> const& points, et_pass pass) {
        return derivatives(points, pass, tolerance());
    }
    [[nodiscard]] report derivatives(std::vector<bias> const& points, et_pass pass,
                                     tolerance const& tol) {
        report r;
        for (bias const& point : points) {
            check_point(point, pass, tol, r);
        }
        return r;
    }

    // Compares the named real (or integer) outputs with their values after the pass at the
    // point; an unknown name is a failure.
    [[nodiscard]] report outputs(bias const& point, std::vector<expected> const& wanted,
                                 et_pass pass = evAll) {
        report r;
        std::vector<double> x = solution(point);
        run(x, pass);
        voltaic::solver::results results(1, 1);
        results.size = driver_.size();
        results.allocate_solution_mem();
        std::copy(x.begin(), x.end(), results.solutions[0]);
        granite::circuit::device_info::manifest const& described =
            driver_.device().get_device_info_manifest();
        auto const& table =
            described.real_outputs.parameters.empty() && described.related != nullptr
                ? described.related->real_outputs
                : described.real_outputs;
        for (expected const& e : wanted) {
            entry got{e.name, point.label, std::numeric_limits<double>::quiet_NaN(), e.value, 0.0};
            auto const found = table.parameters.find(e.name);
            if (found != table.parameters.end()) {
                boost::any const& reader = found->second.reader;
                if (auto const* f = boost::any_cast<real_reader>(&reader)) {
                    got.stamped = (*f)(driver_.device(), results);
                } else if (auto const* g = boost::any_cast<int_reader>(&reader)) {
                    got.stamped = (*g)(driver_.device(), results);
                }
            }
            // The harness's three bands decide; the excess over the expected value's own
            // allowance ranks the entries.
            double const allowed = e.relative * std::max(std::fabs(e.value), 1e-12);
            double const off = std::fabs(got.stamped - e.value);
            got.excess =
                std::isfinite(off) ? off / allowed : std::numeric_limits<double>::infinity();
            voltaic::test compared(e.name);
            compared.rel_tol = e.relative;
            compared.abs_tol = allowed;
            if (compared.is_value_match(e.value, got.stamped)) {
                got.excess = std::min(got.excess, 1.0);
            } else if (!(got.excess > 1.0)) {
                got.excess = std::nextafter(1.0, 2.0);
            }
            note(r, got);
        }
        return r;
    }

private:
    void run(std::vector<double>& x, et_pass pass) {
        driver_.evaluate(x.data(),
                         pass == evAll ? voltaic::one_device::evAll : voltaic::one_device::evDc);
    }

    // The device's distinct non-ground node indices with a name for each.
    [[nodiscard]] std::vector<std::pair<std::uint64_t, std::string>> nodes() const {
        std::vector<std::pair<std::uint64_t, std::string>> out;
        for (std::size_t k = 0; k < driver_.device().node_indices.size(); ++k) {
            std::uint64_t const index = driver_.device().node_indices[k];
            bool const seen = std::any_of(out.begin(), out.end(),
                                          [index](auto const& e) { return e.first == index; });
            if (index != 0 && !seen) {
                out.emplace_back(index, std::string(driver_.device().node_name(k)));
            }
        }
        return out;
    }

    // The device's linear stamps of the static (dynamic) kind: their products with the
    // solution are currents (charges) the pairs do not carry.
    [[nodiscard]] std::vector<voltaic::solver::stamp const*> linear_entries(bool dynamic) const {
        std::vector<voltaic::solver::stamp const*> out;
        auto const kind =
            dynamic ? voltaic::stamp_id::linear_dynamic : voltaic::stamp_id::linear_static;
        for (voltaic::solver::stamp const* s : driver_.device().linear_stamps) {
            if (s != nullptr && static_cast<voltaic::stamp_id::et_kind>(s->kind) == kind) {
                out.push_back(s);
            }
        }
        return out;
    }

    // Currents (charges) leaving each node through the device's pairs and its linear stamps
    // at the solution x.
    [[nodiscard]] std::vector<double> loads(bool charges, std::vector<double> const& x) const {
        std::vector<double> out(driver_.size(), 0.0);
        auto const& pairs = charges ? driver_.device().lists().charge_rhs_pairs
                                    : driver_.device().lists().rhs_pairs;
        for (voltaic::solver::rhs_pair const* p : pairs) {
            out[p->row1] += *p->value;
            out[p->row2] -= *p->value;
        }
        for (voltaic::solver::stamp const* s : linear_entries(charges)) {
            s->rhs_sum(x.data(), out.data());
        }
        return out;
    }

    // The sums of the absolute terms at each node: the scale of the round-off.
    [[nodiscard]] std::vector<double> magnitudes(bool charges, std::vector<double> const& x) const {
        std::vector<double> out(driver_.size(), 0.0);
        auto const& pairs = charges ? driver_.device().lists().charge_rhs_pairs
                                    : driver_.device().lists().rhs_pairs;
        for (voltaic::solver::rhs_pair const* p : pairs) {
            out[p->row1] += std::fabs(*p->value);
            out[p->row2] += std::fabs(*p->value);
        }
        std::vector<double> term(driver_.size(), 0.0);
        for (voltaic::solver::stamp const* s : linear_entries(charges)) {
            std::fill(term.begin(), term.end(), 0.0);
            s->rhs_sum(x.data(), term.data());
            for (std::size_t k = 0; k < out.size(); ++k) {
                out[k] += std::fabs(term[k]);
            }
        }
        return out;
    }

    // Column `column` of the stamped matrix: the entries' products with a unit vector.
    [[nodiscard]] std::vector<double> stamped_column(bool dynamic, std::uint64_t column) const {
        std::vector<double> unit(driver_.size(), 0.0);
        unit[column] = 1.0;
        std::vector<double> out(driver_.size(), 0.0);
        auto const& list = dynamic ? driver_.device().lists().nl_dynamic_stamps
                                   : driver_.device().lists().nl_static_stamps;
        for (voltaic::solver::stamp const* s : list) {
            if (s != nullptr) {
                s->rhs_sum(unit.data(), out.data());
            }
        }
        for (voltaic::solver::stamp const* s : linear_entries(dynamic)) {
            s->rhs_sum(unit.data(), out.data());
        }
        return out;
    }

    static void note(report& r, entry const& e) {
        ++r.compared;
        if (!(e.excess <= 1.0)) {
            r.failures.push_back(e);
        }
        if (r.compared == 1 || !(e.excess <= r.worst.excess)) {
            r.worst = e;
        }
    }

    void check_point(bias const& point, et_pass pass, tolerance const& tol, report& r) {
        std::vector<double> const centre = solution(point);
        std::vector<double> x = centre;
        run(x, pass);
        auto const live = nodes();
        bool const with_charges = pass == evAll;
        std::map<std::uint64_t, std::vector<double>> g;
        std::map<std::uint64_t, std::vector<double>> c;
        for (auto const& [column, name] : live) {
            g[column] = stamped_column(false, column);
            c[column] = stamped_column(true, column);
        }
        constexpr double csUlps = 8.0 * std::numeric_limits<double>::epsilon();
        for (auto const& [column, column_name] : live) {
            double const h = tol.step * std::max(1.0, std::fabs(centre[column]));
            x = centre;
            x[column] = centre[column] + h;
            run(x, pass);
            std::vector<double> const i_up = loads(false, x);
            std::vector<double> const q_up = loads(true, x);
            std::vector<double> const i_up_size = magnitudes(false, x);
            std::vector<double> const q_up_size = magnitudes(true, x);
            x[column] = centre[column] - h;
            run(x, pass);
            std::vector<double> const i_down = loads(false, x);
            std::vector<double> const q_down = loads(true, x);
            std::vector<double> const i_down_size = magnitudes(false, x);
            std::vector<double> const q_down_size = magnitudes(true, x);
            for (auto const& [row, row_name] : live) {
                auto compare = [&](char const* what, double stamped, double up, double down,
                                   double size, double absolute) {
                    double const difference = (up - down) / (2.0 * h);
                    double const allowed =
                        tol.relative * std::max(std::fabs(stamped), std::fabs(difference)) +
                        absolute + csUlps * size / h;
                    double const off = std::fabs(stamped - difference);
                    entry e{std::string(what) + "(" + row_name + ")/dV(" + column_name + ")",
                            point.label, stamped, difference,
                            std::isfinite(off) ? off / allowed
                                               : std::numeric_limits<double>::infinity()};
                    note(r, e);
                };
                compare("dI", g[column][row], i_up[row], i_down[row],
                        i_up_size[row] + i_down_size[row], tol.conductance);
                if (with_charges) {
                    compare("dQ", c[column][row], q_up[row], q_down[row],
                            q_up_size[row] + q_down_size[row], tol.capacitance);
                }
            }
        }
        x = centre;
        run(x, pass);
    }

    // The options are restored after the driver's circuit is gone.
    option_guard options_;
    voltaic::one_device driver_;
};

} // namespace voltaic_test
