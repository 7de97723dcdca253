// The store of matrix and right-hand-side entries that devices reserve once per set-up:
//
//   double g;                                        // the device's value slot
//   stamps.get_quartet(a, b, a, b, &g, voltaic::stamp_id::linear_static);  // conductance a-b
//   ...                                              // the solver circuit builds its stores
//   g = 1e-3;                                        // the device writes its slot...
//   stamps.load_linear_static();                     // ...and every load adds it in place
//
// A reservation files the new entry in the list of its kind unless the ground node (0) or the
// kind leaves it without a place (then it contributes nothing). Filed or not, the entry is
// returned and the store owns it: it deletes every entry it made or was handed, once, when it
// is destroyed. Devices keep the pointers they need but never delete them. The entries a
// reservation makes live in blocks of the store (a circuit reserves a few per device); an
// entry handed over keeps the allocation it came with.
//
// No lock: reservations and list-wide operations run on one thread at a time.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/circuit/stamp.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API stamps {
public:
    stamps() = default;
    stamps(stamps const&) = delete;
    stamps& operator=(stamps const&) = delete;
    ~stamps();

    // Reservations. Matrix entries of a right-hand-side-only kind (source, noise) or of an
    // unknown kind send "INTERNAL-5" (kind) on "vlt/error" and stay unfiled.
    singleton* get_singleton(std::uint64_t row, std::uint64_t col, double* value,
                             stamp_id::et_kind kind);
    neg_singleton* get_neg_singleton(std::uint64_t row, std::uint64_t col, double* value,
                                     stamp_id::et_kind kind);
    // +v at (row, col1), -v at (row, col2); a ground column degrades it to a singleton.
    stamp* get_row_doublet(std::uint64_t row, std::uint64_t col1, std::uint64_t col2, double* value,
                           stamp_id::et_kind kind);
    // +v at (row1, col), -v at (row2, col); a ground row degrades it to a singleton.
    stamp* get_col_doublet(std::uint64_t row1, std::uint64_t row2, std::uint64_t col, double* value,
                           stamp_id::et_kind kind);
    // A conductance between row1 and row2 controlled from col1 to col2; ground indices
    // degrade it to the doublet or singleton that keeps the surviving entries' signs. A
    // two-terminal conductance a-b is (a, b, a, b).
    stamp* get_quartet(std::uint64_t row1, std::uint64_t row2, std::uint64_t col1,
                       std::uint64_t col2, double* value, stamp_id::et_kind kind);
    // -v at row1, +v at row2; unfiled when both rows are the same node. A kind without a
    // pair list prints "UNKNOWN RHS PAIR TYPE <kind>" on standard output.
    rhs_pair* get_rhs_pair(std::uint64_t row1, std::uint64_t row2, double* value,
                           stamp_id::et_kind kind);
    // +v at row (filed even at ground). A kind without a single list prints
    // "UNKNOWN RHS PAIR TYPE" on standard output.
    rhs_single* get_rhs_single(std::uint64_t row, double* value, stamp_id::et_kind kind);

    // File an entry by its kind (the store owns it from then on, filed or not).
    void save_stamp(stamp* entry);
    void save_rhs_pair(rhs_pair* entry);
    void save_rhs_single(rhs_single* entry);

    // Sets to 1, in row_marks, the rows and then the columns of every entry of the four
    // linear and nonlinear lists (col_marks is not written); an index beyond row_marks throws
    // std::out_of_range.
    void mark_row_col(std::vector<std::uint64_t>& row_marks, std::vector<std::uint64_t>& col_marks);

    // Gives the lists' spare room back once the devices have reserved their entries: a list
    // grown by doublings holds up to twice the pointers it needs for the rest of the run.
    void fit_lists();

    // Bytes: the object, the lists' capacities and every entry's own figure.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // List-wide loads, in list order.
    void load_linear_static();
    void load_linear_dynamic();
    void load_nonlinear_static();
    void load_nonlinear_dynamic();
    void load_freq_static();
    void load_freq_dynamic();
    void load_source_rhs_singles(double* rhs);
    void load_source_rhs_pairs(double* rhs);
    void load_static_rhs_pairs(double* rhs);
    void load_dynamic_rhs_pairs(double* rhs);
    void load_noise_rhs_pairs(double* rhs);
    void load_sum_static_rhs_pairs(double* rhs, double* abs);
    void load_sum_dynamic_rhs_pairs(double* rhs, double* abs);
    // Writes the source values into x: the pairs as node differences, then the singles;
    // later entries overwrite earlier ones at a shared node.
    void load_source_solution(double* x);

    // Registrations with the Newton loaders.
    void setup_source_rhs_singles(vector_loader_base* loader);
    void setup_source_rhs_pairs(vector_loader_base* loader);
    void setup_static_rhs_pairs(vector_loader_base* loader);
    void setup_dynamic_rhs_pairs(vector_loader_base* loader);
    void setup_nonlinear_static(std::vector<matrix_pair>& pairs);
    void setup_nonlinear_dynamic(std::vector<matrix_pair>& pairs);

    // Debug dumps, one line per entry: the first entry writes with the append flag given,
    // every later one appends.
    static void dump_stamp(std::vector<stamp*> const& list, std::string const& path, bool append);
    // The eight matrix lists in storage order.
    void dump_all_stamps(std::string const& path, bool append) const;

    // The lists, entries in reservation order; the solver circuit reads them directly.
    std::vector<stamp*> linear_static;
    std::vector<stamp*> nonlinear_static;
    std::vector<stamp*> linear_dynamic;
    std::vector<stamp*> nonlinear_dynamic;
    std::vector<stamp*> parallel_gmin;
    std::vector<stamp*> freq_static;
    std::vector<stamp*> freq_dynamic;
    std::vector<stamp*> norton;
    std::vector<rhs_pair*> static_rhs_pairs;
    std::vector<rhs_pair*> dynamic_rhs_pairs;
    std::vector<rhs_pair*> source_rhs_pairs;
    std::vector<rhs_pair*> norton_rhs_pairs;
    std::vector<rhs_pair*> noise_rhs_pairs;
    std::vector<rhs_single*> static_rhs_singles;
    std::vector<rhs_single*> dynamic_rhs_singles;
    std::vector<rhs_single*> source_rhs_singles;
    std::vector<rhs_single*> norton_rhs_singles;

private:
    // Blocks of the entries the reservations make, in the order they were taken.
    class entry_pool {
    public:
        entry_pool() = default;
        entry_pool(entry_pool const&) = delete;
        entry_pool& operator=(entry_pool const&) = delete;
        // Room for one entry of that size and alignment (at most the default new's).
        [[nodiscard]] void* allocate(std::size_t size, std::size_t alignment);
        // Whether the entry lies in one of the blocks (the blocks met last are tried first:
        // the lists hold the entries in the order they were made).
        [[nodiscard]] bool holds(void const* entry) const;

    private:
        struct block {
            std::unique_ptr<std::byte[]> bytes;
            std::size_t size;
        };
        std::vector<block> blocks_;
        std::size_t used_ = 0; // in the last block
        mutable std::size_t last_hit_ = 0;
    };

    // Makes an entry in the pool and files it when filed is set, else keeps it for deletion
    // only.
    template <class E, class... Args> E* make(bool filed, Args... args);
    // Put the entry in the list of its kind, or with the unfiled ones when the kind has no
    // list (then false: the caller reports it once the entry is owned). Only the list's
    // growth throws, and then the entry is in no list.
    bool file_stamp(stamp* entry);
    bool file_rhs_pair(rhs_pair* entry);
    bool file_rhs_single(rhs_single* entry);
    static void report_unknown_kind(stamp const* entry);
    static void report_unknown_kind(rhs_pair const* entry);
    static void report_unknown_kind(rhs_single const* entry);
    // Ends every entry of the list: made ones in place, handed ones by delete.
    template <class L> void destroy_all(L& list);

    entry_pool pool_;

    // Entries returned unfiled, owned here so that they are deleted once.
    std::vector<stamp*> unfiled_stamps_;
    std::vector<rhs*> unfiled_rhs_;
};

} // namespace voltaic::solver
