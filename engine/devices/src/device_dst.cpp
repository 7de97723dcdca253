// The derivative self-check: evaluation paths of one device compared with each other, the
// mismatches reported to standard output and appended to the report file.
#include "voltaic/devices/device.h"
#include "voltaic/devices/dst.h"

#include "voltaic/circuit/stamp.h"

#include <granite/util/vector.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace voltaic::devices {

namespace {

// Mismatches can be small next to the values compared. At the stream's default of six digits,
// 1.0000001 and 1 would both print as 1.
std::string number14(double v) {
    std::ostringstream os;
    os << std::setprecision(14) << v;
    return os.str();
}

// The positions of the device's non-ground nodes, in list order.
std::vector<std::size_t> live_positions(device::index_list const& indices) {
    // Collects positions, not indices: the list 3, 0, 5 gives 0 and 2. Callers need the position
    // for node_name and look the index up again.
    std::vector<std::size_t> out;
    for (std::size_t p = 0; p < indices.size(); ++p) {
        if (indices[p] != 0) {
            out.push_back(p);
        }
    }
    return out;
}

// One static and one dynamic right-hand side, indexed by node. The loaders below add to what is
// there, so clear() has to come before each fresh load.
struct rhs_arrays {
    explicit rhs_arrays(std::size_t n) : s(n, 0.0), d(n, 0.0) {}
    void clear() {
        std::fill(s.begin(), s.end(), 0.0);
        std::fill(d.begin(), d.end(), 0.0);
    }
    std::vector<double> s;
    std::vector<double> d;
};

} // namespace

dst_config::~dst_config() = default;
dst_perturb::~dst_perturb() = default;

// Callers add 1 to get an array length, so an empty list still yields one slot, the one for
// ground.
std::uint64_t device::dst_max_node_index() const {
    return node_indices.empty() ? 0 : *std::max_element(node_indices.begin(), node_indices.end());
}

// A pair adds its value at row1 and takes it off at row2: a value of 2 with rows 3 and 0 puts +2
// in slot 3 and -2 in slot 0. The ground slot is therefore written too and must exist.
void device::dst_load_rhs(double* static_rhs, double* dynamic_rhs) const {
    for (solver::rhs_pair const* p : lists().rhs_pairs) {
        static_rhs[p->row1] += *p->value;
        static_rhs[p->row2] -= *p->value;
    }
    for (solver::rhs_pair const* p : lists().charge_rhs_pairs) {
        dynamic_rhs[p->row1] += *p->value;
        dynamic_rhs[p->row2] -= *p->value;
    }
}

// Adds the contribution of the nonlinear stamps for a step dx on top of what the arrays already
// hold. Null entries in the stamp lists are skipped.
void device::dst_rhs_sum(double const* dx, double* static_rhs, double* dynamic_rhs) const {
    for (solver::stamp const* s : lists().nl_static_stamps) {
        if (s != nullptr) {
            s->rhs_sum(dx, static_rhs);
        }
    }
    for (solver::stamp const* s : lists().nl_dynamic_stamps) {
        if (s != nullptr) {
            s->rhs_sum(dx, dynamic_rhs);
        }
    }
}

void device::dst_report_error(dst_config const& config, double const* x,
                              std::string const& message) const {
    std::cout << "DST error! Writing to the error report!" << std::endl;
    std::ofstream out(config.report_file, std::ios::app);
    // If the report cannot be opened, the console line is the only sign of the mismatch and the
    // check goes on.
    if (!out) {
        return;
    }
    out << "!! DST error: device = " << get_name() << '\n';
    out << "  bias = ";
    for (std::uint64_t i : node_indices) {
        out << number14(x[i]) << ' ';
    }
    out << '\n';
    out << "  error info: " << message << '\n';
}

// Tests the short path evaluate_rhs against evaluate_all at the same bias. The first result is
// copied out before the second evaluation replaces it, and the full evaluation serves as the
// reference. Every mismatch is reported, not just the first.
void device::dst_rhs(double* x, device_input const& input, dst_config const& config) {
    std::vector<double> actual;
    std::vector<double> golden;
    evaluate_rhs(x, input);
    get_rhs_stamp_values(actual);
    evaluate_all(x, input);
    get_rhs_stamp_values(golden);
    for (std::size_t k = 0; k < golden.size(); ++k) {
        double const a = actual.at(k);
        // Written as a negated less-than so that a NaN on either side counts as a mismatch.
        if (!(std::fabs(golden[k] - a) < config.tolerance)) {
            dst_report_error(config, x,
                             " failed in RHS stamp testing: stamp index=" + std::to_string(k) +
                                 ", golden=" + number14(golden[k]) + " actual_rhs=" + number14(a));
        }
    }
}

namespace {

// Compares reference and prediction at the device's nodes; reports the first mismatch.
bool compare_nodes(device const& d, dst_config const& config, double const* x,
                   std::vector<std::size_t> const& positions, std::size_t perturbed,
                   rhs_arrays const& golden, rhs_arrays const& value, char const* what) {
    // Checks the static side before the dynamic one at each node. Ground is not among the
    // positions, so it is not compared. The return value is true for agreement, and callers stop
    // at the first false.
    for (std::size_t q : positions) {
        std::uint64_t const m = d.node_indices[q];
        std::string const where = std::string("failed in ") + what;
        if (!(std::fabs(golden.s[m] - value.s[m]) < config.tolerance)) {
            d.dst_report_error(config, x,
                               where + " static rhs testing: node=" + std::string(d.node_name(q)) +
                                   ", index=" + std::to_string(m) +
                                   ", perturb_node=" + std::string(d.node_name(perturbed)) +
                                   ", golden=" + number14(golden.s[m]) +
                                   " value=" + number14(value.s[m]));
            return false;
        }
        if (!(std::fabs(golden.d[m] - value.d[m]) < config.tolerance)) {
            d.dst_report_error(config, x,
                               where + " dynamic rhs testing: node=" + std::string(d.node_name(q)) +
                                   ", index = " + std::to_string(m) +
                                   ", perturb node=" + std::string(d.node_name(perturbed)) +
                                   ", golden=" + number14(golden.d[m]) +
                                   " value=" + number14(value.d[m]));
            return false;
        }
    }
    return true;
}

} // namespace

// Moves one node at a time by config.step and compares two ways of reaching the new bias: a full
// evaluation there, as the reference, and an evaluation at x followed by update_dmu. They differ
// by the curvature over the step as well as by derivative errors, so step and tolerance have to
// suit each other.
void device::dst_jac(double* x, device_input const& input, dst_config const& config) {
    std::size_t const n = dst_max_node_index() + 1;
    std::vector<std::size_t> const positions = live_positions(node_indices);
    std::vector<double> dx(n, 0.0);
    std::vector<double> xp(n, 0.0);
    rhs_arrays golden(n);
    rhs_arrays value(n);
    for (std::size_t p : positions) {
        std::uint64_t const k = node_indices[p];
        std::fill(dx.begin(), dx.end(), 0.0);
        dx[k] = config.step;
        // The moved bias goes to a separate array, because x is still needed for the second
        // evaluation and for the report.
        granite::util::vector::add(xp.data(), x, dx.data(), n);
        evaluate_all(xp.data(), input);
        golden.clear();
        dst_load_rhs(golden.s.data(), golden.d.data());
        // The evaluation at xp left the device in the moved state; update_dmu has to start from x
        // again.
        evaluate_all(x, input);
        update_dmu(dx.data());
        value.clear();
        dst_load_rhs(value.s.data(), value.d.data());
        if (!compare_nodes(*this, config, x, positions, p, golden, value, "JAC")) {
            break;
        }
    }
    // Leaves the device evaluated at the caller's bias, also after an early break.
    evaluate_all(x, input);
}

void device::dst_dmu(double* x, device_input const& input, dst_config const& config) {
    // Runs only for devices marked as able to update partially and not marked to be evaluated
    // every time; for others update_dmu is not tested here.
    if ((flags & evPartialCapable) == 0 || (flags & evAlwaysEvaluate) != 0) {
        return;
    }
    std::size_t const n = dst_max_node_index() + 1;
    std::vector<std::size_t> const positions = live_positions(node_indices);
    std::vector<double> dx(n, 0.0);
    rhs_arrays golden(n);
    rhs_arrays value(n);
    // Evaluated once, not per node. Each pass loads its reference from the state the previous pass
    // left, so both sides of the comparison start from the same values.
    evaluate_all(x, input);
    for (std::size_t p : positions) {
        std::fill(dx.begin(), dx.end(), 0.0);
        dx[node_indices[p]] = config.step;
        // The reference must be complete before update_dmu runs, since that call changes the
        // values dst_load_rhs reads.
        golden.clear();
        dst_load_rhs(golden.s.data(), golden.d.data());
        dst_rhs_sum(dx.data(), golden.s.data(), golden.d.data());
        update_dmu(dx.data());
        value.clear();
        dst_load_rhs(value.s.data(), value.d.data());
        if (!compare_nodes(*this, config, x, positions, p, golden, value, "DMU")) {
            break;
        }
    }
    evaluate_all(x, input);
}

// ---- dst_perturb ------------------------------------------------------------------------------

void dst_perturb::perturb(std::vector<double*> const& quantities) const {
    // Changes the selected quantity in place and does not undo it. A list whose length differs
    // from count is left alone, as is an empty one.
    if (quantities.size() != count || count == 0) {
        return;
    }
    *quantities.at(selected) += delta;
}

// Returns true when something failed, the reverse of compare_nodes, and goes through all names
// before it does. With rel = 0.001, abs = 0.000001 and an evaluated value of 2, the tolerance is
// 0.002001.
bool dst_perturb::check_dmu(double rel, double abs) const {
    bool failed = false;
    for (auto const& [name, i] : names) {
        double const e = evaluated.at(i);
        double const d = predicted.at(i);
        double const tol = std::fabs(e * rel) + abs;
        if (std::fabs(d - e) > tol) {
            std::cout << "DMU Error: " << name << ": DMU=" << d << ", Eval=" << e << ", Tol=" << tol
                      << '\n';
            failed = true;
        }
    }
    return failed;
}

bool dst_perturb::check_jac(std::string const& name, double deriv, std::string const& label,
                            double rel, double abs) {
    std::uint64_t const i = names.emplace(name, 0).first->second;
    // Treats the entry as the change caused by delta, not as a value: a change of 0.002 for a
    // delta of 0.001 gives a slope of 2. delta must not be zero.
    double const numeric = evaluated.at(i) / delta;
    if (std::fabs(numeric - deriv) > std::fabs(rel * deriv) + abs) {
        std::cout << "Jacobian Error: " << label << " : deriv=" << deriv
                  << " != numeric=" << numeric << '\n';
        return true;
    }
    return false;
}

// ---- check visitors -------------------------------------------------------------------------

void dst_device_visitor::operator()(granite::circuit::device& d) {
    // The cast tests nothing at run time, so the walk may only reach devices of this engine.
    static_cast<device&>(d).dst_device(x, *input, selector);
}
// The copy has the same x and input pointers, so both must outlive every copy.
std::unique_ptr<granite::circuit::device_visitor> dst_device_visitor::copy() const {
    return std::make_unique<dst_device_visitor>(*this);
}

} // namespace voltaic::devices
