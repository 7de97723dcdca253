// Circuits with the lines, ports, couplings and transformers, solved as the engine solves them
// (the controlled sources' fixture: registry, solver circuit set-up, Newton operating point),
// and the small-signal solution of a set-up circuit assembled from its stamp store: the
// matrix G + jωC of the linear and nonlinear static, the linear dynamic and the frequency
// entries, solved densely.
#pragma once

#include "controlled_fixture.h"

#include "voltaic/devpack_common/inductor.h"
#include "voltaic/devpack_common/mutual.h"
#include "voltaic/devpack_common/port.h"
#include "voltaic/devpack_common/tline.h"
#include "voltaic/devpack_common/transformer.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/stamp.h>

#include <boost/any.hpp>

#include <cmath>
#include <complex>
#include <vector>

namespace xline_test {

using namespace controlled_test;
using cplx = std::complex<double>;

inline void register_kinds() {
    static bool const done = [] {
        controlled_test::register_kinds();
        using namespace voltaic::plugin::device;
        inductor::init_device();
        mutual::init_device();
        port::init_device();
        tline::init_device();
        transformer::init_device();
        return true;
    }();
    static_cast<void>(done);
}

// A test circuit with every kind of the plug-in this fixture needs registered.
class circuit : public test_circuit {
public:
    circuit() { register_kinds(); }
};

inline vd::device& engine_device(test_circuit& t, std::string const& name) {
    auto* d = dynamic_cast<vd::device*>(t.c.find_device(name));
    EXPECT_NE(d, nullptr) << name;
    return *d;
}

// A real output variable (or else pin current) of a device from the last operating point.
inline double out(test_circuit& t, std::string const& device, std::string const& name) {
    vd::device& d = engine_device(t, device);
    auto const& table =
        granite::circuit::device_info::manifest::lookup(d.get_type_name()).real_outputs;
    auto const found = table.parameters.find(name);
    auto const& entry =
        found != table.parameters.end() ? found->second : table.pin_currents.at(name);
    return boost::any_cast<voltaic::plugin::device::real_output>(entry.reader)(d, *t.results);
}

// A device created as the expansion creates it, whatever its checks say: the status it ends
// with and the identifiers sent on "vlt/error" meanwhile.
struct creation {
    std::int32_t state = 0;
    std::vector<std::string> errors;
};
inline creation create_checked(test_circuit& t, std::string const& name, std::string const& kind,
                               pins const& on, std::vector<value> const& values,
                               std::string const& model = {}) {
    gc::expansion::full_device d(name, "");
    d.master = kind;
    d.model = model;
    for (auto const& [net, pin] : on) {
        d.pins.emplace_back(net, pin);
    }
    for (value const& v : values) {
        if (v.is_text) {
            d.parameters.set_param(v.name, v.text, false);
        } else {
            d.parameters.set_param(v.name, v.number, false);
        }
    }
    voltaic_test::message_capture messages({"vlt/error"});
    granite::status status;
    static_cast<void>(t.fc.create_device(d, status));
    creation out;
    out.state = status.state;
    for (auto const& m : messages.seen) {
        out.errors.push_back(m.id);
    }
    return out;
}

// A small-signal solution: one complex value per node index (0 the ground).
class ac_solution {
public:
    ac_solution(test_circuit& t, double frequency) : n_(t.c.num_nodes()), a_(n_ * n_), b_(n_) {
        double const omega = 2.0 * M_PI * frequency;
        voltaic::solver::stamps& s = t.c.entries;
        for (auto const* list : {&s.linear_static, &s.nonlinear_static, &s.freq_static}) {
            for (voltaic::solver::stamp* e : *list) {
                add(*e, 1.0);
            }
        }
        for (voltaic::solver::stamp* e : s.linear_dynamic) {
            add(*e, cplx(0.0, omega));
        }
        for (voltaic::solver::stamp* e : s.freq_dynamic) {
            add(*e, cplx(0.0, 1.0));
        }
    }

    // The excitation of the sources' update_ac (real and imaginary parts side by side).
    void excite(vd::device& source) {
        std::vector<double> rhs(2 * n_, 0.0);
        source.update_ac(rhs.data());
        for (std::size_t i = 0; i < n_; ++i) {
            b_[i] += cplx(rhs[2 * i], rhs[2 * i + 1]);
        }
    }

    // Gaussian elimination with partial pivoting on the rows and columns 1 .. n-1.
    std::vector<cplx> solve() const {
        std::vector<cplx> a = a_;
        std::vector<cplx> b = b_;
        std::size_t const n = n_;
        for (std::size_t k = 1; k < n; ++k) {
            std::size_t pivot = k;
            for (std::size_t i = k + 1; i < n; ++i) {
                if (std::abs(a[i * n + k]) > std::abs(a[pivot * n + k])) {
                    pivot = i;
                }
            }
            for (std::size_t j = 1; j < n; ++j) {
                std::swap(a[k * n + j], a[pivot * n + j]);
            }
            std::swap(b[k], b[pivot]);
            for (std::size_t i = k + 1; i < n; ++i) {
                cplx const f = a[i * n + k] / a[k * n + k];
                for (std::size_t j = k; j < n; ++j) {
                    a[i * n + j] -= f * a[k * n + j];
                }
                b[i] -= f * b[k];
            }
        }
        std::vector<cplx> x(n, 0.0);
        for (std::size_t k = n - 1; k >= 1; --k) {
            cplx sum = b[k];
            for (std::size_t j = k + 1; j < n; ++j) {
                sum -= a[k * n + j] * x[j];
            }
            x[k] = sum / a[k * n + k];
        }
        return x;
    }

private:
    void put(std::uint64_t row, std::uint64_t col, cplx v) {
        if (row != 0 && col != 0) {
            a_[row * n_ + col] += v;
        }
    }
    void add(voltaic::solver::stamp const& e, cplx f) {
        cplx const v = *e.value * f;
        std::uint64_t const r1 = e.get_row1();
        std::uint64_t const r2 = e.get_row2();
        std::uint64_t const c1 = e.get_col1();
        std::uint64_t const c2 = e.get_col2();
        switch (e.get_stamp_type()) {
        case voltaic::solver::stamp::type_singleton:
            put(r1, c1, v);
            break;
        case voltaic::solver::stamp::type_neg_singleton:
            put(r2, c2, -v);
            break;
        case voltaic::solver::stamp::type_row_doublet:
            put(r1, c1, v);
            put(r1, c2, -v);
            break;
        case voltaic::solver::stamp::type_col_doublet:
            put(r1, c1, v);
            put(r2, c1, -v);
            break;
        case voltaic::solver::stamp::type_quartet:
            put(r1, c1, v);
            put(r2, c2, v);
            put(r1, c2, -v);
            put(r2, c1, -v);
            break;
        default:
            ADD_FAILURE() << "an entry of unknown shape";
        }
    }

    std::size_t n_;
    std::vector<cplx> a_;
    std::vector<cplx> b_;
};

} // namespace xline_test
