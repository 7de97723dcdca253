/*
 * Advances a terminated line through time by alternating between the transient element and two
 * small dense solves. Each step gives the element the end voltages still held from the previous
 * point, reads back its stamps and source currents, then overwrites those voltages with the new
 * solution. The ends are solved separately because each stamp ties together only the conductors of
 * its own end. start() has to run before the first step(), since it creates the element and sets
 * the time to zero.
 */
#include "tran_driver.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace trlx_test {

namespace {

// Solves a x = b in place (Gaussian elimination with partial pivoting); a is n x n row-major.
void solveSmall(std::vector<double>& a, std::vector<double>& b, int n) {
    auto at = [&](int i, int j) -> double& {
        return a[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                 static_cast<std::size_t>(j)];
    };
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::fabs(at(r, c)) > std::fabs(at(pivot, c))) {
                pivot = r;
            }
        }
        for (int j = 0; j < n; ++j) {
            std::swap(at(c, j), at(pivot, j));
        }
        std::swap(b[static_cast<std::size_t>(c)], b[static_cast<std::size_t>(pivot)]);
        for (int r = c + 1; r < n; ++r) {
            // f is taken before the inner loop because that loop starts at column c and overwrites
            // at(r, c) with zero.
            double const f = at(r, c) / at(c, c);
            for (int j = c; j < n; ++j) {
                at(r, j) -= f * at(c, j);
            }
            b[static_cast<std::size_t>(r)] -= f * b[static_cast<std::size_t>(c)];
        }
    }
    // Back substitution runs upwards, so b[j] for j > r already holds solved unknowns.
    for (int r = n - 1; r >= 0; --r) {
        double sum = b[static_cast<std::size_t>(r)];
        for (int j = r + 1; j < n; ++j) {
            sum -= at(r, j) * b[static_cast<std::size_t>(j)];
        }
        b[static_cast<std::size_t>(r)] = sum / at(r, r);
    }
}

// The conductor voltages of one end: (S + G) V = G Vs + J over the conductors, reference 0.
void solveEnd(double** stamp, double const* source, std::vector<double> const& resistance,
              LineDriver::Source const& vs, double t, std::vector<double>& voltages, int n) {
    std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    std::vector<double> b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double const g = 1.0 / resistance[static_cast<std::size_t>(i)];
        for (int j = 0; j < n; ++j) {
            // The stamp also has a reference row and column, left out here because the reference
            // is held at 0.
            a[static_cast<std::size_t>(i * n + j)] = stamp[i][j] + (i == j ? g : 0.0);
        }
        b[static_cast<std::size_t>(i)] = g * vs(i, t) + source[i];
    }
    solveSmall(a, b, n);
    for (int i = 0; i < n; ++i) {
        voltages[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i)];
    }
    voltages[static_cast<std::size_t>(n)] = 0.0;
}

} // namespace

LineDriver::LineDriver(TrlxData* data_, int conductors, std::vector<double> nearResistance_,
                       std::vector<double> farResistance_, Source nearSource_, Source farSource_)
    : data(data_), n(conductors), nearResistance(std::move(nearResistance_)),
      farResistance(std::move(farResistance_)), nearSource(std::move(nearSource_)),
      farSource(std::move(farSource_)), nearVoltages(static_cast<std::size_t>(conductors) + 1),
      farVoltages(static_cast<std::size_t>(conductors) + 1) {}

void LineDriver::start() {
    createTranTlElement(data, nearVoltages.data(), farVoltages.data());
    time = 0.0;
}

void LineDriver::step(double h) {
    double const t = time + h;
    trlxTranStep(data, t, h, nearVoltages.data(), farVoltages.data(), 0);
    double** nearStamp = nullptr;
    double** farStamp = nullptr;
    double* nearJ = nullptr;
    double* farJ = nullptr;
    getTranTrlxStamp(&nearStamp, &farStamp, &nearJ, &farJ, data);
    if (nearStamp == nullptr) {
        throw std::logic_error("the driver's line has no transient element");
    }
    solveEnd(nearStamp, nearJ, nearResistance, nearSource, t, nearVoltages, n);
    solveEnd(farStamp, farJ, farResistance, farSource, t, farVoltages, n);
    // Stored only after both solves, so a throw above leaves the time at the last accepted point.
    time = t;
}

// Times before 1 ns, negative ones included, give 0, so callers can pass a delayed time such as t
// - 5e-9; 1.5e-9 gives 0.5.
double ramp(double t) {
    if (t <= 1e-9) {
        return 0.0;
    }
    if (t >= 2e-9) {
        return 1.0;
    }
    return (t - 1e-9) / 1e-9;
}

} // namespace trlx_test
