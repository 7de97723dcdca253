// The device-free steps of the matrix set-up: the compressed stores built from the stamp
// lists, the system matrix pattern, the damping store, the Norton circuits, and the ordering
// of the matrices the solvers use.
#include "voltaic/solver/circuit.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/p_asmp.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner.h"
#include "voltaic/matrix/pbsmp.h"

#include "granite/circuit/flattened/devices_impl/container_base.h"
#include "granite/circuit/flattened/flattened.h"
#include "osprey/options.h"
#include "osprey/os/os.h"
#include "osprey/slot_parts.h"
#include "osprey/slot_region.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace voltaic::solver {

std::uint64_t circuit::csNumInvoked = 1;
std::int64_t circuit::csPrevFills = 0;

void circuit::reset_matrix_counters() {
    csNumInvoked = 1;
    csPrevFills = 0;
}

namespace {

osprey::options& opts() {
    return osprey::options::instance();
}

int as_int(std::uint64_t n) {
    return static_cast<int>(n);
}

// Largest debug files: the node list and the Jacobian are written only for small circuits.
constexpr std::uint64_t csMaxDebugNodes = 300;

// Zeroes the first n entries of each vector; long vectors (the right sides of a 1e5-diode
// bank, cleared at every Newton iteration) in pieces, all vectors in one parallel pass.
constexpr std::uint64_t csParallelClear = 16384;

void clear_vectors(std::uint64_t n, std::initializer_list<double*> vectors) {
    auto const piece = [&vectors](std::uint64_t begin, std::uint64_t end) {
        for (double* v : vectors)
            std::fill(v + begin, v + end, 0.0);
    };
    if (n < csParallelClear) {
        piece(0, n);
        return;
    }
    osprey::for_each_slot_range(n, piece);
}

// What a list's entries insert, in insertion order (a ground row or column is no position).
class insertion_list final : public matrix::matrix {
public:
    struct entry {
        int row;
        int col;
        double value;
    };

    [[nodiscard]] int rows() const override { return 0; }
    [[nodiscard]] int nonzeros() const override { return static_cast<int>(entries.size()); }
    void insert_element(int row, int col, double value) override {
        if (row > 0 && col > 0)
            entries.push_back({row, col, value});
    }

    std::vector<entry> entries;
};

// The compressed store of the inserted entries: rows in increasing order, each row's columns
// in increasing order, one entry per position holding its values summed in insertion order
// (as a sparse frame assembles them and copies them out by external numbers). Two stable
// counting passes, by column and then by row, order the positions in time linear in their
// number; a list inserts several entries per device of the circuit.
void build_store(std::vector<insertion_list::entry> const& inserted, std::uint64_t n,
                 matrix::ija& store, std::uint64_t& visited, std::vector<std::uint32_t>& places) {
    int largest = 0;
    for (auto const& e : inserted)
        largest = std::max({largest, e.row, e.col});
    auto const span = static_cast<std::size_t>(largest) + 2;
    // Every place of the two orders is written by its pass: they need no zeroing first.
    auto const by_col = std::make_unique_for_overwrite<std::uint32_t[]>(inserted.size());
    auto const by_row = std::make_unique_for_overwrite<std::uint32_t[]>(inserted.size());
    std::vector<std::size_t> next(span, 0);
    for (auto const& e : inserted)
        ++next[static_cast<std::size_t>(e.col) + 1];
    for (std::size_t c = 1; c < span; ++c)
        next[c] += next[c - 1];
    for (std::size_t k = 0; k < inserted.size(); ++k)
        by_col[next[static_cast<std::size_t>(inserted[k].col)]++] = static_cast<std::uint32_t>(k);
    visited += 2 * (inserted.size() + span); // the column pass: its counts and its places
    std::fill(next.begin(), next.end(), 0);
    for (auto const& e : inserted)
        ++next[static_cast<std::size_t>(e.row) + 1];
    for (std::size_t r = 1; r < span; ++r)
        next[r] += next[r - 1];
    for (std::size_t p = 0; p < inserted.size(); ++p) {
        std::uint32_t const k = by_col[p];
        by_row[next[static_cast<std::size_t>(inserted[k].row)]++] = k;
    }

    auto const same = [&inserted](std::uint32_t a, std::uint32_t b) {
        return inserted[a].row == inserted[b].row && inserted[a].col == inserted[b].col;
    };
    int kept = 0;
    for (std::size_t p = 0; p < inserted.size(); ++p)
        if (p == 0 || !same(by_row[p - 1], by_row[p]))
            ++kept;
    store.allocate_mem(as_int(n), kept);
    if (static_cast<std::uint64_t>(largest) > store.size || store.rows < largest)
        throw std::length_error(
            "voltaic::matrix::bsmp::copyto: the compressed-row matrix is too small");
    int count = -1;
    places.resize(inserted.size());
    for (std::size_t p = 0; p < inserted.size(); ++p) {
        insertion_list::entry const& e = inserted[by_row[p]];
        if (p != 0 && same(by_row[p - 1], by_row[p])) {
            store.values[count] += e.value;
        } else {
            ++count;
            store.col_index[count] = e.col;
            store.values[count] = e.value;
        }
        places[by_row[p]] = static_cast<std::uint32_t>(count);
        store.row_starts[e.row] = count + 1;
    }
    // The row pass, the merge of repeated positions and the copy into the store.
    visited += 4 * inserted.size() + 2 * span;
    store.reset_rows();
}

} // namespace

bool circuit::check_stamps() {
    std::uint64_t const n = num_nodes();
    std::vector<std::uint64_t> rows(n, 0);
    std::vector<std::uint64_t> cols(n, 0);
    try {
        entries.mark_row_col(rows, cols);
    } catch (std::out_of_range const&) {
        glError.do_named_packet("INTERNAL-6");
        return false;
    }
    bool ok = true;
    for (std::uint64_t i = 1; i < n; ++i)
        if (rows[i] == 0) {
            glError.do_named_packet("INTERNAL-7", i, get_node_name(i));
            ok = false;
        }
    return ok;
}

void circuit::add_shunts() {
    if (opts().get_option_as<bool>("allow_dangling_nets"))
        add_dangling_singletons();
    double const r = opts().get_option_as<double>("rshunt");
    // 0 would be an infinite conductance: like a negative value it asks for no shunts.
    shunt_conductance = r > 0.0 ? 1.0 / r : 0.0;
    if (shunt_conductance > 0.0)
        add_rshunt_singletons();
}

void circuit::add_dangling_singletons() {
    using granite::circuit::node;
    dangling_conductance = input.gmin;
    auto const& nodes = fc->get_nodes();
    std::uint64_t const n = num_nodes();
    for (std::uint64_t i = 1; i < n; ++i) {
        node const* nd = nodes.get_node(nodes.get_id(i));
        if (nd->is_type(node::evDangling) && !nd->is_type(static_cast<node::et_type>(14)))
            entries.get_singleton(i, i, &dangling_conductance, stamp_id::linear_static);
    }
}

void circuit::add_rshunt_singletons() {
    std::uint64_t const n = num_nodes();
    for (std::uint64_t i = 1; i < n; ++i)
        if (is_circuit_net(i))
            entries.get_singleton(i, i, &shunt_conductance, stamp_id::linear_static);
}

namespace {

// The insertions of a list's entries, in insertion order.
void collect_pattern(std::vector<stamp*> const& list, insertion_list& pattern) {
    pattern.entries.reserve(inserted_elements(list));
    for (auto* s : list)
        s->insert_elements(pattern);
}

// Builds the store from the list's pattern and binds every entry of the list to its slots. The
// store's place of every insertion is taken in insertion order: the entries bind their
// elements from these rather than searching the store's rows for them. Touches the list's
// entries and the store alone; the counts go to `counted`.
void bind_store(std::vector<stamp*> const& list, insertion_list const& pattern, std::uint64_t n,
                matrix::ija& store, circuit::setup_work& counted) {
    std::vector<std::uint32_t> places;
    build_store(pattern.entries, n, store, counted.entries, places);
    counted.entries += 2 * pattern.entries.size();
    store.size = n;
    std::uint32_t const* next = places.data();
    for (auto* s : list)
        s->bind_elements(store, next);
    if (next != places.data() + places.size())
        throw std::logic_error("voltaic::solver::circuit::stamp_ija: the entries bound " +
                               std::to_string(next - places.data()) + " of their " +
                               std::to_string(places.size()) + " inserted positions");
    counted.stamps += 2 * list.size();
    counted.probes += places.size();
}

void add_work(circuit::setup_work& into, circuit::setup_work const& counted) {
    into.stamps += counted.stamps;
    into.entries += counted.entries;
    into.probes += counted.probes;
    into.nodes += counted.nodes;
}

} // namespace

void circuit::stamp_ija(std::vector<stamp*> const& list, matrix::ija& store) {
    std::uint64_t const n = num_nodes();
    store.size = n;
    if (list.empty())
        return;
    insertion_list pattern;
    collect_pattern(list, pattern);
    // The system matrix takes the same insertions in the same order (it passes over the
    // ground positions left out here as well).
    for (auto const& e : pattern.entries)
        system_matrix.insert_element(e.row, e.col, e.value);
    bind_store(list, pattern, n, store, work);
}

void circuit::stamp_all_ija() {
    struct group {
        std::vector<stamp*> const* list;
        matrix::ija* store;
        insertion_list pattern;
        setup_work counted;
    };
    std::array<group, 7> groups{{{&entries.linear_static, &ija_linear_static, {}, {}},
                                 {&entries.parallel_gmin, &ija_parallel_gmin, {}, {}},
                                 {&entries.nonlinear_static, &ija_nonlinear_static, {}, {}},
                                 {&entries.linear_dynamic, &ija_linear_dynamic, {}, {}},
                                 {&entries.nonlinear_dynamic, &ija_nonlinear_dynamic, {}, {}},
                                 {&entries.freq_static, &ija_freq_static, {}, {}},
                                 {&entries.freq_dynamic, &ija_freq_dynamic, {}, {}}}};
    std::uint64_t const n = num_nodes();
    // Each list makes its own store and binds its own entries, so the lists go side by side;
    // only the system matrix takes every list's insertions, in list order, and it does so in
    // a task of its own beside the stores. The stores, the bound slots and the system matrix
    // are those of stamp_ija list after list.
    auto const each = [](std::size_t count, auto const& body) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 1),
            [&body](tbb::blocked_range<std::size_t> const& r) {
                for (std::size_t k = r.begin(); k != r.end(); ++k)
                    body(k);
            },
            tbb::simple_partitioner());
    };
    each(groups.size(), [&](std::size_t k) {
        group& g = groups[k];
        g.store->size = n;
        if (!g.list->empty())
            collect_pattern(*g.list, g.pattern);
    });
    each(groups.size() + 1, [&](std::size_t k) {
        if (k == groups.size()) {
            for (group const& g : groups)
                for (auto const& e : g.pattern.entries)
                    system_matrix.insert_element(e.row, e.col, e.value);
            return;
        }
        group& g = groups[k];
        if (!g.list->empty())
            bind_store(*g.list, g.pattern, n, *g.store, g.counted);
    });
    for (group const& g : groups)
        add_work(work, g.counted);
}

void circuit::insert_damped_diagonals() {
    using granite::circuit::node;
    if (opts().get_option_as<int>("diag_damp") <= 0)
        return;
    auto const& nodes = fc->get_nodes();
    std::uint64_t const n = num_nodes();
    for (std::uint64_t i = 1; i < n; ++i)
        // The record at the index is the one its id names: no look-up of the id.
        if (!nodes.get_node_at(i)->is_type(node::evBranch))
            system_matrix.insert_element(as_int(i), as_int(i), 0.0);
}

void circuit::create_gdamp_dial() {
    insert_damped_diagonals();
    system_matrix.assemble();
    fill_gdamp_store();
}

void circuit::fill_gdamp_store() {
    using granite::circuit::node;
    auto const mode = opts().get_option_as<int>("diag_damp");
    std::vector<int> damped;
    std::uint64_t const n = num_nodes();
    if (mode > 0) {
        auto const& nodes = fc->get_nodes();
        work.nodes += n;
        for (std::uint64_t i = 1; i < n; ++i) {
            node const* nd = nodes.get_node_at(i);
            if (nd->is_type(node::evBranch))
                continue;
            if (nd->is_type(node::evNonlinear) || mode != 1)
                damped.push_back(as_int(i));
        }
    }
    ija_gdamp.free_mem();
    ija_gdamp.allocate_mem(as_int(n == 0 ? 0 : n - 1), static_cast<int>(damped.size()));
    ija_gdamp.size = n;
    std::copy(damped.begin(), damped.end(), ija_gdamp.col_index);
    ija_gdamp.setup_diag();
}

void circuit::map_jacobian(matrix::matrix& m) {
    matrix::ija::mapper onto(m);
    for (auto* s : {&ija_linear_static, &ija_nonlinear_static, &ija_norton, &ija_parallel_gmin,
                    &ija_gdamp, &ija_linear_dynamic, &ija_nonlinear_dynamic})
        onto.map(*s);
    stores_target_ = &m;
}

void circuit::map_ac_jacobian(matrix::matrix& m) {
    matrix::ija::mapper onto(m);
    for (auto* s :
         {&ija_linear_static, &ija_nonlinear_static, &ija_norton, &ija_parallel_gmin, &ija_gdamp})
        onto.map(*s);
    onto.map_img(ija_linear_dynamic);
    onto.map_img(ija_nonlinear_dynamic);
    stores_target_ = nullptr;
}

void circuit::map_n_load(matrix::matrix& m, double factor) {
    stores_target_ = nullptr; // the Norton, gmin and damping stores stay where they are
    system_matrix.strip_fills();
    m.clear();
    matrix::ija::mapper onto(m);
    onto.map(ija_linear_static);
    ija_linear_static.load();
    onto.map(ija_nonlinear_static);
    ija_nonlinear_static.load();
    onto.map(ija_linear_dynamic);
    onto.map(ija_nonlinear_dynamic);
    if (factor != 0.0) {
        ija_linear_dynamic.load(factor);
        ija_nonlinear_dynamic.load(factor);
    }
}

void circuit::create_node_vectors() {
    std::uint64_t const n = num_nodes();
    for (auto* v :
         {&rhs_vector, &tran_rhs_vector, &abs_rhs_vector, &charge_rhs_vector, &tran_rhs2_vector})
        if (!*v)
            *v = std::make_unique<double[]>(n); // value-initialised: zeros
    publish_solver_view();
}

void circuit::setup_static_rhs_pairs_loader() {
    // The two loaders read the same entries and fill only themselves: made side by side.
    tbb::parallel_invoke(
        [this] {
            static_rhs_loader = std::make_unique<vector_loader>();
            static_rhs_loader->set_size(num_nodes());
            entries.setup_source_rhs_singles(static_rhs_loader.get());
            entries.setup_source_rhs_pairs(static_rhs_loader.get());
            entries.setup_static_rhs_pairs(static_rhs_loader.get());
            static_rhs_loader->setup();
            // The loader is made anew for a new set of stamps.
            static_rhs_loader->release_records();
        },
        [this] {
            dc_static_rhs_loader = std::make_unique<vector_loader>();
            dc_static_rhs_loader->set_size(num_nodes());
            entries.setup_static_rhs_pairs(dc_static_rhs_loader.get());
            dc_static_rhs_loader->setup();
            dc_static_rhs_loader->release_records();
        });
}

void circuit::setup_dynamic_rhs_pairs_loader() {
    dynamic_rhs_loader = std::make_unique<vector_loader>();
    dynamic_rhs_loader->set_size(num_nodes());
    entries.setup_dynamic_rhs_pairs(dynamic_rhs_loader.get());
    dynamic_rhs_loader->setup();
    dynamic_rhs_loader->release_records();
}

void circuit::setup_nonlinear_static_loader() {
    std::vector<matrix_pair> pairs;
    entries.setup_nonlinear_static(pairs);
    nonlinear_static_loader.set_dimension(num_nodes());
    nonlinear_static_loader.setup(pairs,
                                  ija_nonlinear_static.values + ija_nonlinear_static.nonzeros);
}

void circuit::setup_nonlinear_dynamic_loader() {
    std::vector<matrix_pair> pairs;
    entries.setup_nonlinear_dynamic(pairs);
    nonlinear_dynamic_loader.set_dimension(num_nodes());
    nonlinear_dynamic_loader.setup(pairs,
                                   ija_nonlinear_dynamic.values + ija_nonlinear_dynamic.nonzeros);
}

void circuit::set_loader_parts() {
    using span = granite::circuit::devices_impl::container_base::device_span;
    std::vector<span> spans;
    if (auto const* nonlinear = entries_of(nonlinear_group_))
        for (auto const& entry : *nonlinear)
            entry.second->part_spans(spans);
    std::size_t const parts = osprey::slot_part_count();
    if (spans.empty() || parts < 2) {
        nonlinear_static_loader.set_parts({}, 0);
        nonlinear_dynamic_loader.set_parts({}, 0);
        for (vector_loader* l : {static_rhs_loader.get(), dynamic_rhs_loader.get()})
            if (l != nullptr)
                l->set_copy_parts({}, 0);
        return;
    }
    std::sort(spans.begin(), spans.end(),
              [](span const& a, span const& b) { return std::less<>()(a.begin, b.begin); });
    // A slot inside a device's storage belongs to the part that walks the device.
    auto const part_of = [&spans](double const* slot) -> std::ptrdiff_t {
        void const* const at = slot;
        auto const after =
            std::upper_bound(spans.begin(), spans.end(), at, [](void const* a, span const& s) {
                return std::less<>()(a, s.begin);
            });
        if (after == spans.begin())
            return -1;
        auto const& s = *(after - 1);
        return std::less<>()(at, s.end) ? static_cast<std::ptrdiff_t>(s.part) : -1;
    };
    nonlinear_static_loader.set_parts(part_of, parts);
    nonlinear_dynamic_loader.set_parts(part_of, parts);
    // The range loads of the transient right-hand side read copies made in the same parts.
    for (vector_loader* l : {static_rhs_loader.get(), dynamic_rhs_loader.get()})
        if (l != nullptr)
            l->set_copy_parts(part_of, parts);
}

void circuit::load_stamps_jac() {
    // Both loaders in one parallel loop: the workers are woken and waited for once per load.
    matrix_loader::load_together(nonlinear_static_loader, nonlinear_dynamic_loader, partial_load);
    ija_gdamp.load_gmin(input.gmin);
}

void circuit::load_stamps_jac_unraised() {
    matrix_loader::load_together(nonlinear_static_loader, nonlinear_dynamic_loader, partial_load);
}

void circuit::load_stamps_rhs() {
    std::uint64_t const n = num_nodes();
    std::fill_n(rhs_vector.get(), n, 0.0);
    std::fill_n(abs_rhs_vector.get(), n, 0.0);
    entries.load_source_rhs_singles(rhs_vector.get());
    entries.load_source_rhs_pairs(rhs_vector.get());
    // While source stepping the sources scale their own values by the ratio; scaling the
    // vector again would apply it twice (and the transient loaders do not scale either).
    for (std::uint64_t i = 0; i < n; ++i)
        abs_rhs_vector[i] = std::abs(rhs_vector[i]);
    // The devices' pairs row by row (in parallel on a long system: in a large circuit this
    // load, pair by pair, was a quarter of an operating point's time on eight threads);
    // before the loaders are made, pair by pair.
    if (dc_static_rhs_loader)
        dc_static_rhs_loader->load_sum(rhs_vector.get(), abs_rhs_vector.get());
    else
        entries.load_sum_static_rhs_pairs(rhs_vector.get(), abs_rhs_vector.get());
}

void circuit::load_stamps_charge_rhs() {
    std::fill_n(charge_rhs_vector.get(), num_nodes(), 0.0);
    entries.load_dynamic_rhs_pairs(charge_rhs_vector.get());
}

// The transient run sets the device input's noise bit when its statement asks for transient
// noise; the samples the devices drew at the last noise point then enter every right-hand side.
bool circuit::loads_noise() const {
    return (input.mode_flags & devices::device_input::evTranNoise) != 0;
}

bool circuit::loads_tran_rhs_by_rows() const {
    return !partial_load && !loads_noise() && num_nodes() >= csParallelClear;
}

std::function<void(std::size_t)> circuit::rhs_copies_in_walk() {
    // The copies of an earlier walk no longer stand for the slots once this one starts.
    rhs_copies_walked_ = false;
    bool const running_tran = input.analysis_kind == devices::device_input::evTran &&
                              input.phase == devices::device_input::evRunning;
    // The conditions under which form_rhs or load_stamps_tran_rhs call start_tran_rhs_rows.
    if (!running_tran || partial_load || num_nodes() < csParallelClear || !static_rhs_loader ||
        !dynamic_rhs_loader || (sim_interface != nullptr && !sim_interface->clients.empty()))
        return {};
    vector_loader* const a = static_rhs_loader->reads_copies() ? static_rhs_loader.get() : nullptr;
    vector_loader* const b =
        dynamic_rhs_loader->reads_copies() ? dynamic_rhs_loader.get() : nullptr;
    if ((a == nullptr && b == nullptr) || (a != nullptr && !a->copies_in_parts()) ||
        (b != nullptr && !b->copies_in_parts()))
        return {};
    return [a, b](std::size_t k) {
        if (a != nullptr)
            a->copy_home_part(k);
        if (b != nullptr)
            b->copy_home_part(k);
    };
}

void circuit::start_tran_rhs_rows() {
    if (std::exchange(rhs_copies_walked_, false)) {
        static_rhs_loader->finish_copies();
        dynamic_rhs_loader->finish_copies();
        return;
    }
    vector_loader::refresh_copies({static_rhs_loader.get(), dynamic_rhs_loader.get()});
}

void circuit::load_stamps_tran_rhs_rows(bool with_abs_sums, std::uint64_t first,
                                        std::uint64_t last) {
    // The rows below the node count are cleared and loaded in one pass (each vector has one
    // loader); the rows past it (none in a built circuit) only loaded.
    std::uint64_t const cleared = std::min(last, num_nodes());
    double* r = rhs_vector.get();
    double* q = charge_rhs_vector.get();
    double* a = with_abs_sums ? abs_rhs_vector.get() : nullptr;
    if (first < cleared) {
        if (a != nullptr)
            static_rhs_loader->store_sum_rows(r, a, first, cleared);
        else
            static_rhs_loader->store_rows(r, first, cleared);
        dynamic_rhs_loader->store_rows(q, first, cleared);
    }
    std::uint64_t const rest = std::max(first, cleared);
    if (rest >= last)
        return;
    if (a != nullptr)
        static_rhs_loader->load_sum_rows(r, a, rest, last);
    else
        static_rhs_loader->load_rows(r, rest, last);
    dynamic_rhs_loader->load_rows(q, rest, last);
}

void circuit::load_stamps_tran_rhs(bool with_abs_sums) {
    std::uint64_t const n = num_nodes();
    if (!partial_load && n >= csParallelClear) {
        // A long system: each range of rows cleared and loaded from both loaders in one
        // parallel pass (instead of a clearing pass and a pass per loader), each row with the
        // same sums in the same order.
        // The Newton passes over these vectors that follow take the same home ranges.
        start_tran_rhs_rows();
        osprey::for_each_slot_range(n,
                                    [this, with_abs_sums](std::uint64_t begin, std::uint64_t end) {
                                        load_stamps_tran_rhs_rows(with_abs_sums, begin, end);
                                    });
        // Rows past the cleared length (none in a built circuit) are loaded as before.
        load_stamps_tran_rhs_rows(with_abs_sums, n,
                                  std::max(static_rhs_loader->size, dynamic_rhs_loader->size) + 1);
        if (loads_noise())
            entries.load_noise_rhs_pairs(rhs_vector.get());
        return;
    }
    if (with_abs_sums)
        clear_vectors(n, {rhs_vector.get(), charge_rhs_vector.get(), abs_rhs_vector.get()});
    else
        clear_vectors(n, {rhs_vector.get(), charge_rhs_vector.get()});
    if (with_abs_sums) {
        if (partial_load)
            static_rhs_loader->load_sum_partial(rhs_vector.get(), abs_rhs_vector.get());
        else
            static_rhs_loader->load_sum(rhs_vector.get(), abs_rhs_vector.get());
    } else if (partial_load) {
        static_rhs_loader->load_partial(rhs_vector.get());
    } else {
        static_rhs_loader->load(rhs_vector.get());
    }
    if (partial_load)
        dynamic_rhs_loader->load_partial(charge_rhs_vector.get());
    else
        dynamic_rhs_loader->load(charge_rhs_vector.get());
    if (loads_noise())
        entries.load_noise_rhs_pairs(rhs_vector.get());
}

bool circuit::set_partial(std::int32_t* mask) {
    partial_load = true;
    static_rhs_loader->set_partial(mask);
    dynamic_rhs_loader->set_partial(mask);
    std::uint64_t const n = num_nodes();
    for (std::uint64_t i = 0; i < n; ++i)
        if (mask[i] != 0 && !system_matrix.matrix::is_diagonal(static_cast<int>(i)))
            mask[i] = 0;
    nonlinear_static_loader.set_partial(mask);
    nonlinear_dynamic_loader.set_partial(mask);
    return true;
}

void circuit::setup_selective_loading(bool const* rows) {
    nonlinear_static_loader.select_rows(rows);
    nonlinear_dynamic_loader.select_rows(rows);
}

void circuit::load_stamps_freq() {
    ija_freq_static.clear();
    entries.load_freq_static();
    ija_freq_dynamic.clear();
    entries.load_freq_dynamic();
}

void circuit::reload_linear_stamps() {
    ija_linear_static.clear();
    ija_linear_dynamic.clear();
    entries.load_linear_static();
    entries.load_linear_dynamic();
}

void circuit::setup_norton_ckts(stamps& set) {
    stamps none;
    setup_norton_ckts(set, none);
}

void circuit::setup_norton_ckts(stamps& first, stamps& second) {
    forget_norton_ordering();
    ija_norton.free_mem();
    ija_norton.size = num_nodes();
    if (first.norton.empty() && second.norton.empty())
        return;
    scratch_matrix.free_memory();
    for (auto* set : {&first, &second})
        for (auto* s : set->norton)
            s->insert_elements(scratch_matrix);
    scratch_matrix.assemble();
    ija_norton.allocate_mem(as_int(num_nodes()), scratch_matrix.nonzeros());
    scratch_matrix.copyto(ija_norton); // the store holds the slot values it was built with
    ija_norton.size = num_nodes();
    for (auto* set : {&first, &second})
        for (auto* s : set->norton)
            s->find_elements(ija_norton);
    ija_norton.map(system_matrix);
    stores_target_ = nullptr;
    // Forcing entries outside the ordered pattern would land on the store's junk slot and be
    // lost: their positions join the system matrix, and the solver matrix is made again.
    if (ija_norton.get_unmapped() != 0) {
        system_matrix.strip_fills();
        for (auto* set : {&first, &second})
            for (auto* s : set->norton)
                s->insert_elements(system_matrix);
        system_matrix.assemble();
        if (last_solver_ != nullptr)
            init_matrix(*last_solver_, last_parallel_, last_kind6_factor_, last_dynamic_factor_);
        ija_norton.map(system_matrix);
        stores_target_ = nullptr;
    }
    ija_norton.load();
    norton_rhs_pairs.assign(first.norton_rhs_pairs.begin(), first.norton_rhs_pairs.end());
    norton_rhs_pairs.insert(norton_rhs_pairs.end(), second.norton_rhs_pairs.begin(),
                            second.norton_rhs_pairs.end());
    norton_pairs = norton_rhs_pairs;
}

void circuit::clear_norton_ckts() {
    forget_norton_ordering();
    norton_rhs_pairs.clear();
    norton_pairs.clear();
    ija_norton.free_mem();
}

void circuit::forget_norton_ordering() {
    // The pivots were chosen with the forcing conductances on their diagonals: without them
    // (or with others) the matrix they were chosen for is gone.
    if (ordered_with_norton_)
        ordering_current_ = false;
}

void circuit::build_initial_value_stamps(initial_values& set) {
    // The masks have a bit per node even before the fixed-bias pass has filled them.
    std::uint64_t const n = num_nodes();
    if (fixed_mask.size() < n)
        fixed_mask.resize(n, false);
    if (initial_value_mask.size() < n)
        initial_value_mask.resize(n, false);
    set.generate_stamps(fixed_mask, initial_value_mask);
}

void circuit::load_system_matrix(double kind6_factor, double dynamic_factor) {
    system_matrix.clear();
    system_matrix.strip_fills();
    map_jacobian(system_matrix);
    ija_linear_static.load();
    ija_nonlinear_static.load();
    if (kind6_factor > 0.0)
        ija_parallel_gmin.load(kind6_factor);
    ija_norton.load();
    if (dynamic_factor > 0.0) {
        ija_linear_dynamic.load(dynamic_factor);
        ija_nonlinear_dynamic.load(dynamic_factor);
    }
    ija_gdamp.load_gmin(input.gmin);
    system_matrix.preorder();
}

bool circuit::init_matrix(matrix::asmp& solver, bool parallel, double kind6_factor,
                          double dynamic_factor) {
    last_kind6_factor_ = kind6_factor;
    last_dynamic_factor_ = dynamic_factor;
    last_solver_ = &solver;
    last_parallel_ = parallel;
    ordering_current_ = false; // until an ordering succeeds
    load_system_matrix(kind6_factor, dynamic_factor);
    if (opts().get_option_as<std::string>("cml::dump_bsmp_before") == "reordering") {
        std::string const name =
            opts().get_option_as<std::string>("cml::id_basepath") + "_bsmp_before_reordering.dat";
        system_matrix.dump_for_testing(name.c_str(), false, false, false);
        std::cout << "dump bsmp to " << name << '\n';
    }
    return parallel ? order_parallel(solver) : order_serial(solver);
}

void circuit::reorder_matrix(matrix::asmp* m, bool parallel, double gmin, double /*threshold*/) {
    matrix::asmp* target = m != nullptr ? m : last_solver_;
    if (target == nullptr)
        return; // nothing was ordered yet: the set-up orders first
    reorder_matrix(*target, parallel, gmin, last_dynamic_factor_);
}

bool circuit::reorder_matrix(matrix::asmp& solver, bool parallel, double kind6_factor,
                             double dynamic_factor) {
    spSetReal(system_matrix.get_frame());
    system_matrix.strip_fills();
    return init_matrix(solver, parallel, kind6_factor, dynamic_factor);
}

void circuit::report_ordering_failure(matrix::bsmp const& m) {
    glError.do_named_packet("SOLVER-1");
    if (m.get_error() == 3) {
        auto const row = static_cast<std::uint64_t>(m.singular_row);
        glError.do_named_packet("SOLVER-6", row,
                                row < num_nodes() ? get_node_name(row) : std::string());
    }
    if (num_nodes() <= csMaxDebugNodes) {
        print_nodes();
        output_jacobian("jac.dat");
    }
}

namespace {

std::int64_t fills_of(matrix::bsmp const& m) {
    return m.get_frame()->Fillins;
}

} // namespace

bool circuit::order_serial(matrix::asmp& solver) {
    double const rel = opts().get_option_as<double>("pivrel");
    int const fill = static_cast<int>(opts().get_option_as<int>("fillctrl"));
    bool const diag = opts().get_option_as<bool>("cml::diag_pivot");
    bool const show_stats = opts().get_option_as<bool>("cml::stats");
    bool const on_copy = opts().get_option_as<bool>("cml::fs");

    // With "matrix_ordering" "minimum_degree", large matrices are ordered with their diagonals
    // taken in minimum-degree order of the symmetrised pattern (each still held to "pivrel"):
    // the Markowitz search over a mesh of 10^5 nodes leaves a quarter more fill and costs most
    // of the set-up. Those are other pivots than the search's, so results move in their last
    // bits: the pre-order is taken only when asked for.
    bool const minimum_degree =
        opts().get_option_as<std::string>("matrix_ordering") == "minimum_degree";
    // A fill-in limit is a guard against orderings gone wrong, not a reason to give up the
    // analysis: the ordering doubles the limit and goes on (one warning). Its pivots do not
    // depend on the limit, so going on gives what ordering again from the start would, once.
    auto raised = [&](matrix::bsmp const& m) {
        if (m.fill_limit_raises() > 0)
            glWarning.do_named_packet("SOLVER-11");
    };
    auto succeeded = [&](matrix::bsmp& m, bool report) {
        raised(m);
        std::int64_t const fills = fills_of(m);
        if (report)
            glMessage.do_named_packet("SOLVER-2", static_cast<std::uint64_t>(m.rows() + 1),
                                      static_cast<std::uint64_t>(m.nonzeros() - fills + 1),
                                      static_cast<std::uint64_t>(fills));
        csPrevFills = fills;
        warn_fallback_pivots(m);
    };

    if (on_copy) {
        // The ordered copy is made by the ordering itself, from the system matrix's lists: no
        // copy of the elements waits beside them while it runs. It lives only until the solver
        // matrix is made from it: mapping the stores needs the solver matrix alone. The steps'
        // large arrays take pages of their own, the set-up's first ordering included: the
        // factor table gives its pages back while the records are written, where on the heap it
        // stayed whole beside them at the set-up's peak.
        auto copy = std::make_unique<matrix::bsmp>(true);
        copy->set_grow_fill_limit(true);
        copy->set_minimum_degree_first(minimum_degree);
        // Its factors go straight into the solver's core: the copy's records would only be
        // copied into it, and stood beside it at the set-up's peak.
        copy->set_lay_out_core(true);
        if (copy->reorder_from(system_matrix, rel, 0.0, fill, diag, true)) {
            succeeded(*copy, show_stats);
            solver.init(*copy);
            copy.reset();
            map_jacobian(solver);
            ordering_current_ = true;
            ordered_with_norton_ = ija_norton.nonzeros > 0;
            return true;
        }
        raised(*copy);
        report_ordering_failure(*copy);
        return false;
    }
    system_matrix.set_grow_fill_limit(true);
    system_matrix.set_minimum_degree_first(minimum_degree);
    if (system_matrix.reorder(rel, 0.0, fill, diag)) {
        succeeded(system_matrix, true);
        solver.init(system_matrix);
        map_jacobian(solver);
        ordering_current_ = true;
        ordered_with_norton_ = ija_norton.nonzeros > 0;
        return true;
    }
    raised(system_matrix);
    report_ordering_failure(system_matrix);
    return false;
}

void circuit::warn_fallback_pivots(matrix::bsmp const& m) {
    auto const steps = m.substituted_pivots();
    if (steps.empty())
        return;
    auto const row = static_cast<std::uint64_t>(steps.front().first);
    glWarning.do_named_packet("SOLVER-15", static_cast<std::uint64_t>(steps.size()), row,
                              row < num_nodes() ? get_node_name(row) : std::string());
}

bool circuit::order_parallel(matrix::asmp& solver) {
    std::uint64_t const n = num_nodes();
    if (csNumInvoked == 1 || !graph || !partitioner) {
        graph.reset(system_matrix.create_hypergraph());
        auto forced = opts().get_option_as<std::uint64_t>("cml::num_parts");
        // The default is the processor count, which the options were registered before the
        // command line's "--numcpus" set: unless given, it is that count as it is now.
        if (auto const* given = opts().find("cml::num_parts");
            given != nullptr && given->get_source() == osprey::option::appdef)
            forced = osprey::os::get_num_cpus();
        if (opts().get_option_as<std::string>("cml::pms") != "auto") {
            partition_hypergraph(static_cast<std::int32_t>(forced));
        } else {
            auto parts =
                static_cast<std::int32_t>(std::min<std::uint64_t>(osprey::os::get_num_cpus(), 8));
            if (parts <= 1)
                return false;
            bool accepted = false;
            for (; parts >= 2 && !accepted; --parts)
                accepted = partition_hypergraph(parts);
            if (!accepted)
                return false;
        }
        // A forced count builds on its part map even when the split was not accepted.
        if (!parts_map)
            return false;
        partitioned_matrix = std::make_unique<matrix::pbsmp>(parts_map.get());
    }
    ++csNumInvoked;
    partitioned_matrix->setup_submatrices();
    std::int64_t const before = system_matrix.nonzeros();
    if (!partitioned_matrix->reorder(0.5, 0.99 * input.gmin, false))
        return false;
    auto* target = dynamic_cast<matrix::p_asmp*>(&solver);
    if (target == nullptr)
        throw std::invalid_argument("the partitioned ordering needs a partitioned solver matrix");
    target->init(*partitioned_matrix);
    std::int64_t const fills = target->nonzeros() - 1 - before;
    if (opts().get_option_as<bool>("cml::stats"))
        glMessage.do_named_packet("SOLVER-2",
                                  static_cast<std::uint64_t>(partitioned_matrix->rows() + 1),
                                  static_cast<std::uint64_t>(target->nonzeros() - fills),
                                  static_cast<std::uint64_t>(fills));
    if (fills > csPrevFills + static_cast<std::int64_t>(n)) {
        target->free_mem();
        return false;
    }
    map_jacobian(solver);
    ordering_current_ = true;
    ordered_with_norton_ = ija_norton.nonzeros > 0;
    return true;
}

bool circuit::setup_complex_matrix() {
    return order_complex(system_matrix, true);
}

bool circuit::setup_complex_matrix(matrix::bsmp& m) {
    return order_complex(m, false);
}

bool circuit::order_complex(matrix::bsmp& m, bool own) {
    constexpr double two_pi = 6.283185307179586;
    // The stores go onto the complex matrix's parts; the system matrix, when it is the one
    // ordered here, leaves the real ordering behind.
    stores_target_ = nullptr;
    if (&m == &system_matrix)
        ordering_current_ = false;
    spSetComplex(m.get_frame());
    m.clear();
    m.strip_fills();
    {
        // One position index for all the stores (the loads between the maps change values
        // only). It is released before the ordering, whose work arrays make the peak.
        matrix::ija::mapper before(m);
        for (auto* s : {&ija_linear_static, &ija_nonlinear_static, &ija_freq_static}) {
            before.map(*s);
            s->load();
        }
        for (auto* s : {&ija_linear_dynamic, &ija_nonlinear_dynamic, &ija_freq_dynamic})
            before.map_img(*s);
        double const omega = two_pi * input.frequency;
        ija_linear_dynamic.load(omega);
        ija_nonlinear_dynamic.load(omega);
        ija_freq_dynamic.load();
        before.map(ija_gdamp);
        ija_gdamp.load_gmin(input.gmin);
    }
    // The stores were mapped onto the matrix as the ordering finds it: afterwards each entry's
    // target follows it to the record the ordering moved it to, instead of being looked up again.
    m.keep_moves(true);
    bool const ok = m.reorder(opts().get_option_as<double>("pivrel"), 0.99 * input.gmin,
                              static_cast<int>(opts().get_option_as<int>("fillctrl")), true);
    if (!ok) {
        m.keep_moves(false);
        report_ordering_failure(m);
        return false;
    }
    if (opts().get_option_as<bool>("cml::stats")) {
        std::int64_t const fills = fills_of(m);
        glMessage.do_named_packet("SOLVER-2", static_cast<std::uint64_t>(m.rows() + 1),
                                  static_cast<std::uint64_t>(m.nonzeros() - fills + 1),
                                  static_cast<std::uint64_t>(fills));
    }
    (void)own;
    matrix::ija::mapper after(m);
    for (auto* s : {&ija_linear_static, &ija_nonlinear_static, &ija_freq_static})
        after.follow(*s);
    for (auto* s : {&ija_linear_dynamic, &ija_nonlinear_dynamic, &ija_freq_dynamic})
        after.follow_img(*s);
    after.follow(ija_gdamp);
    m.keep_moves(false);
    return true;
}

void circuit::output_jacobian(std::string const& file) {
    std::cout << "Outputting Jacobian matrix to file " << file << '\n';
    system_matrix.strip_fills();
    system_matrix.clear();
    // The stores may be mapped onto the solver matrix: loading them there would change the
    // solver's values, so they are mapped onto the matrix that is written (init_matrix maps
    // them back).
    map_jacobian(system_matrix);
    ija_linear_static.load();
    ija_nonlinear_static.load();
    ija_norton.load();
    bool const at_op = input.analysis_kind == devices::device_input::evOp ||
                       input.phase == devices::device_input::evInitOp;
    ija_linear_dynamic.load(at_op ? 0.0 : 2e11);
    ija_nonlinear_dynamic.load(at_op ? 0.0 : 2e11);
    ija_gdamp.load_gmin(input.gmin);
    system_matrix.print_matlab(file, false);
}

namespace {

// Whether every value of [begin, end) is finite.
bool all_finite(double const* v, std::size_t begin, std::size_t end) {
    return matrix::ija::all_finite(v, begin, end);
}

// The stored values of a store (none while it has no rows).
std::pair<double const*, std::size_t> stored_values(matrix::ija const& store) {
    if (store.rows <= 0 || store.row_starts == nullptr || store.values == nullptr ||
        store.row_starts[store.rows] < store.row_starts[0])
        return {nullptr, 0};
    return {store.values + store.row_starts[0],
            static_cast<std::size_t>(store.row_starts[store.rows] - store.row_starts[0])};
}

// Values looked at in one piece of the parallel look; below twice as many it stays serial.
constexpr std::size_t csFiniteGrain = 8192;

} // namespace

bool circuit::jacobian_finite() const {
    // Both stores in one look over their values (in parallel when long: a loop per store
    // would wake and wait for the workers twice per Newton iteration).
    // Named copies, not structured bindings: the fuzz stage's clang does not capture those.
    auto const linear = stored_values(ija_linear_static);
    auto const nonlinear = stored_values(ija_nonlinear_static);
    double const* const a = linear.first;
    std::size_t const na = linear.second;
    double const* const b = nonlinear.first;
    std::size_t const nb = nonlinear.second;
    auto const piece = [a, na, b](std::size_t begin, std::size_t end) {
        bool ok = true;
        if (begin < na)
            ok = all_finite(a, begin, std::min(end, na));
        if (end > na)
            ok = all_finite(b, std::max(begin, na) - na, end - na) && ok;
        return ok;
    };
    std::size_t const n = na + nb;
    if (n < 2 * csFiniteGrain)
        return piece(0, n);
    if (osprey::slot_region::is_open_here()) {
        // Inside a region the other threads are held there (osprey/slot_region.h): a loop of
        // the scheduler's own would run on this thread alone, and the values the held threads
        // just loaded would all come to its cache.
        std::atomic<bool> all{true};
        osprey::for_each_slot_range(n, [&piece, &all](std::size_t begin, std::size_t end) {
            if (!piece(begin, end))
                all.store(false, std::memory_order_relaxed);
        });
        return all.load(std::memory_order_relaxed);
    }
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, csFiniteGrain), true,
        [&piece](tbb::blocked_range<std::size_t> const& r, bool ok) {
            return piece(r.begin(), r.end()) && ok;
        },
        [](bool x, bool y) { return x && y; });
}

void circuit::check_jacobian() {
    // Only a store with a bad value is walked for the positions.
    if (jacobian_finite())
        return;
    std::vector<std::pair<unsigned long long, unsigned long long>> bad;
    ija_linear_static.check_nan(bad);
    ija_nonlinear_static.check_nan(bad);
}

void circuit::print_nodes() const {
    std::ofstream out("vlt4_nodes.dat", std::ios::trunc);
    if (out)
        print_nodes_to_stream(out);
}

void circuit::print_nodes_to_stream(std::ostream& out) const {
    using granite::circuit::node;
    if (fc == nullptr)
        return;
    auto const& nodes = fc->get_nodes();
    std::uint64_t const n = num_nodes();
    for (std::uint64_t i = 1; i < n; ++i) {
        node const* nd = nodes.get_node(nodes.get_id(i));
        out << "Node " << i << (nd->is_type(node::evBranch) ? " cur" : " vol")
            << (nd->is_type(node::evNonlinear) ? " non" : " lin")
            << (nd->is_type(node::evDynamic) ? " dyn" : " sta") << " ---> "
            << nd->get_id().get_name() << '\n';
    }
}

} // namespace voltaic::solver
