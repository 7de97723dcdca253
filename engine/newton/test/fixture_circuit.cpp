/*
 * Builds a small circuit from test devices and serves the Newton solvers' calls on it, counting
 * what they ask for. Building first collects the matrix positions that the devices' stamps want,
 * turns them into compressed-row parts plus one ordered solver matrix, and then ties the loaders
 * to the stamps. A device pass writes new values into slots inside the devices; a later load call
 * carries them from there into the nonlinear matrices and the right-hand-side vectors. The build
 * must therefore come after the last device is added and before any pass or load.
 */
#include "fixture_circuit.h"

#include "voltaic/simulation/option_table.h"

#include "granite/circuit/flattened/exceptions.h"
#include "osprey/options.h"
#include "osprey/slot_parts.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <utility>

namespace newton_test {

namespace {

using cell = std::pair<int, int>;

// A solver-matrix stand-in that only records the positions entries insert.
class pattern_recorder : public voltaic::matrix::matrix {
public:
    [[nodiscard]] int rows() const override { return 0; }
    [[nodiscard]] int nonzeros() const override { return static_cast<int>(cells.size()); }
    void insert_element(int r, int c, double) override {
        // Index 0 is ground, which has no row or column, so a resistor from node 2 to ground
        // leaves only the cell (2,2).
        if (r > 0 && c > 0)
            cells.insert({r, c});
    }
    // A set, so devices sharing a cell count it once, and its order by row and then column is what
    // ija_of relies on.
    std::set<cell> cells;
};

std::set<cell> positions(std::vector<voltaic::solver::stamp*> const& list) {
    pattern_recorder rec;
    for (auto* s : list)
        s->insert_elements(rec);
    return rec.cells;
}

// Rows up to the last one with an entry (an empty matrix has none), built for n + 1.
std::unique_ptr<voltaic::matrix::ija> ija_of(int size, std::set<cell> const& cells) {
    int const n = cells.empty() ? 0 : cells.rbegin()->first;
    auto m = std::make_unique<voltaic::matrix::ija>(n, static_cast<int>(cells.size()));
    // The size covers all equations plus ground even when the last rows have no entries and n is
    // smaller.
    m->size = static_cast<std::uint64_t>(size) + 1;
    std::vector<int> counts(static_cast<std::size_t>(n) + 1, 0);
    for (auto const& [r, c] : cells)
        ++counts[static_cast<std::size_t>(r)];
    m->row_starts[0] = 0;
    // Running sum of the row counts: cells (1,1), (1,2), (3,3) give counts 2, 0, 1 and row_starts
    // 0, 2, 2, 3, so empty row 2 starts and ends at 2.
    for (int r = 1; r <= n; ++r)
        m->row_starts[r] = m->row_starts[r - 1] + counts[static_cast<std::size_t>(r)];
    // The cells come sorted by row, so writing the columns one after another puts each into its
    // own row's range.
    int k = 0;
    for (auto const& [r, c] : cells)
        m->col_index[k++] = c;
    return m;
}

// Needs the column indices of m filled in, so it runs only after ija_of has made the matrix.
void find_all(std::vector<voltaic::solver::stamp*> const& list, voltaic::matrix::ija& m) {
    for (auto* s : list)
        s->find_elements(m);
}

} // namespace

// Returns a value so that it can initialise a member, which puts the registration ahead of the
// device input's construction.
bool register_engine_options() {
    voltaic::register_options(osprey::options::instance());
    return true;
}

// Sets each listed option outright, replacing a value a test gave it earlier; tests that want
// other values set them after this call.
void register_solver_options() {
    auto& o = osprey::options::instance();
    voltaic::register_options(o);
    o.set_option_as<bool>("cml::matrix_testing", false);
    o.set_option_as<std::string>("cml::matrix_dump_format", "");
    for (char const* name : {"parallel_gmin", "stick_slip_limiting", "cml::mat_cond", "cml::stats",
                             "cml::ef", "pst_skip_newton", "cml::pst_debug"})
        o.set_option_as<bool>(name, false);
    o.set_option_as<bool>("src_squelching", true);
    o.set_option_as<int>("cml::testmode", 0);
    o.set_option_as<int>("itl2", 300);
    o.set_option_as<double>("temp_scale_tol", 100.0);
    o.set_option_as<double>("pst_ramp_time", 1e6);
    o.set_option_as<double>("pst_stop_time", 1e14);
    o.set_option_as<int>("pst_points", 20000);
    o.set_option_as<int>("pst_iterations", 15);
    o.set_option_as<int>("pst_resets", 100);
}

// The solution history gets its real size and its memory in build, once the equation count is
// fixed.
fixture_circuit::fixture_circuit(std::vector<node_info> nodes, std::uint64_t levels)
    : node_table(std::move(nodes)), results(levels, 1) {}

fixture_circuit::~fixture_circuit() = default;

// Runs in a fixed order: reserve, patterns, solver matrix ordering, element lookup, loaders,
// mapping, and last the pointers the solvers read. A device added afterwards has no entries in any
// of these.
void fixture_circuit::build() {
    int const n = static_cast<int>(node_table.size());
    // One more than the nodes, as index 0 is ground: three nodes give 4, and vectors are indexed 0
    // to 3 with equation i described by node_table[i - 1].
    equation_count = static_cast<std::uint64_t>(n) + 1;
    results.size = equation_count;
    results.allocate_solution_mem();
    // Devices hand over the addresses of their own value members here, so they must stay alive and
    // in place; holding them by unique_ptr keeps them put when the vector grows.
    for (auto& d : devices)
        d->reserve(stamp_store);

    auto const& st = stamp_store;
    // Every node voltage has a diagonal position (the damping matrix's); branch rows have
    // none of their own.
    std::set<cell> diagonal;
    for (int i = 1; i <= n; ++i)
        if ((node_table[static_cast<std::size_t>(i) - 1].flags & node_branch) == 0)
            diagonal.insert({i, i});
    gl = ija_of(n, positions(st.linear_static));
    gnl = ija_of(n, positions(st.nonlinear_static));
    cl = ija_of(n, positions(st.linear_dynamic));
    cnl = ija_of(n, positions(st.nonlinear_dynamic));
    gmin_ija = ija_of(n, positions(st.parallel_gmin));
    gnorton = ija_of(n, positions(st.norton));
    damping = ija_of(n, diagonal);

    // The solver matrix holds every position; it is ordered once on diagonally dominant values.
    std::set<cell> all = diagonal;
    for (auto const* list : {&st.linear_static, &st.nonlinear_static, &st.linear_dynamic,
                             &st.nonlinear_dynamic, &st.parallel_gmin, &st.norton}) {
        auto const p = positions(*list);
        all.insert(p.begin(), p.end());
    }
    // Only the pattern and rough sizes matter here. A voltage source at node a with branch k
    // brings just (a,k) and (k,a), both 1.0, so row k may have no diagonal to pivot on.
    for (auto const& [r, c] : all)
        matrix.insert_element(r, c, r == c ? 10.0 : 1.0);
    matrix.assemble();
    matrix.preorder();
    // Large grids fill in more than the matrix's default limit allows; the fixture takes any
    // fill rather than the engine's retry, and an ordering that still fails is no circuit.
    if (!matrix.reorder(0.01, 0.0, 1000, true))
        throw std::runtime_error("the fixture's solver matrix cannot be ordered");

    find_all(st.linear_static, *gl);
    find_all(st.nonlinear_static, *gnl);
    find_all(st.linear_dynamic, *cl);
    find_all(st.nonlinear_dynamic, *cnl);
    find_all(st.parallel_gmin, *gmin_ija);
    find_all(st.norton, *gnorton);
    // Linear and parallel-gmin values are loaded once, since load_stamps_jac refreshes only the
    // nonlinear parts. A device whose linear value changes after the build would not be seen.
    stamp_store.load_linear_static();
    stamp_store.load_linear_dynamic();
    for (auto* s : stamp_store.parallel_gmin)
        s->load();

    std::vector<voltaic::solver::matrix_pair> pairs;
    stamp_store.setup_nonlinear_static(pairs);
    static_loader.set_dimension(equation_count);
    static_loader.setup(pairs, &gnl->values[gnl->nonzeros]);
    stamp_store.setup_nonlinear_dynamic(pairs);
    dynamic_loader.set_dimension(equation_count);
    dynamic_loader.setup(pairs, &cnl->values[cnl->nonzeros]);
    // Sources and static nonlinear currents share one loader and so end up summed in rhs; dynamic
    // stamps go to charge_loader alone. Each loader's setup follows its last registration.
    rhs_loader.set_size(equation_count);
    stamp_store.setup_source_rhs_singles(&rhs_loader);
    stamp_store.setup_source_rhs_pairs(&rhs_loader);
    stamp_store.setup_static_rhs_pairs(&rhs_loader);
    rhs_loader.setup();
    charge_loader.set_size(equation_count);
    stamp_store.setup_dynamic_rhs_pairs(&charge_loader);
    charge_loader.setup();

    // Mapping waits until the solver matrix has been assembled and ordered.
    for (auto* m :
         {gl.get(), gnl.get(), cl.get(), cnl.get(), gmin_ija.get(), gnorton.get(), damping.get()})
        m->map(matrix);
    linear_conductance = gl.get();
    nonlinear_conductance = gnl.get();
    norton_conductance = gnorton.get();
    gmin_matrix = gmin_ija.get();
    damping_matrix = damping.get();
    linear_capacitance = cl.get();
    nonlinear_capacitance = cnl.get();
    for (auto* v : {&rhs_vector, &abs_vector, &charge_vector, &charge_abs_vector})
        v->assign(equation_count, 0.0);
    // These point into the vectors' storage, so later code may refill the vectors but must not
    // resize them.
    rhs = rhs_vector.data();
    rhs_abs = abs_vector.data();
    charge_rhs = charge_vector.data();
    charge_abs = charge_abs_vector.data();
    norton_pairs = stamp_store.norton_rhs_pairs;

    // Makes a checker listing the equations whose flags pass the test. Counting starts at 1, so
    // ground is never listed, and the list is sized before nodes are added.
    auto const checker = [this](std::string const& name, auto&& listed) {
        auto c = std::make_unique<voltaic::solver::node_checker>(equation_count);
        c->name = name;
        std::vector<std::uint64_t> list;
        for (std::uint64_t i = 1; i < equation_count; ++i)
            if (listed(node_table[i - 1].flags))
                list.push_back(i);
        c->resize_list(list.size());
        for (auto i : list)
            c->add_node(i);
        return c;
    };
    auto const nonlinear = [](std::uint32_t f) { return (f & node_nonlinear) != 0; };
    auto const branch = [](std::uint32_t f) { return (f & node_branch) != 0; };
    // The two update lists split the KCL list between them: a nonlinear equation is in branch_upd
    // if it is a branch and in node_upd otherwise. The LTE list ignores the nonlinear flag.
    kcl = checker("kcl_checker", nonlinear);
    node_upd =
        checker("node_upd_checker", [&](std::uint32_t f) { return nonlinear(f) && !branch(f); });
    branch_upd =
        checker("branch_upd_checker", [&](std::uint32_t f) { return nonlinear(f) && branch(f); });
    lte = checker("lte_checker", [&](std::uint32_t f) { return !branch(f); });
    kcl_checker = kcl.get();
    node_upd_checker = node_upd.get();
    branch_upd_checker = branch_upd.get();
    lte_checker = lte.get();
    system.jacobian = &matrix;
}

// Shared by the four evaluate variants; a null latency means that every device is evaluated.
void fixture_circuit::run(double* x, bool rhs_only, double const* dx, std::uint8_t const* latency) {
    (void)dx;
    // Cleared first because the devices' reports are OR-ed together below.
    output.reset_status();
    eval_inputs const in{x, input.mode_flags, input.source_scale_ratio};
    bool skipped_any = false;
    for (auto& d : devices) {
        if (latency != nullptr && d->latency_capable()) {
            auto const p = d->pins();
            // Zero marks a latent node and ground always counts as latent, so a cubic with pins
            // {a, 0} is skipped as soon as latency[a] is 0. Its slots then keep the values of its
            // last evaluation.
            if (std::all_of(p.begin(), p.end(),
                            [&](std::uint64_t i) { return i == 0 || latency[i] == 0; })) {
                ++d->dmu_updates;
                skipped_any = true;
                continue;
            }
        }
        d->evaluate(in, rhs_only);
        ++(rhs_only ? d->rhs_evaluations : d->full_evaluations);
        if (d->report != 0) {
            output.flags |= d->report;
            output.valid = true;
        }
    }
    (void)skipped_any;
    passes += latency != nullptr ? (rhs_only ? 'm' : 'l') : (rhs_only ? 'r' : 'f');
}

void fixture_circuit::evaluate(double* x, bool limiting) {
    // A reference, so the limiting bit stays in the input after the pass and later right-hand-side
    // or latency passes see the last choice made here.
    auto& mode = input.mode_flags;
    mode = limiting ? (mode | device_input::evLimiting)
                    : (mode & ~std::uint32_t{device_input::evLimiting});
    ++full_passes;
    run(x, false, nullptr, nullptr);
}

void fixture_circuit::evaluate_all(double* x, bool limiting) {
    evaluate(x, limiting);
}

void fixture_circuit::evaluate_rhs(double* x) {
    ++rhs_passes;
    run(x, true, nullptr, nullptr);
}

// Shares its counter with evaluate_rhs_dmu; the letters 'l' and 'm' in passes tell the two apart.
void fixture_circuit::evaluate_dmu(double* x, double* dx, std::uint8_t* latency) {
    ++dmu_passes;
    run(x, false, dx, latency);
}

void fixture_circuit::evaluate_rhs_dmu(double* x, double* dx, std::uint8_t* latency) {
    ++dmu_passes;
    run(x, true, dx, latency);
}

void fixture_circuit::evaluate_discrete(double*) {
    ++discrete_passes;
}

// Needs build first for the checkers and the equation count. Starts afresh on each call, and
// returns false when no equation is a nonlinear node voltage.
bool fixture_circuit::create_dmu_nodes() {
    dmu_records.clear();
    dmu_nodes.clear();
    for (std::uint64_t i = 1; i < equation_count; ++i) {
        std::uint32_t const f = node_table[i - 1].flags;
        if ((f & node_nonlinear) == 0 || (f & node_branch) != 0)
            continue;
        auto d = std::make_unique<voltaic::solver::node_dmu>(i, node_upd.get(), kcl.get());
        // A device appears under each qualifying node it touches, so an inverter between nodes 1
        // and 2 is listed for both, but once per node even if two pins coincide.
        for (auto& dev : devices) {
            auto const p = dev->pins();
            if (dev->latency_capable() && std::find(p.begin(), p.end(), i) != p.end())
                d->devices.push_back(dev.get());
        }
        // dmu_nodes holds plain pointers whose owners are in dmu_records, so the two are filled
        // and cleared together.
        dmu_nodes.push_back(d.get());
        dmu_records.push_back(std::move(d));
    }
    return !dmu_nodes.empty();
}

void fixture_circuit::evaluate_devices(std::vector<granite::circuit::device*> const& list,
                                       device_pass pass, double* x, double*,
                                       std::uint8_t* latency) {
    output.reset_status();
    eval_inputs const in{x, input.mode_flags, input.source_scale_ratio};
    bool const rhs_only = pass == device_pass::rhs || pass == device_pass::rhs_dmu;
    // The pass kind, not the latency pointer, picks the letter recorded at the end; without a
    // latency array nothing is skipped.
    bool const dmu = pass == device_pass::rhs_dmu || pass == device_pass::all_dmu;
    for (auto* base : list) {
        // The cast is unchecked, so the list may hold only devices derived from test_device.
        auto* d = static_cast<test_device*>(base);
        auto const p = d->pins();
        if (dmu && latency != nullptr && std::all_of(p.begin(), p.end(), [&](std::uint64_t i) {
                return i == 0 || latency[i] == 0;
            })) {
            ++d->dmu_updates;
            continue;
        }
        d->evaluate(in, rhs_only);
        ++(rhs_only ? d->rhs_evaluations : d->full_evaluations);
    }
    passes += dmu ? (rhs_only ? 'm' : 'l') : (rhs_only ? 'r' : 'f');
}

bool fixture_circuit::is_partial_device(granite::circuit::device const* d) const {
    return static_cast<test_device const*>(d)->partial_member;
}

void fixture_circuit::set_partial_device(granite::circuit::device* d, bool member) {
    static_cast<test_device*>(d)->partial_member = member;
}

void fixture_circuit::load_stamps_rhs() {
    // Cleared in place so that rows no stamp reaches read zero and the rhs pointers stay valid.
    std::fill(rhs_vector.begin(), rhs_vector.end(), 0.0);
    std::fill(abs_vector.begin(), abs_vector.end(), 0.0);
    rhs_loader.load_sum(rhs, rhs_abs);
}

void fixture_circuit::load_stamps_jac() {
    ++jac_loads;
    static_loader.load();
    dynamic_loader.load();
}

// Without with_abs the two absolute-value vectors are left as the last summing load made them.
void fixture_circuit::load_stamps_tran_rhs(bool with_abs) {
    std::fill(rhs_vector.begin(), rhs_vector.end(), 0.0);
    std::fill(charge_vector.begin(), charge_vector.end(), 0.0);
    if (with_abs) {
        std::fill(abs_vector.begin(), abs_vector.end(), 0.0);
        std::fill(charge_abs_vector.begin(), charge_abs_vector.end(), 0.0);
        rhs_loader.load_sum(rhs, rhs_abs);
        charge_loader.load_sum(charge_rhs, charge_abs);
    } else {
        rhs_loader.load(rhs);
        charge_loader.load(charge_rhs);
    }
}

void fixture_circuit::start_tran_rhs_rows() {
    ++rows_started;
    if (!rows_from_copies)
        return;
    // Parts for the thread count the run has, which it set after the build.
    std::size_t const parts = osprey::slot_part_count();
    // Assigns a slot by its 64-byte address block: with 4 parts, address 4096 is block 64 and goes
    // to part 0, address 4160 to part 1. Doubles within one block share a part.
    auto const part_of = [parts](double const* slot) {
        return static_cast<std::ptrdiff_t>((std::bit_cast<std::uintptr_t>(slot) / 64) % parts);
    };
    // A loader already reading copies keeps the split it has.
    for (voltaic::solver::vector_loader* l : {&rhs_loader, &charge_loader})
        if (!l->reads_copies())
            l->set_copy_parts(part_of, parts);
    // Repeated at every start, since device passes write new values to the slots in between.
    voltaic::solver::vector_loader::refresh_copies({&rhs_loader, &charge_loader});
}

// Handles rows first up to but not including last, so callers can split the rows into ranges that
// do not overlap.
void fixture_circuit::load_stamps_tran_rhs_rows(bool with_abs, std::uint64_t first,
                                                std::uint64_t last) {
    // With 5 entries, a range of 3 to 8 clears entries 3 and 4 only.
    std::uint64_t const end = std::min<std::uint64_t>(last, rhs_vector.size());
    auto const clear = [first, end](std::vector<double>& v) {
        // Guards against a range that is empty or starts past the end, where the fill would get
        // its iterators in reverse.
        if (first < end)
            std::fill(v.begin() + static_cast<std::ptrdiff_t>(first),
                      v.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
    };
    clear(rhs_vector);
    clear(charge_vector);
    if (with_abs) {
        clear(abs_vector);
        clear(charge_abs_vector);
        rhs_loader.load_sum_rows(rhs, rhs_abs, first, last);
        charge_loader.load_sum_rows(charge_rhs, charge_abs, first, last);
    } else {
        rhs_loader.load_rows(rhs, first, last);
        charge_loader.load_rows(charge_rhs, first, last);
    }
}

// Only counts the request; the matrix keeps the order it got in build.
void fixture_circuit::reorder_matrix(voltaic::matrix::asmp*, bool, double, double) {
    ++reorders;
}

bool fixture_circuit::set_partial(std::int32_t* mask) {
    ++partial_sets;
    static_loader.set_partial(mask);
    dynamic_loader.set_partial(mask);
    rhs_loader.set_partial(mask);
    return true;
}

// Valid indices run from 0 to the node count: with three nodes, 3 names the last one and 4 throws.
std::string fixture_circuit::get_node_name(std::uint64_t index) const {
    if (index == 0)
        return "0";
    if (index >= equation_count)
        throw granite::circuit::invalid_id(std::to_string(index));
    return node_table[index - 1].name;
}

std::uint32_t fixture_circuit::get_node_flags(std::uint64_t index) const {
    // Ground has no table entry and reports no flags, so it is neither nonlinear nor a branch.
    if (index == 0)
        return 0;
    if (index >= equation_count)
        throw granite::circuit::invalid_id(std::to_string(index));
    return node_table[index - 1].flags;
}

} // namespace newton_test
