#include "voltaic/newton/newton_tran.h"

#include "jacobian_repeat.h"
#include "parallel_scan.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/node_dmu.h"
#include "voltaic/circuit/results.h"
#include "voltaic/circuit/save_restore.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_circuit.h"
#include "voltaic/newton/node_checker.h"

#include "granite/util/vector.h"
#include "osprey/options.h"
#include "osprey/slot_parts.h"
#include "osprey/slot_region.h"

#include <boost/lexical_cast.hpp>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <sstream>

namespace voltaic::newton {

namespace gv = granite::util::vector;
using solver::newton_circuit;

namespace {

constexpr char const* csRestartSection = "_newton_tran_";

} // namespace

newton_tran::newton_tran(solver::results& r)
    : newton(r), repeat(std::make_unique<detail::jacobian_repeat>()) {}

newton_tran::~newton_tran() = default;

void newton_tran::init(newton_circuit* c, solver::linsys* l) {
    newton::init(c, l);
    capacitance_matrix_1 = c->linear_capacitance;
    capacitance_matrix_2 = c->nonlinear_capacitance;
    charge_rhs = c->charge_rhs;
    charge_abs_sum = c->charge_abs;
    if (integration_vector.size() != c->equation_count)
        integration_vector.assign(c->equation_count, 0.0);
    if (saved_solution.size() != c->equation_count)
        saved_solution.assign(c->equation_count, 0.0);
    conductance_magnitudes_ready = false;
    repeat->reset();
    l->setup_plusone();
    if (step_ratio_low > 0.0 && step_ratio_low < 1.0)
        lte_target = std::sqrt(0.7 * 3.5);
    else if (step_ratio_high > 1.0)
        lte_target = std::sqrt(step_ratio_low * step_ratio_high);
    else
        lte_target = 1.0;
    if (osprey::options::instance().get_option_as<bool>("cml::ef")) {
        int const m = c->equation_count > 0 ? static_cast<int>(c->equation_count) - 1 : 0;
        ef_dense[0] = std::make_unique<matrix::dmp_matrix>(m, m);
        ef_dense[1] = std::make_unique<matrix::dmp_matrix>(m, m);
        for (int k = 0; k < 2; ++k) {
            matrix::ija const* cap = k == 0 ? capacitance_matrix_1 : capacitance_matrix_2;
            ef_sparse[k] = cap != nullptr ? std::make_unique<matrix::ija>(*cap)
                                          : std::make_unique<matrix::ija>();
        }
    }
}

double const* newton_tran::integration_coefficients() const {
    return results.trapezoidal ? results.charge_coefs : results.time_coefs;
}

bool newton_tran::fresh_kcl() const {
    // Only the first iteration may judge with a kept reference. A later one has moved the
    // solution away from where the reference was taken, and a reference from a far-off guess
    // (a predictor that overshot into a junction's forward bias) is so large that a residual
    // of amperes would pass.
    return !first_iteration() || input.newkt || step_change != 0.0;
}

void newton_tran::start_point(newton_input const& in) {
    input = in;
    result.fail = result.ltef = result.kclf = result.updf = result.nanf = result.mxitf =
        result.rndfa = false;
    result.dltmx = result.ltefree = result.lim = result.hmodt = false;
    result.modts = 0.0;
    result.falind = 0;
    message.clear();
}

newton_result newton_tran::finish_point() {
    std::uint32_t const f = status.flags;
    result.nanf = (f & newton_status::finite) == 0;
    result.kclf = (f & newton_status::kcl_ok) == 0;
    result.updf = (f & newton_status::update_ok) == 0;
    result.ltef = (f & newton_status::lte_ok) == 0;
    result.divrg = result.updf ? true : result.kclf;
    result.fail = result.fail || result.nanf || result.kclf || result.ltef || result.updf;
    result.rndfa = (f & newton_status::solve_usable) == 0;
    if (result.fail && !status.failure_history.empty())
        result.falind = status.failure_history.back().node;
    result.ltefree = lte_ratio <= 0.729;
    result.lim = (status.flags2 & newton_status::been_limited) != 0;
    result.terat = lte_margin;
    result.ltetg = lte_target;
    result.iters = iterations;
    result.inlimt = is_limiting();
    result.mxlte = worst_lte_node;
    result.discontinuous = discontinuous_nodes;
    result.msg = message;
    return result;
}

newton_result newton_tran::loop(newton_input const& in) {
    start_point(in);
    newton::loop();
    return finish_point();
}

newton_result newton_tran::loop_krylov(newton_input const& in) {
    start_point(in);
    newton::loop_krylov();
    return finish_point();
}

void newton_tran::initialize() {
    limiting_state = 0;
    max_iterations = limiting_extra_iterations = input.mxit;
    control = input.apnrt ? (control | norton_part) : (control & ~norton_part);
    if (input.chkrn) {
        rounding_check_period = 1;
        rounding_check_limit = 1;
    } else {
        rounding_check_limit = 0;
    }
    step_change = 0.0;
    if (input.coupl) {
        min_step = input.tslw;
        max_step = input.tsup;
        last_time = input.last;
        initial_step = results.steps[0];
    }
    results.compute_time_coefs(static_cast<std::uint32_t>(input.ordi));
    predict_and_guess();
    newton::initialize();
}

void newton_tran::predict_and_guess() {
    results.extrapolate(static_cast<std::uint32_t>(input.ordp));
    discon_nodes_projection();
    circuit->update_sources();
    compute_initial_guess();
}

void newton_tran::discon_nodes_projection() {
    if (input.dordp >= input.ordp || discontinuous_nodes == nullptr)
        return;
    double* p = results.prediction;
    double const* x1 = results.solutions[1];
    for (std::uint64_t d : *discontinuous_nodes) {
        if (d == 0 || d >= results.size)
            continue;
        if (input.dordp == 0) {
            p[d] = x1[d];
        } else if (input.dordp == 1 && results.levels >= 3) {
            double const r = results.steps[0] / results.steps[1];
            p[d] = (1.0 + r) * x1[d] - r * results.solutions[2][d];
        }
    }
}

void newton_tran::compute_initial_guess() {
    std::size_t const n = unknowns();
    double* x = solution();
    scan_detail::copy(results.prediction + 1, n, x + 1);
    if (prediction_threshold <= 0.0)
        return;
    double const* previous = results.solutions[1];
    double const* p = results.prediction;
    double const threshold = prediction_threshold;
    newton_circuit const* c = circuit;
    scan_detail::for_each_piece(
        vector_length() > 0 ? vector_length() - 1 : 0,
        [x, p, previous, threshold, c](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin + 1; i <= end; ++i) {
                if ((c->get_node_flags(i) & newton_circuit::node_excluded_from_guess) != 0)
                    continue;
                if (std::fabs(p[i] - previous[i]) < threshold)
                    x[i] = previous[i];
            }
        });
}

void newton_tran::evaluate_nl_dev() {
    ++circuit->get_device_input().iteration;
    ++circuit->evaluation_count;
    circuit->evaluate(solution(), input.lim);
    ++iterations;
    if ((circuit->get_device_output().flags & devices::device_output::evBeenLimited) != 0)
        status.flags2 |= newton_status::been_limited;
}

void newton_tran::form_rhs() {
    bool const fresh = fresh_kcl();
    std::size_t const n = unknowns();
    // A circuit that loads its rows apart loads each piece's rows in the element pass below,
    // before the piece's elements read them: one parallel pass less.
    newton_circuit* const loader = circuit->loads_tran_rhs_by_rows() ? circuit : nullptr;
    if (loader == nullptr)
        circuit->load_stamps_tran_rhs(fresh);
    else
        loader->start_tran_rhs_rows();
    double* x = solution();
    double* q = results.charges[0];
    matrix::ija const* const g_store = gl;
    matrix::ija const* const c_store = capacitance_matrix_1;
    // A long system takes the two products row by row inside the element pass below: one
    // parallel pass instead of three, each row's sums used while they are at hand. A short one
    // keeps the products' own passes.
    bool const fused = n >= scan_detail::csParallelLength;
    // With fresh tolerances the KCL check next needs |G| |x| at this x: its row sums come from
    // the same pass as G x (each sum in its own order), not from a second pass over G.
    conductance_magnitudes_ready = false;
    double* magnitudes = nullptr;
    if (fresh && g_store != nullptr) {
        std::size_t const rows = static_cast<std::size_t>(std::max(g_store->rows, 0)) + 1;
        if (conductance_magnitudes.size() < rows)
            conductance_magnitudes.resize(rows);
        magnitudes = conductance_magnitudes.data();
    }
    if (g_store == nullptr)
        std::fill(work.begin(), work.end(), 0.0);
    else if (!fused && magnitudes != nullptr)
        g_store->vector_product_and_abs(x, work.data(), magnitudes);
    else if (!fused)
        gl->vector_product(x, work.data());
    if (c_store == nullptr)
        std::fill(q, q + results.size, 0.0);
    else if (!fused)
        capacitance_matrix_1->vector_product(x, q);
    double const* a = integration_coefficients();
    bool const third = results.order >= 2 && results.levels >= 3;
    double const a0 = a[0];
    double const a1 = a[1];
    double const a2 = third ? a[2] : 0.0;
    double const* q1 = results.charges[1];
    double const* q2 = third ? results.charges[2] : results.charges[1];
    double* g = work.data();
    bool const has_gl = gl != nullptr;
    double const* q_rhs = charge_rhs;
    double* r = rhs;
    double* r_abs = rhs_abs;
    double* q_abs = charge_abs_sum;
    double* iv = integration_vector.data();
    // Linear currents off the right side, the charges' history and the integrated charge, one
    // element at a time in parallel pieces; each element takes the steps of separate passes in
    // the same order (r -= G x, the sums, q -= charge rhs, iv = a0 q + a1 q1 + a2 q2, r -= iv).
    // The element steps on locals the compiler may keep in registers: stores through the
    // vectors could otherwise alias the captured coefficients and pointers, reloaded at
    // every element. The two tests are hoisted out of the loop.
    auto const elements = [=]<bool Gl, bool Fresh>(std::size_t first, std::size_t last) {
        double* __restrict const rr = r;
        double* __restrict const ra = r_abs;
        double* __restrict const qa = q_abs;
        double* __restrict const qq = q;
        double* __restrict const vv = iv;
        double const* __restrict const gg = g;
        double const* __restrict const qr = q_rhs;
        double const* __restrict const h1 = q1;
        double const* __restrict const h2 = q2;
        double const c0 = a0;
        double const c1 = a1;
        double const c2 = a2;
        for (std::size_t i = first; i < last; ++i) {
            if (Gl)
                rr[i] -= gg[i];
            if (Fresh) {
                ra[i] += std::fabs(gg[i]);
                qa[i] += std::fabs(qq[i]);
            }
            qq[i] -= qr[i];
            vv[i] = c0 * qq[i] + c1 * h1[i] + c2 * h2[i];
            rr[i] -= vv[i];
        }
    };
    auto const rows = [=](std::size_t begin, std::size_t end) {
        if (loader != nullptr)
            loader->load_stamps_tran_rhs_rows(fresh, begin + 1, end + 1);
        if (fused) {
            if (magnitudes != nullptr)
                g_store->vector_product_rows_abs(x, g, magnitudes, begin + 1, end + 1);
            else if (g_store != nullptr)
                g_store->vector_product_rows(x, g, begin + 1, end + 1);
            if (c_store != nullptr)
                c_store->vector_product_rows(x, q, begin + 1, end + 1);
        }
        if (has_gl) {
            if (fresh)
                elements.template operator()<true, true>(begin + 1, end + 1);
            else
                elements.template operator()<true, false>(begin + 1, end + 1);
        } else {
            if (fresh)
                elements.template operator()<false, true>(begin + 1, end + 1);
            else
                elements.template operator()<false, false>(begin + 1, end + 1);
        }
    };
    auto const tail = [=] {
        if (loader != nullptr) {
            // The ground row and the rows past the unknowns, which the elements do not read.
            loader->load_stamps_tran_rhs_rows(fresh, 0, 1);
            loader->load_stamps_tran_rhs_rows(fresh, n + 1,
                                              std::numeric_limits<std::uint64_t>::max());
        }
        if (fused) {
            // The rows past the unknowns, as the whole products leave them.
            if (magnitudes != nullptr)
                g_store->vector_product_rows_abs(x, g, magnitudes, n + 1, g_store->size);
            else if (g_store != nullptr)
                g_store->vector_product_rows(x, g, n + 1, g_store->size);
            if (c_store != nullptr)
                c_store->vector_product_rows(x, q, n + 1, c_store->size);
        }
    };
    kcl_from_rhs = renewed_kcl{};
    // The KCL tolerances read of each row only what this pass has written in the row (the
    // right-hand side, its magnitudes, |G| |x|) and x: when the check follows, each piece renews
    // them for its rows after its right-hand side, one parallel pass less.
    if (fused && renews_kcl_after_rhs()) {
        kcl_from_rhs.tested =
            renew_kcl_tolerance(kcl_from_rhs.failing, magnitudes != nullptr, rows, tail);
        kcl_from_rhs.renewed = true;
        conductance_magnitudes_ready = false;
        return;
    }
    scan_detail::for_each_piece(n, rows);
    tail();
    conductance_magnitudes_ready = magnitudes != nullptr;
    if ((control & norton_part) != 0 && gnorton != nullptr && gnorton->nonzeros > 0)
        form_rhs_norton();
}

void newton_tran::form_jac() {
    // Either load below clears the matrix and raises the damped diagonals on the values it
    // loads; the repeat test passes only without damped diagonals.
    circuit->load_stamps_jac_unraised();
    double const a0 = integration_coefficients()[0];
    matrix::asmp* target = repeat_target();
    // The stores in the order load_jac_matrix and the charge loads below add them.
    std::array<detail::jacobian_repeat::load, csBaseLoads + 2> loads;
    std::size_t count = 0;
    if (target != nullptr) {
        count = base_loads(loads.data());
        if (capacitance_matrix_1 != nullptr)
            loads[count++] = {capacitance_matrix_1, a0};
        if (capacitance_matrix_2 != nullptr)
            loads[count++] = {capacitance_matrix_2, a0};
        // The matrix still holds the factors of these very loads: loading and factoring them
        // again would give the same factors bit for bit. The stores' finite test, whose
        // findings are dropped, was made on these very values when they were kept.
        if (repeat->holds(target, std::span(loads.data(), count)))
            return;
        // Equal values seldom reach a factorisation now: the matrix's own copies would not pay.
        target->set_factor_reuse(false);
    }
    if (!load_jac_by_rows(a0)) {
        circuit->check_jacobian();
        load_jac_matrix();
        if (capacitance_matrix_1 != nullptr)
            capacitance_matrix_1->load(a0);
        if (capacitance_matrix_2 != nullptr)
            capacitance_matrix_2->load(a0);
    }
    if (target != nullptr)
        repeat->keep(target, std::span(loads.data(), count));
}

bool newton_tran::load_jac_by_rows(double a0) {
    // load_jac_matrix's stores, its raise of the damped diagonals, then the charge stores.
    std::array<detail::jacobian_load, csBaseLoads + 2> loads;
    std::size_t count = base_loads(loads.data());
    matrix::ija const* damped = circuit->damping_matrix;
    double const g = circuit->get_device_input().gmin;
    std::size_t const before_caps = count;
    for (matrix::ija const* c : {capacitance_matrix_1, capacitance_matrix_2})
        if (c != nullptr)
            loads[count++] = {c, a0};
    std::size_t rows = 0;
    bool by_rows = damped == nullptr || damped->loads_by_rows();
    for (std::size_t k = 0; k < count; ++k) {
        by_rows = by_rows && loads[k].store->loads_by_rows();
        rows = std::max(rows, static_cast<std::size_t>(std::max(loads[k].store->rows, 0)));
    }
    if (damped != nullptr)
        rows = std::max(rows, static_cast<std::size_t>(std::max(damped->rows, 0)));
    if (!by_rows || rows < scan_detail::csParallelLength)
        return false;
    // check_jacobian's finite test, made by each piece on its rows of the stores it looks at:
    // the stores are only walked when a value is not finite.
    std::array<matrix::ija const*, 2> const tested{circuit->linear_conductance,
                                                   circuit->nonlinear_conductance};
    bool const test_by_rows =
        circuit->checks_conductances_only() &&
        std::all_of(tested.begin(), tested.end(), [rows](matrix::ija const* s) {
            return s == nullptr || static_cast<std::size_t>(std::max(s->rows, 0)) <= rows;
        });
    if (!test_by_rows)
        circuit->check_jacobian();
    std::atomic<bool> finite{true};
    // One parallel pass instead of one a store: each piece of rows takes every store's entries
    // of its rows in the separate loads' order, and different rows load different elements, so
    // every element gets the same additions in the same order.
    linsys->clear_jac();
    auto const load_piece = [&loads, count, before_caps, damped, g, &tested, test_by_rows,
                             &finite](std::size_t begin, std::size_t end) {
        if (test_by_rows)
            for (matrix::ija const* s : tested)
                if (s != nullptr && !s->rows_finite(begin + 1, end + 1))
                    finite.store(false, std::memory_order_relaxed);
        for (std::size_t k = 0; k < count; ++k) {
            if (k == before_caps && damped != nullptr)
                damped->load_gmin_rows(g, begin + 1, end + 1);
            loads[k].store->load_rows(loads[k].factor, begin + 1, end + 1);
        }
        if (count == before_caps && damped != nullptr)
            damped->load_gmin_rows(g, begin + 1, end + 1);
    };
    // A factorisation in levels inside a region takes its rows in home ranges on the held
    // tasks, as the clear before did: loaded in the same ranges, the values stay in those
    // cores' caches (the bank 10^4: the pass 25 -> 20 us). The ranges are weighed by the
    // rows' entries, as the clear's ranges of the value array are: a node that many devices
    // share (the bank's source) holds 10^4 entries, and its even range took 2.3 times the
    // others'. Any other factorisation reads them on the calling thread alone, which takes a
    // share of the stolen pieces.
    if (osprey::slot_region::is_open_here() && solves_in_levels()) {
        std::array<matrix::ija const*, csBaseLoads + 3> stores{};
        std::size_t store_count = 0;
        std::size_t entries = 0;
        for (std::size_t k = 0; k <= count; ++k) {
            matrix::ija const* const store = k < count ? loads[k].store : damped;
            if (store != nullptr && store->nonzeros > 0) {
                stores[store_count++] = store;
                entries += static_cast<std::size_t>(store->nonzeros);
            }
        }
        std::size_t const parts = osprey::slot_part_count();
        weighed_rows& ranges = jac_row_ranges;
        if (ranges.rows != rows || ranges.parts != parts || ranges.entries != entries) {
            auto const entries_before = [&stores, store_count](std::size_t r) {
                std::size_t sum = 0;
                for (std::size_t k = 0; k < store_count; ++k) {
                    auto const stored = static_cast<std::size_t>(std::max(stores[k]->rows, 0));
                    int const* const starts = stores[k]->row_starts;
                    sum += static_cast<std::size_t>(starts[std::min(r, stored)] - starts[0]);
                }
                return sum;
            };
            ranges.starts.resize(parts + 1);
            for (std::size_t p = 0; p <= parts; ++p)
                ranges.starts[p] = osprey::weighed_range_start(p, parts, rows, entries_before);
            ranges.rows = rows;
            ranges.parts = parts;
            ranges.entries = entries;
        }
        std::size_t const* const starts = ranges.starts.data();
        osprey::for_each_slot_part(parts, [starts, &load_piece](std::size_t p) {
            if (starts[p] < starts[p + 1])
                load_piece(starts[p], starts[p + 1]);
        });
    } else
        scan_detail::for_each_stolen_piece(rows, load_piece);
    if (!finite.load(std::memory_order_relaxed))
        circuit->check_jacobian();
    return true;
}

void newton_tran::jacobian_factored() {
    if (matrix::asmp const* target = repeat_target())
        repeat->factored(target);
}

void newton_tran::compute_residue() {
    newton::compute_residue();
    std::size_t const n = unknowns();
    double const a0 = integration_coefficients()[0];
    for (auto* c : {capacitance_matrix_1, capacitance_matrix_2}) {
        if (c == nullptr)
            continue;
        c->vector_product(dx.data(), work.data());
        gv::add(residue.data() + 1, work.data() + 1, a0, n);
    }
}

void newton_tran::form_krylov_jac() {
    newton::form_krylov_jac();
    double const a0 = integration_coefficients()[0];
    if (capacitance_matrix_1 != nullptr)
        krylov_terms.emplace_back(a0, capacitance_matrix_1);
    if (capacitance_matrix_2 != nullptr)
        krylov_terms.emplace_back(a0, capacitance_matrix_2);
}

void newton_tran::form_ef_jac() {
    if (!ef_dense[0] || !ef_dense[1])
        return;
    int const m = ef_dense[0]->rows;
    double const* a = integration_coefficients();
    matrix::dmp_matrix j(m, m), e(m, m);
    for (auto* g : {gl, gnl})
        if (g != nullptr)
            g->add_to_dmp(j, 1.0);
    for (auto* c : {capacitance_matrix_1, capacitance_matrix_2})
        if (c != nullptr)
            c->add_to_dmp(j, a[0]);
    for (auto const& c : ef_sparse)
        if (c)
            c->add_to_dmp(e, -a[1]);
    // M = E + (a2 / a1) E_prev; E is kept for the next point.
    matrix::dmp_matrix mm(m, m);
    mm.copy_from(*ef_dense[1]);
    mm.scale(a[1] != 0.0 ? a[2] / a[1] : 0.0);
    mm.add(e);
    ef_dense[1]->copy_from(e);
    for (int k = 0; k < 2; ++k) {
        matrix::ija const* cap = k == 0 ? capacitance_matrix_1 : capacitance_matrix_2;
        if (cap != nullptr && ef_sparse[k])
            ef_sparse[k]->copy(*cap);
    }
    j.solve_mrhs(mm);
    ef_dense[0]->copy_from(mm);
}

bool newton_tran::is_limiting() {
    if (!input.lim)
        return newton::is_limiting();
    bool const limited =
        (circuit->get_device_output().flags & devices::device_output::evLimited) != 0;
    if (limited) {
        if (limiting_state == 0) {
            limiting_state = 1;
            max_iterations = limiting_iteration_limit;
        }
        return true;
    }
    if (limiting_state == 1) {
        limiting_state = 2;
        max_iterations = std::min(limiting_iteration_limit, iterations + limiting_extra_iterations);
    }
    return newton::is_limiting();
}

bool newton_tran::renews_kcl_after_rhs() {
    // form_rhs_norton changes the right-hand side after form_rhs's pass.
    bool const norton = (control & norton_part) != 0 && gnorton != nullptr && gnorton->nonzeros > 0;
    // kcl_step_converged's own tests, in its order; is_limiting gives the same answer again.
    return fresh_kcl() && !norton && !is_limiting() && (control & skip_kcl) == 0;
}

void newton_tran::check_kcl() {
    std::uint64_t failing = 0;
    bool tested = false;
    if (kcl_from_rhs.renewed) {
        tested = kcl_from_rhs.tested;
        failing = kcl_from_rhs.failing;
    } else if (fresh_kcl()) {
        tested = update_kcl_tolerance(failing);
    }
    kcl_from_rhs = renewed_kcl{};
    if (tested)
        kcl_verdict(failing);
    else
        check_kcl_lazy();
}

bool newton_tran::update_kcl_tolerance(std::uint64_t& failing) {
    // form_rhs summed the conductance magnitudes at this x: the same additions as the
    // product's.
    bool const summed = gl != nullptr && conductance_magnitudes_ready;
    conductance_magnitudes_ready = false;
    return renew_kcl_tolerance(
        failing, summed, [](std::size_t, std::size_t) {}, [] {});
}

template <class Before, class After>
bool newton_tran::renew_kcl_tolerance(std::uint64_t& failing, bool summed, Before const& before,
                                      After const& after) {
    double* x = solution();
    std::size_t const n = unknowns();
    double const a0 = integration_coefficients()[0];
    double const* x1 = results.solutions[1];
    double* v = integration_vector.data();
    v[0] = 0.0;
    double const step_vntol = vntol;
    double const* m = summed ? conductance_magnitudes.data() : nullptr;
    matrix::ija const* g = gl;
    double const f = reltol;
    double* y = rhs_abs;
    // One parallel pass over the rows instead of four: reltol |G| |x|, the charge tolerances
    // v, each capacitance's |C| v, with the KCL checker's tolerances and test of the listed
    // nodes among the rows. Every row takes its additions in the order of separate passes.
    // |C| v reads v across the rows, beyond a piece's own: in pieces it makes node k's v
    // itself, with the very operations that write it, so no piece waits for the others'.
    auto const tolerance = [x, x1, step_vntol, a0](std::size_t i) {
        return (std::fabs(x[i] - x1[i]) + step_vntol) * 8.0 * a0;
    };
    auto const conductance_rows = [x, v, n, m, g, f, y, &tolerance](std::size_t first,
                                                                    std::size_t last) {
        if (m != nullptr) {
            auto const stored = static_cast<std::size_t>(std::max(g->rows, 0)) + 1;
            double const* __restrict const mm = m;
            double* __restrict const yy = y;
            for (std::size_t r = first; r < last && r < stored; ++r)
                yy[r] += f * mm[r];
        } else if (g != nullptr) {
            g->add_vector_product_abs_rows([x](int c) { return x[c]; }, f, y, first, last);
        }
        for (std::size_t i = first; i < last && i <= n; ++i)
            v[i] = tolerance(i);
    };
    std::array<matrix::ija const*, 2> const caps{capacitance_matrix_1, capacitance_matrix_2};
    // v of node k as the piece that owns it writes it (v[0] and the entries past the unknowns
    // are not written by the pass).
    auto const made_v = [v, n, &tolerance](int k) {
        auto const i = static_cast<std::size_t>(k);
        return i >= 1 && i <= n ? tolerance(i) : v[i];
    };
    auto const written_v = [v](int k) { return v[k]; };
    auto const charge_rows = [y, caps](auto const& column, std::size_t first, std::size_t last) {
        for (matrix::ija const* c : caps)
            if (c != nullptr)
                c->add_vector_product_abs_rows(column, 1.0, y, first, last);
    };
    // The rows past the unknowns, as the whole products leave them.
    std::size_t tail = n + 1;
    for (matrix::ija const* c : {g, caps[0], caps[1]})
        if (c != nullptr)
            tail = std::max(tail, static_cast<std::size_t>(std::max(c->rows, 0)) + 1);
    solver::node_checker* const kcl = circuit->kcl_checker;
    bool const in_pieces = scan_detail::in_pieces(n);
    // On one thread the checker's own scan, which stops at the first failure, is quicker.
    bool const scans = kcl != nullptr && kcl->point_local() && in_pieces;
    double const* const residual = rhs;
    using row_scan = solver::node_checker::row_scan;
    auto const piece = [&](std::size_t begin, std::size_t end, row_scan const&) {
        before(begin, end);
        conductance_rows(begin + 1, end + 1);
        if (in_pieces)
            charge_rows(made_v, begin + 1, end + 1);
        else
            charge_rows(written_v, begin + 1, end + 1);
        return scans ? kcl->scan_rows(y, residual, 1.0, begin + 1, end + 1) : row_scan{};
    };
    if (scans)
        kcl->begin_renewal();
    row_scan const rows =
        scan_detail::reduce_pieces(n, row_scan{}, piece, &solver::node_checker::join_rows);
    after();
    conductance_rows(n + 1, tail);
    charge_rows(written_v, n + 1, tail);
    if (kcl == nullptr)
        return false;
    // A list not ascending, or with nodes past the unknowns, takes the checker's own passes.
    if (scans && kcl->finish_rows(rows, failing))
        return true;
    kcl->update_reference(rhs_abs);
    return false;
}

void newton_tran::check_update() {
    if (!first_iteration()) {
        if (step_change == 0.0)
            check_update_lazy();
        return;
    }
    double const* x = solution();
    double const* previous = input.coupl ? results.solutions[1] : nullptr;
    solver::node_checker* const nodes = circuit->node_upd_checker;
    // The node tolerances renewed and tested in one parallel pass when the test follows.
    bool const fused = nodes != nullptr && nodes->point_local() && step_change == 0.0 &&
                       scan_detail::in_pieces(nodes->listed_count());
    std::uint64_t failing = 0;
    if (fused && !nodes->take_trial(x, previous, dx.data(), failing))
        failing = nodes->renew_and_scan_rotating(x, previous, dx.data(), 1.0);
    for (solver::node_checker* c : {nodes, circuit->branch_upd_checker}) {
        if (c == nullptr || (c == nodes && fused))
            continue;
        if (previous != nullptr)
            c->update_reference(x, previous);
        else
            c->update_reference(x);
    }
    if (fused)
        update_verdict(failing, 1.0, true);
    else if (step_change == 0.0)
        check_update_lazy();
}

void newton_tran::lte_reference() {
    solver::node_checker* c = circuit->lte_checker;
    if (c == nullptr)
        return;
    if (input.coupl)
        c->update_reference(results.solutions[1], results.prediction);
    else
        c->update_reference(results.prediction);
}

void newton_tran::estimate_lte(bool renew_reference) {
    lte_ratio = 0.0;
    max_prediction_error = 0.0;
    worst_lte_node = 0;
    solver::node_checker* c = circuit->lte_checker;
    if (c == nullptr)
        return;
    double const* x = solution();
    double const* p = results.prediction;
    std::uint64_t const listed = std::min<std::uint64_t>(c->count, c->nodes.size());
    bool const skip_discontinuous = input.ddslte && discontinuous_nodes != nullptr;
    bool const serial = input.dis && discontinuous_nodes != nullptr;
    // The point-local reference is renewed in the estimate's own parallel pass, each node's
    // tolerance made before it is read.
    bool const fused =
        renew_reference && !serial && c->point_local() && scan_detail::in_pieces(listed);
    auto const* skipped = skip_discontinuous ? discontinuous_nodes : nullptr;
    // The vectors of the renewal's reference, as lte_reference takes them.
    double const* previous = results.solutions[1];
    double const* const reference_v = input.coupl ? previous : p;
    double const* const reference_w = input.coupl ? p : nullptr;
    // The update's pass may have made the same renewal (or none) and estimate already.
    bool const tried = !serial && skipped == nullptr && (fused || !renew_reference);
    if (solver::node_checker::row_worst worst;
        tried && (fused ? c->take_worst_trial(reference_v, reference_w, x, p, worst)
                        : c->take_worst_trial(nullptr, nullptr, x, p, worst))) {
        max_prediction_error = worst.error;
        if (worst.found) {
            lte_ratio = worst.ratio;
            worst_lte_node = c->nodes[worst.worst];
        }
        result.mxlte = worst_lte_node;
        return;
    }
    if (renew_reference && !fused)
        lte_reference();
    if (fused)
        c->begin_renewal();
    // Every node that takes the lead on the way is marked discontinuous: that needs the serial
    // order. Otherwise only the first largest ratio counts, which the pieces find as well.
    if (serial) {
        for (std::uint64_t k = 0; k < listed; ++k) {
            std::uint64_t const i = c->nodes[k];
            if (skip_discontinuous && discontinuous_nodes->count(i) != 0)
                continue;
            double const error = std::fabs(x[i] - p[i]);
            max_prediction_error = std::max(max_prediction_error, error);
            double const ratio = error / c->tolerance[i];
            if (ratio > lte_ratio) {
                lte_ratio = ratio;
                worst_lte_node = i;
                discontinuous_nodes->insert(i);
            }
        }
    } else {
        // Node i's tolerance, renewed (Renew: 1 from the prediction, 2 from the previous
        // solution and the prediction, as lte_reference makes it) or as it stands.
        auto const entry = [c, x, p, skipped, previous]<int Renew>(std::size_t k, double& ratio,
                                                                   double& error) {
            std::uint64_t const i = c->nodes[k];
            double const tolerance = Renew == 2   ? c->renew(i, previous, p)
                                     : Renew == 1 ? c->renew(i, p)
                                                  : c->tolerance[i];
            if (skipped != nullptr && skipped->count(i) != 0)
                return false;
            error = std::fabs(x[i] - p[i]);
            ratio = error / tolerance;
            return true;
        };
        auto const worst_with = [&entry, listed]<int Renew>() {
            return scan_detail::find_worst(
                listed, [&entry](std::size_t k, double& ratio, double& error) {
                    return entry.template operator()<Renew>(k, ratio, error);
                });
        };
        scan_detail::worst_entry const worst = !fused        ? worst_with.template operator()<0>()
                                               : input.coupl ? worst_with.template operator()<2>()
                                                             : worst_with.template operator()<1>();
        max_prediction_error = worst.error;
        if (worst.found) {
            lte_ratio = worst.ratio;
            worst_lte_node = c->nodes[worst.index];
        }
    }
    result.mxlte = worst_lte_node;
}

void newton_tran::check_solution() {
    newton::check_solution();
    double* x = solution();
    std::size_t const n = unknowns();
    if ((status.flags & newton_status::solution_sane) == 0) {
        if (!gv::is_finite(x + 1, n))
            message = "nan in solution";
        return;
    }
    solver::node_checker const* lte = circuit->lte_checker;
    auto const margin_at_worst = [&] {
        if (lte_ratio <= 0.0 || lte == nullptr)
            return csFreeMargin;
        return lte->tolerance[worst_lte_node] /
               std::fabs(x[worst_lte_node] - results.prediction[worst_lte_node]);
    };
    bool const lte_only =
        (circuit->get_device_output().flags & devices::device_output::evDiscontinuous) != 0 ||
        input.dslte;
    if (lte_only) {
        max_update = 0.0;
        estimate_lte(first_iteration());
        lte_margin = margin_at_worst();
        return;
    }
    bool renew = false;
    if (first_iteration() || step_change != 0.0) {
        max_update = update_norm_found ? update_norm : scan_detail::norm_inf(dx.data() + 1, n);
        if (max_update > max_update_limit) {
            status.flags &= ~(newton_status::update_ok | newton_status::solution_sane);
            message = "delta maxed out: " + boost::lexical_cast<std::string>(max_update) + "  " +
                      boost::lexical_cast<std::string>(max_update_limit);
            return;
        }
        renew = first_iteration();
    }
    estimate_lte(renew);
    bool const no_nodes = lte == nullptr || lte->count == 0;
    if (no_nodes) {
        lte_margin = csFreeMargin;
        check_vsectol(0.0);
    } else if (lte_ratio > 0.0) {
        lte_margin = margin_at_worst();
        if (lte_margin < csFailMargin) {
            record_failure(worst_lte_node, fail_lte, max_prediction_error);
            status.flags |= newton_status::update_ok | newton_status::kcl_ok;
            status.flags &= ~(newton_status::solution_sane | newton_status::lte_ok);
            if (lte_margin < csMarginFloor)
                lte_margin = csMarginFloor;
        } else {
            check_vsectol(max_prediction_error);
        }
    } else {
        lte_margin = csFreeMargin;
        check_vsectol(max_prediction_error);
    }
    if (input.coupl && !is_converged())
        check_stepsize();
    else
        step_change = 0.0;
}

bool newton_tran::wants_update_norm() const {
    return first_iteration() || step_change != 0.0;
}

solver::node_checker* newton_tran::wants_update_trial(double const*& w) {
    w = input.coupl ? results.solutions[1] : nullptr;
    // check_update's fused renewal as things stand before the check (check_solution may still
    // change them, and then check_update does its own). Limiting, read as is_limiting reads it
    // without its change of state, skips the update's test.
    solver::node_checker* const nodes = circuit->node_upd_checker;
    auto const flags = circuit->get_device_output().flags;
    bool const limiting = (flags & devices::device_output::evNonConvergence) != 0 ||
                          (input.lim && (flags & devices::device_output::evLimited) != 0);
    if (!first_iteration() || limiting || step_change != 0.0 || nodes == nullptr ||
        !nodes->point_local() || !scan_detail::in_pieces(nodes->listed_count()))
        return nullptr;
    return nodes;
}

solver::node_checker* newton_tran::wants_worst_trial(double const*& v, double const*& w,
                                                     double const*& p) {
    // estimate_lte's pass as things stand before the check (an update over its limit or an
    // insane solution ends the check before it): on the first iteration with the point-local
    // renewal, on later ones (v null) without one.
    bool const renews = first_iteration();
    p = results.prediction;
    v = !renews ? nullptr : (input.coupl ? results.solutions[1] : p);
    w = renews && input.coupl ? p : nullptr;
    solver::node_checker* const c = circuit->lte_checker;
    // Discontinuous nodes are skipped or marked in the estimate itself.
    bool const marks = discontinuous_nodes != nullptr && (input.dis || input.ddslte);
    if (marks || c == nullptr || (renews && !c->point_local()) ||
        !scan_detail::in_pieces(c->listed_count()))
        return nullptr;
    return c;
}

void newton_tran::check_vsectol(double error) {
    if (vsectol > 0.0 && error > 0.0 &&
        error * circuit->get_device_input().previous_step > vsectol) {
        status.flags &= ~(newton_status::update_ok | newton_status::solution_sane);
        message = "vsectol";
        status.flags |= newton_status::kcl_ok;
    }
}

void newton_tran::check_stepsize() {
    double const ratio = lte_ratio / 27.0;
    if (ratio >= step_ratio_low && ratio <= step_ratio_high) {
        step_change = 0.0;
        return;
    }
    double const g = std::max(0.1, 3.0 * std::cbrt(lte_target * lte_margin));
    double const h = results.steps[0];
    double const c = g * h > max_step ? max_step : std::max(min_step, g * h);
    double h_new = c;
    bool restore = false;
    bool const continues =
        h == initial_step || (h < initial_step && h >= c) || (h >= initial_step && h <= c);
    if (!continues) {
        input.coupl = false;
        if (initial_step >= h) {
            step_change = 0.0;
            return;
        }
        h_new = initial_step; // undo an increase
        restore = true;
    }
    step_change = h_new / h - 1.0;
    if (step_change > -0.1 && step_change < 0.3 && !restore) {
        step_change = 0.0;
        return;
    }
    if (step_change > 0.0) {
        ++forward_change_count;
        forward_change_sum += step_change;
    } else {
        ++backward_change_count;
        backward_change_sum += step_change;
    }
    std::size_t const n = unknowns();
    double* x = solution();
    gv::sub(dx.data() + 1, x + 1, n);
    initial_step = h;
    results.steps[0] = h_new;
    circuit->get_device_input().time = h_new + last_time;
    if ((circuit->get_device_input().mode_flags & devices::device_input::evSourceScale) != 0) {
        double& source_ratio = circuit->get_device_input().source_scale_ratio;
        if (source_ratio < 1.0)
            source_ratio = (h_new + last_time) / ((last_time + h) / source_ratio);
    }
    result.modts = h_new;
    result.hmodt = true;
    results.compute_time_coefs(static_cast<std::uint32_t>(input.ordi));
    results.extrapolate(static_cast<std::uint32_t>(input.ordp));
    circuit->update_sources();
    if (restore) {
        std::copy(saved_solution.begin() + 1,
                  saved_solution.begin() + 1 + static_cast<std::ptrdiff_t>(n), x + 1);
    } else if (g > 0.5 && results.levels >= 3) {
        if (h_new > h)
            std::copy(x + 1, x + 1 + n, saved_solution.begin() + 1);
        gv::extrapolate(x + 1, h_new - h, x + 1, h, results.solutions[1] + 1, results.steps[1],
                        results.solutions[2] + 1, n);
    } else {
        std::copy(results.prediction + 1, results.prediction + 1 + n, x + 1);
    }
    ++max_iterations;
    status.flags &= ~(newton_status::update_ok | newton_status::kcl_ok);
    status.flags |= newton_status::solution_sane | newton_status::lte_ok;
    message = "check step size";
    gv::add(dx.data() + 1, x + 1, n);
}

void newton_tran::check_with_looser_tols(double factor) {
    if ((status.flags & newton_status::kcl_ok) == 0)
        check_looser_kcl(factor);
    if ((status.flags & newton_status::update_ok) == 0)
        check_looser_update(factor);
    if (is_converged())
        finalize();
}

void newton_tran::finalize() {
    std::size_t const n = unknowns();
    double* x = solution();
    // After an update that ended the loop, its own pass has answered the test.
    if (is_converged() && !solution_scanned && !scan_detail::all_finite(x + 1, n)) {
        status.flags &=
            ~(newton_status::update_ok | newton_status::solution_sane | newton_status::finite);
        message = "nan in solution";
        if (osprey::options::instance().get_option_as<bool>("cml::stats"))
            std::cout << "Got NaN in the solution vector" << std::endl;
    } else if ((status.flags & newton_status::devices_current) == 0 &&
               capacitance_matrix_1 != nullptr) {
        // The devices were last evaluated before the final update: the charges take C dx,
        // each row's sum added as soon as it is made.
        matrix::ija const* c = capacitance_matrix_1;
        if (c->size > n) {
            double const* d = dx.data();
            double* q = results.charges[0];
            scan_detail::for_each_piece(n, [c, d, q](std::size_t begin, std::size_t end) {
                c->add_vector_product_rows(d, q, begin + 1, end + 1);
            });
        } else {
            capacitance_matrix_1->vector_product(dx.data(), work.data());
            scan_detail::add(results.charges[0] + 1, work.data() + 1, n);
        }
    }
    newton::finalize();
}

void newton_tran::print_timer() {
    newton::print_timer();
    if (forward_change_count > 0)
        std::cout << "#Fwd Step Changes = " << forward_change_count << ", Average Change Size = "
                  << 100.0 * forward_change_sum / static_cast<double>(forward_change_count) << "%"
                  << std::endl;
    if (backward_change_count > 0)
        std::cout << "#Bcd Step Changes = " << backward_change_count << ", Average Change Size = "
                  << 100.0 * backward_change_sum / static_cast<double>(backward_change_count) << "%"
                  << std::endl;
}

bool newton_tran::save(save_restore& store) const {
    if (store.data.count(csRestartSection) != 0 || store.pieced.count(csRestartSection) != 0) {
        glError.do_named_packet("RESTART-2", std::string("newton data"));
        return false;
    }
    // The record goes to the store as its pieces: the head, then each section behind its
    // length. Joining them copied a large circuit's megabytes on this thread, faulting in
    // the record's pages one by one while the others waited. The sections read apart from one
    // another, so they are made side by side.
    auto const list = checkers();
    std::size_t const count = list.size() + 2;
    std::vector<std::string> pieces(1 + 2 * count);
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t k) {
        std::string& section = pieces[2 + 2 * k];
        if (k < list.size())
            section = list[k] != nullptr ? list[k]->running_state() : std::string();
        else if (k == list.size())
            section = latency_state();
        else
            section = capacitance_state();
        save_restore::append_word(pieces[1 + 2 * k], section.size());
    });
    std::string& head = pieces[0];
    save_restore::append_double(head, lte_ratio);
    auto const low = static_cast<std::int64_t>(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(worst_lte_node)));
    save_restore::append_word(head, static_cast<std::uint64_t>(low));
    // Then each convergence test's running state, as a length and its bytes (0 for a test the
    // circuit does not have), the latency state and the capacitance state, each likewise.
    return store.set_pieces(csRestartSection, std::move(pieces));
}

std::string newton_tran::capacitance_state() const {
    matrix::ija const* c = capacitance_matrix_2;
    std::size_t const n = c != nullptr && c->values != nullptr
                              ? static_cast<std::size_t>(std::max(c->nonzeros, 0))
                              : 0;
    std::string out;
    out.reserve(8 * (n + 1));
    save_restore::append_word(out, n);
    if (n > 0)
        save_restore::append_doubles(out, c->values, n);
    return out;
}

bool newton_tran::restore_capacitance_state(std::string const& bytes) {
    matrix::ija* c = capacitance_matrix_2;
    std::size_t const n = c != nullptr && c->values != nullptr
                              ? static_cast<std::size_t>(std::max(c->nonzeros, 0))
                              : 0;
    std::istringstream in(bytes);
    std::uint64_t count = 0;
    // The count is checked against this matrix before any value is read.
    if (!save_restore::read_word(in, count) || count != n || bytes.size() != 8 * (n + 1))
        return false;
    for (std::size_t k = 0; k < n; ++k)
        static_cast<void>(save_restore::read_double(in, c->values[k]));
    return true;
}

std::string newton_tran::latency_state() const {
    std::vector<solver::node_dmu*> const none;
    auto const& nodes = circuit != nullptr ? circuit->dmu_nodes : none;
    std::string out;
    out.reserve(8 * (dx.size() + 2 * nodes.size() + 2));
    save_restore::append_word(out, dx.size());
    save_restore::append_doubles(out, dx.data(), dx.size());
    save_restore::append_word(out, nodes.size());
    for (solver::node_dmu const* d : nodes) {
        save_restore::append_double(out, d->change);
        save_restore::append_word(out, d->latent ? 1U : 0U);
    }
    return out;
}

bool newton_tran::restore_latency_state(std::string const& bytes) {
    std::istringstream in(bytes);
    std::uint64_t n = 0;
    if (!save_restore::read_word(in, n) || n != dx.size() || bytes.size() < 8 * (n + 2))
        return false;
    std::uint64_t const m = circuit->dmu_nodes.size();
    std::vector<double> updates(n);
    for (double& d : updates)
        static_cast<void>(save_restore::read_double(in, d));
    std::uint64_t count = 0;
    if (!save_restore::read_word(in, count) || count != m || bytes.size() != 8 * (n + 2 + 2 * m))
        return false;
    dx = std::move(updates);
    for (solver::node_dmu* d : circuit->dmu_nodes) {
        std::uint64_t latent = 0;
        static_cast<void>(save_restore::read_double(in, d->change));
        static_cast<void>(save_restore::read_word(in, latent));
        d->latent = latent == 1;
    }
    return true;
}

std::array<solver::node_checker*, 4> newton_tran::checkers() const {
    if (circuit == nullptr)
        return {};
    return {circuit->kcl_checker, circuit->node_upd_checker, circuit->branch_upd_checker,
            circuit->lte_checker};
}

bool newton_tran::restore_running_state() {
    bool ok = true;
    auto const list = checkers();
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (list[k] != nullptr && !restored_states[k].empty())
            ok = list[k]->restore_running_state(restored_states[k]) && ok;
        restored_states[k].clear();
    }
    if (circuit != nullptr && !restored_states[4].empty())
        ok = restore_latency_state(restored_states[4]) && ok;
    restored_states[4].clear();
    if (!restored_states[5].empty())
        ok = restore_capacitance_state(restored_states[5]) && ok;
    restored_states[5].clear();
    return ok;
}

void newton_tran::keep_running_state() {
    // At every accepted point: the vectors are copied in one parallel pass, the node records'
    // part in another; one thread alone took a tenth of a large circuit's transient while the
    // others waited. The checkers copy their vectors only where a later point changes them.
    for (solver::node_checker* c : checkers())
        if (c != nullptr)
            c->keep_running();
    if (circuit == nullptr)
        return;
    std::array<scan_detail::copy_span, 2> copies;
    std::size_t count = 0;
    accepted_dx.resize(dx.size());
    copies[count++] = {dx.data(), dx.size(), accepted_dx.data()};
    if (matrix::ija const* c = capacitance_matrix_2; c != nullptr && c->values != nullptr) {
        accepted_capacitance.resize(static_cast<std::size_t>(std::max(c->nonzeros, 0)));
        copies[count++] = {c->values, accepted_capacitance.size(), accepted_capacitance.data()};
    } else {
        accepted_capacitance.clear();
    }
    std::size_t const nodes = circuit->dmu_nodes.size();
    accepted_changes.resize(nodes);
    accepted_latent.resize(nodes);
    solver::node_dmu* const* const records = circuit->dmu_nodes.data();
    double* const changes = accepted_changes.data();
    std::uint8_t* const latent = accepted_latent.data();
    auto const keep_records = [records, changes, latent](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            changes[k] = records[k]->change;
            latent[k] = records[k]->latent ? 1 : 0;
        }
    };
    std::span<scan_detail::copy_span const> const spans(copies.data(), count);
    std::size_t const total = scan_detail::spans_length(spans);
    if (scan_detail::in_pieces(total)) {
        // The copies and the records in one parallel pass, each piece a share of both.
        std::size_t const parts = osprey::slot_part_count();
        osprey::for_each_slot_part(parts, [&](std::size_t p) {
            scan_detail::copy_spans_range(spans, osprey::slot_range_start(p, parts, total),
                                          osprey::slot_range_start(p + 1, parts, total));
            keep_records(osprey::slot_range_start(p, parts, nodes),
                         osprey::slot_range_start(p + 1, parts, nodes));
        });
    } else {
        scan_detail::copy_all(spans);
        scan_detail::for_each_piece(nodes, keep_records);
    }
    accepted_kept = true;
}

void newton_tran::return_running_state() {
    for (solver::node_checker* c : checkers())
        if (c != nullptr)
            c->take_running();
    if (circuit == nullptr || !accepted_kept || accepted_dx.size() != dx.size() ||
        accepted_changes.size() != circuit->dmu_nodes.size())
        return;
    std::copy(accepted_dx.begin(), accepted_dx.end(), dx.begin());
    if (matrix::ija* c = capacitance_matrix_2;
        c != nullptr && c->values != nullptr &&
        accepted_capacitance.size() == static_cast<std::size_t>(std::max(c->nonzeros, 0)))
        std::copy(accepted_capacitance.begin(), accepted_capacitance.end(), c->values);
    for (std::size_t k = 0; k < circuit->dmu_nodes.size(); ++k) {
        circuit->dmu_nodes[k]->change = accepted_changes[k];
        circuit->dmu_nodes[k]->latent = accepted_latent[k] != 0;
    }
}

bool newton_tran::restore(save_restore& store) {
    // Read back from a file the section is whole; in the store that saved it, in pieces.
    std::string joined;
    std::string const* found = store.find_record(csRestartSection, joined);
    // A missing or short section keeps the defaults.
    if (found == nullptr || found->size() < 16)
        return true;
    std::string const& bytes = *found;
    std::istringstream in(bytes);
    double ratio = 0.0;
    std::uint64_t node = 0;
    if (!save_restore::read_double(in, ratio) || !save_restore::read_word(in, node))
        return true;
    lte_ratio = ratio;
    worst_lte_node = static_cast<std::uint32_t>(node);
    result.mxlte = worst_lte_node;
    // The tests' states (files from before they were kept end here); each length is checked
    // against what is left before its bytes are taken.
    for (std::string& state : restored_states) {
        std::uint64_t length = 0;
        state.clear();
        if (!save_restore::read_word(in, length))
            break;
        auto const at = static_cast<std::uint64_t>(in.tellg());
        if (length > bytes.size() - at)
            return false;
        state = bytes.substr(at, length);
        in.seekg(static_cast<std::streamoff>(at + length));
    }
    return true;
}

std::uint64_t newton_tran::get_self_size() const {
    return sizeof(newton_tran);
}

std::uint64_t newton_tran::get_newton_size() const {
    std::uint64_t bytes = newton::get_newton_size();
    if (!integration_vector.empty())
        bytes += sizeof(double) * vector_length();
    bytes += repeat->get_mem_usage();
    return bytes;
}

} // namespace voltaic::newton
