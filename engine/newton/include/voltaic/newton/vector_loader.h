// voltaic::solver::vector_loader: adds the right-hand-side contributions that the devices
// write into their value slots to the node rows of a vector, one row per task.
#pragma once

// Recipe:
//   loader.set_size(vector length);                     rows 1..size take slots
//   stamps.setup_static_rhs_pairs(&loader); ...          registrations (add_plus, add_minus)
//   loader.setup();                                      flat tables; records no longer read
//   loader.release_records();                            (optional) their room back
//   per Newton iteration, into a vector the caller zeroed:
//   load(rhs) / load_sum(rhs, abs) over the rows with slots, or over a list of rows, or over
//   the rows of set_partial(markers) (load_partial, load_sum_partial).
//
// A row adds its plus slots, then subtracts its minus slots, in registration order; the
// summing loads also add every slot's magnitude to the absolute-sum vector, the reference of
// the KCL test. Rows without slots are never touched. A load of 1500 rows or more that reads
// at least 16384 slots runs as a parallel loop, a smaller one serially. Loads allocate
// nothing; two loads of one loader must not overlap.

#include "voltaic/base/export.h"
#include "voltaic/circuit/vector_loader_base.h"

#include <tbb/blocked_range.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace voltaic::solver {

// One registration: a slot added to (plus) or subtracted from a row.
struct VOLTAIC_SOLVER_API vector_registration {
    double* slot;
    std::uint64_t row; // from 1
    bool plus;
};

class VOLTAIC_SOLVER_API vector_loader : public vector_loader_base {
public:
    // The loop bodies. Positions index the current row list.
    class vector_loader_ops {
    public:
        explicit vector_loader_ops(vector_loader& owner) : loader_(&owner) {}
        void do_load(std::uint32_t first, std::uint32_t end) const;
        void operator()(tbb::blocked_range<std::uint32_t> const& range) const;

        std::vector<std::uint64_t> const* rows = nullptr;
        double* destination = nullptr;

    protected:
        vector_loader* loader_;
    };
    class vector_sum_loader_ops : public vector_loader_ops {
    public:
        using vector_loader_ops::vector_loader_ops;
        void do_load(std::uint32_t first, std::uint32_t end) const;
        void operator()(tbb::blocked_range<std::uint32_t> const& range) const;

        double* abs_sum = nullptr;
    };

    vector_loader();
    vector_loader(vector_loader const&) = delete;
    vector_loader& operator=(vector_loader const&) = delete;
    ~vector_loader() override;

    // Opens rows 1..size for registrations, none held.
    void set_size(std::uint64_t size);
    // Registrations; a row outside 1..size throws internal_error.
    void add_plus(std::uint64_t row, double* slot) override;
    void add_minus(std::uint64_t row, double* slot) override;
    // Builds the flat tables and the list of rows that have slots.
    void setup();
    // Gives back the registrations once setup has built the tables from them: the loads read
    // only the tables, and a circuit's registrations (one per slot) outweigh them. Further
    // registrations throw as for a row outside the rows.
    void release_records();
    // partial_rows: the rows 1..size-1 whose marker is non-zero, ascending.
    void set_partial(std::int32_t const* markers);

    void load(double* destination);
    void load(double* destination, std::vector<std::uint64_t> const& rows);
    void load_partial(double* destination);
    void load_sum(double* destination, double* abs_sum);
    void load_sum(double* destination, double* abs_sum, std::vector<std::uint64_t> const& rows);
    void load_sum_partial(double* destination, double* abs_sum);
    // load and load_sum over the rows first .. end-1 only (rows without slots add nothing),
    // on the calling thread: for a caller's own parallel pass that clears and loads one range
    // of rows at a time. Nothing before setup.
    void load_rows(double* destination, std::uint64_t first, std::uint64_t end) const;
    void load_sum_rows(double* destination, double* abs_sum, std::uint64_t first,
                       std::uint64_t end) const;
    // load_rows and load_sum_rows into rows first .. end-1 cleared first, in one pass: every
    // row of the range is written (0 where nothing is loaded), with the sums a clear and the
    // loads leave. Before setup the rows are only cleared.
    void store_rows(double* destination, std::uint64_t first, std::uint64_t end) const;
    void store_sum_rows(double* destination, double* abs_sum, std::uint64_t first,
                        std::uint64_t end) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // Copies of the slots for the range loads. The slots lie in devices that are evaluated in
    // home parts (osprey/slot_parts.h), and a range of rows reads mostly other parts' devices:
    // at every iteration their lines went to the row's thread and back. With copies set, each
    // home part first copies its slots into the tables' order, and the range loads read only
    // those compact copies. part_of(slot) is the part of the device that holds the slot
    // (negative for none: such slots are spread over the parts by position). A loader of fewer
    // slots than a parallel load reads keeps reading the slots.
    void set_copy_parts(std::function<std::ptrdiff_t(double const*)> const& part_of,
                        std::size_t parts);
    // Whether parts were set for the current part count, on more than one thread.
    [[nodiscard]] bool reads_copies() const;
    // Part k of the copies (0 <= k < the parts set).
    void copy_part(std::size_t k);
    // Every part of the copies of these loaders in one home-part loop, when they read copies:
    // before each pass of range loads after the slots changed.
    static void refresh_copies(std::initializer_list<vector_loader*> loaders);
    // Or the copies made inside the devices' walk: copy_home_part(k) as part k of the walk has
    // evaluated its devices (their slots still in that core's cache), for every k, then after
    // the walk finish_copies, which copies on the calling thread the slots in no part's devices
    // (a source's, or slots a device keeps outside itself, which the walk may be writing) and
    // lets the range loads read the copies. copies_in_parts: reads_copies, with few such slots.
    [[nodiscard]] bool copies_in_parts() const;
    void copy_home_part(std::size_t k);
    void finish_copies();

    std::uint64_t size = 0;
    // In registration order; setup orders them by row with a stable count. One flat list:
    // most rows take no slot, and a record for every row was most of the loader's set-up.
    std::vector<vector_registration> registrations;
    std::vector<std::uint64_t> active_rows;
    std::vector<std::uint64_t> partial_rows;
    std::vector<double*> plus_sources;
    std::vector<double*> minus_sources;
    std::vector<std::int32_t> plus_starts;  // size + 1: row r uses [starts[r-1], starts[r])
    std::vector<std::int32_t> minus_starts; // size + 1
    // The copies in table order, and per part the positions it copies (a plus position k as
    // k, a minus one as plus_sources.size() + k).
    std::vector<double> plus_copies;
    std::vector<double> minus_copies;
    // Within part k the positions in its devices come first, up to copy_home_ends[k].
    std::vector<std::int32_t> copy_starts;
    std::vector<std::int32_t> copy_positions;
    std::vector<std::int32_t> copy_home_ends;
    std::size_t spread_copies = 0; // positions in no part's devices
    // Set by refresh_copies or finish_copies when the copies were made: the range loads then
    // read them.
    bool copies_fresh = false;
    // Between set_size and release_records: rows 1..size take registrations.
    bool records_open = false;
    std::unique_ptr<vector_loader_ops> load_ops;
    std::unique_ptr<vector_sum_loader_ops> sum_ops;

private:
    void check_row(std::uint64_t row) const;
    template <class Ops> void run(Ops& ops, std::vector<std::uint64_t> const& rows);
    // The copies at copy_positions[first] .. copy_positions[end - 1].
    void copy_positions_of(std::int32_t first, std::int32_t end);
    // The slots the listed rows read (rows outside 1..size read none).
    [[nodiscard]] std::size_t reads_of(std::vector<std::uint64_t> const& rows) const;
};

} // namespace voltaic::solver
