/*
 * Owns a circuit's matrix entries and right-hand-side entries and sorts them by kind into lists
 * that are loaded, set up and dumped apart. The get_ calls first drop the parts of an entry that
 * fall on node 0, ground, then build what remains in a pool of blocks; the save_ calls take over
 * entries the caller made with new. Either way an entry ends up in one list, filed or unfiled;
 * unfiled ones are owned but not loaded. The destructor walks those same lists and asks the pool
 * how each entry must end.
 */
#include "voltaic/circuit/stamps.h"

#include "voltaic/base/global_objects.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <type_traits>

namespace voltaic::solver {

namespace {

template <class L> std::uint64_t list_usage(L const& list) {
    // Capacity, not size, since reserved slots take memory too: a list of 3 entries with room for
    // 4 counts 4 pointers.
    std::uint64_t n = list.capacity() * sizeof(void*);
    for (auto const* e : list)
        n += e->get_mem_usage();
    return n;
}

// The pool's blocks: the first holds about a hundred entries, each further one twice its
// predecessor up to a fixed size (a large circuit takes its entries in few blocks, a small
// one wastes little).
constexpr std::size_t csFirstBlock = 4096;
constexpr std::size_t csLargestBlock = std::size_t{1} << 20;

} // namespace

void* stamps::entry_pool::allocate(std::size_t size, std::size_t alignment) {
    // The offset is rounded up to the alignment within the last block: with 100 bytes used and
    // alignment 8, (100 + 7) / 8 * 8 gives 104.
    std::size_t at = blocks_.empty() ? 0 : (used_ + alignment - 1) / alignment * alignment;
    // Only the last block is filled, so whatever is left at its end when a request does not fit
    // stays unused. Testing empty() first keeps back() off an empty vector.
    if (blocks_.empty() || at + size > blocks_.back().size) {
        std::size_t next =
            blocks_.empty() ? csFirstBlock : std::min(2 * blocks_.back().size, csLargestBlock);
        // A request larger than the planned block gets a block of exactly its own size, so it fits
        // at offset 0 in either case.
        next = std::max(next, size);
        // The new block's place first, so that a failed growth leaves the pool as it was.
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back({std::make_unique_for_overwrite<std::byte[]>(next), next});
        at = 0;
    }
    used_ = at + size;
    return blocks_.back().bytes.get() + at;
}

bool stamps::entry_pool::holds(void const* entry) const {
    // Addresses are compared as integers because < between pointers into different arrays has no
    // specified result.
    auto const address = reinterpret_cast<std::uintptr_t>(entry);
    auto const in = [address](block const& b) {
        auto const first = reinterpret_cast<std::uintptr_t>(b.bytes.get());
        return address >= first && address < first + b.size;
    };
    // Entries made one after another tend to share a block, so the last block hit is tried first;
    // the bound check covers an empty pool. The hit is stored even though the method is const, so
    // concurrent calls on one pool need outside locking.
    if (last_hit_ < blocks_.size() && in(blocks_[last_hit_]))
        return true;
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        if (in(blocks_[k])) {
            last_hit_ = k;
            return true;
        }
    }
    return false;
}

// Asks the filed lists to give back their spare room. This may move the pointer arrays but not the
// entries, so pointers to entries stay valid while iterators into the lists do not. There are
// three loops because a braced list needs a single element type.
void stamps::fit_lists() {
    for (auto* list : {&linear_static, &nonlinear_static, &linear_dynamic, &nonlinear_dynamic,
                       &parallel_gmin, &freq_static, &freq_dynamic, &norton}) {
        list->shrink_to_fit();
    }
    for (auto* list : {&static_rhs_pairs, &dynamic_rhs_pairs, &source_rhs_pairs, &norton_rhs_pairs,
                       &noise_rhs_pairs}) {
        list->shrink_to_fit();
    }
    for (auto* list :
         {&static_rhs_singles, &dynamic_rhs_singles, &source_rhs_singles, &norton_rhs_singles}) {
        list->shrink_to_fit();
    }
}

template <class L> void stamps::destroy_all(L& list) {
    for (auto* e : list) {
        // A pool entry must not be deleted, as its bytes are part of a block that goes with the
        // pool; only its destructor runs. An entry handed over through a save_ call has its own
        // allocation and is deleted.
        if (pool_.holds(e)) {
            using entry = std::remove_pointer_t<typename L::value_type>;
            e->~entry(); // virtual: the made entry's own class ends
        } else {
            delete e;
        }
    }
    list.clear();
}

// This body runs before the members are destroyed, so pool_ still answers holds() and still backs
// the entries. A list added to the class must be added here too, or its entries are never
// destroyed, and an entry standing in two lists would be destroyed twice.
stamps::~stamps() {
    destroy_all(linear_static);
    destroy_all(nonlinear_static);
    destroy_all(linear_dynamic);
    destroy_all(nonlinear_dynamic);
    destroy_all(parallel_gmin);
    destroy_all(freq_static);
    destroy_all(freq_dynamic);
    destroy_all(norton);
    destroy_all(static_rhs_pairs);
    destroy_all(dynamic_rhs_pairs);
    destroy_all(source_rhs_pairs);
    destroy_all(norton_rhs_pairs);
    destroy_all(noise_rhs_pairs);
    destroy_all(static_rhs_singles);
    destroy_all(dynamic_rhs_singles);
    destroy_all(source_rhs_singles);
    destroy_all(norton_rhs_singles);
    destroy_all(unfiled_stamps_);
    destroy_all(unfiled_rhs_);
}

// Builds an entry in the pool and puts it into a list that owns it. With filed false it goes
// straight to an unfiled list without a report: the caller still gets a usable pointer, but no
// load reaches the entry.
template <class E, class... Args> E* stamps::make(bool filed, Args... args) {
    // Blocks are byte arrays aligned for max_align_t and allocate() rounds offsets from the
    // block's start, so a stricter type could land misaligned.
    static_assert(alignof(E) <= alignof(std::max_align_t));
    E* e = new (pool_.allocate(sizeof(E), alignof(E))) E(args...);
    bool known = true;
    try {
        // Matrix entries come in several classes under stamp, hence the base test; the choice is
        // made at compile time, so each E compiles only its own filing call.
        if constexpr (std::is_base_of_v<stamp, E>) {
            if (filed)
                known = file_stamp(e);
            else
                unfiled_stamps_.push_back(e);
        } else if constexpr (std::is_same_v<E, rhs_pair>) {
            if (filed)
                known = file_rhs_pair(e);
            else
                unfiled_rhs_.push_back(e);
        } else {
            if (filed)
                known = file_rhs_single(e);
            else
                unfiled_rhs_.push_back(e);
        }
    } catch (...) {
        // A failed growth: the entry is in no list and ends here (its bytes stay in the pool).
        e->~E();
        throw;
    }
    // Reported outside the try: the entry is already in a list here, and a throw caught above
    // would destroy it while the list still points to it.
    if (!known)
        report_unknown_kind(e);
    return e;
}

// Takes ownership of e, which must come from new, since both a failed filing and the destructor
// delete it.
void stamps::save_stamp(stamp* e) {
    // The list takes the entry only after its slot exists, so a failed growth cannot lose it.
    std::unique_ptr<stamp> hold(e);
    bool const known = file_stamp(e);
    static_cast<void>(hold.release());
    if (!known)
        report_unknown_kind(e);
}

void stamps::save_rhs_pair(rhs_pair* e) {
    std::unique_ptr<rhs_pair> hold(e);
    bool const known = file_rhs_pair(e);
    static_cast<void>(hold.release());
    if (!known)
        report_unknown_kind(e);
}

void stamps::save_rhs_single(rhs_single* e) {
    std::unique_ptr<rhs_single> hold(e);
    bool const known = file_rhs_single(e);
    static_cast<void>(hold.release());
    if (!known)
        report_unknown_kind(e);
}

// Picks the list by kind and returns false when there is none. Such an entry, for example one of
// kind source or noise, still goes to the unfiled list so that the destructor finds it.
bool stamps::file_stamp(stamp* e) {
    std::vector<stamp*>* list = nullptr;
    switch (e->kind) {
    case stamp_id::linear_static:
        list = &linear_static;
        break;
    case stamp_id::linear_dynamic:
        list = &linear_dynamic;
        break;
    case stamp_id::nonlinear_static:
        list = &nonlinear_static;
        break;
    case stamp_id::nonlinear_dynamic:
        list = &nonlinear_dynamic;
        break;
    case stamp_id::freq_static:
        list = &freq_static;
        break;
    case stamp_id::freq_dynamic:
        list = &freq_dynamic;
        break;
    case stamp_id::parallel_gmin:
        list = &parallel_gmin;
        break;
    case stamp_id::norton:
        list = &norton;
        break;
    default:
        break;
    }
    (list != nullptr ? *list : unfiled_stamps_).push_back(e);
    return list != nullptr;
}

// Right-hand-side pairs have their own set of kinds: a linear_static pair has no list here and
// ends up unfiled, while source and noise, unknown to file_stamp, have one.
bool stamps::file_rhs_pair(rhs_pair* e) {
    std::vector<rhs_pair*>* list = nullptr;
    switch (e->kind) {
    case stamp_id::nonlinear_static:
        list = &static_rhs_pairs;
        break;
    case stamp_id::nonlinear_dynamic:
        list = &dynamic_rhs_pairs;
        break;
    case stamp_id::source:
        list = &source_rhs_pairs;
        break;
    case stamp_id::norton:
        list = &norton_rhs_pairs;
        break;
    case stamp_id::noise:
        list = &noise_rhs_pairs;
        break;
    default:
        break;
    }
    if (list == nullptr) {
        unfiled_rhs_.push_back(e);
        return false;
    }
    list->push_back(e);
    return true;
}

// As for pairs, except that noise has no list for singles and returns false.
bool stamps::file_rhs_single(rhs_single* e) {
    std::vector<rhs_single*>* list = nullptr;
    switch (e->kind) {
    case stamp_id::nonlinear_static:
        list = &static_rhs_singles;
        break;
    case stamp_id::nonlinear_dynamic:
        list = &dynamic_rhs_singles;
        break;
    case stamp_id::source:
        list = &source_rhs_singles;
        break;
    case stamp_id::norton:
        list = &norton_rhs_singles;
        break;
    default:
        break;
    }
    if (list == nullptr) {
        unfiled_rhs_.push_back(e);
        return false;
    }
    list->push_back(e);
    return true;
}

void stamps::report_unknown_kind(stamp const* e) {
    glError.do_named_packet("INTERNAL-5", static_cast<std::int64_t>(e->kind));
}

void stamps::report_unknown_kind(rhs_pair const* e) {
    std::cout << "UNKNOWN RHS PAIR TYPE " << static_cast<std::int32_t>(e->kind) << '\n';
}

void stamps::report_unknown_kind(rhs_single const*) {
    std::cout << "UNKNOWN RHS PAIR TYPE" << '\n';
}

// Only the position (0, 0) is left unfiled; one with a single ground index, such as (0, 6), is
// still filed.
singleton* stamps::get_singleton(std::uint64_t row, std::uint64_t col, double* value,
                                 stamp_id::et_kind kind) {
    return make<singleton>(row != 0 || col != 0, row, col, value, kind);
}

neg_singleton* stamps::get_neg_singleton(std::uint64_t row, std::uint64_t col, double* value,
                                         stamp_id::et_kind kind) {
    return make<neg_singleton>(row != 0 || col != 0, row, col, value, kind);
}

// The value counts positive at col1 and negative at col2. A ground column drops out, leaving a
// plain singleton at col1 or a negated one at col2; with both present, a ground row leaves the
// doublet unfiled.
stamp* stamps::get_row_doublet(std::uint64_t row, std::uint64_t col1, std::uint64_t col2,
                               double* value, stamp_id::et_kind kind) {
    if (col2 == 0)
        return get_singleton(row, col1, value, kind);
    if (col1 == 0)
        return get_neg_singleton(row, col2, value, kind);
    return make<row_doublet>(row != 0, row, col1, col2, value, kind);
}

stamp* stamps::get_col_doublet(std::uint64_t row1, std::uint64_t row2, std::uint64_t col,
                               double* value, stamp_id::et_kind kind) {
    if (row2 == 0)
        return get_singleton(row1, col, value, kind);
    if (row1 == 0)
        return get_neg_singleton(row2, col, value, kind);
    return make<col_doublet>(col != 0, row1, row2, col, value, kind);
}

// Stands for +value at (row1, col1) and (row2, col2) and -value at (row1, col2) and (row2, col1),
// reduced by its ground nodes. A conductance from node 5 to ground, (5, 0, 5, 0), becomes the row
// doublet (5; 5, 0) and then the singleton (5, 5).
stamp* stamps::get_quartet(std::uint64_t row1, std::uint64_t row2, std::uint64_t col1,
                           std::uint64_t col2, double* value, stamp_id::et_kind kind) {
    if (row2 == 0)
        return get_row_doublet(row1, col1, col2, value, kind);
    // The columns swap places so that the signs hold: with row1 gone, what remains is + at col2
    // and - at col1. The col1 case below swaps the rows for the same reason.
    if (row1 == 0)
        return get_row_doublet(row2, col2, col1, value, kind);
    if (col2 == 0)
        return get_col_doublet(row1, row2, col1, value, kind);
    if (col1 == 0)
        return get_col_doublet(row2, row1, col2, value, kind);
    // All four indices are nonzero by now, so the entry is always filed.
    return make<quartet>(true, row1, row2, col1, col2, value, kind);
}

// The pair takes its value out of one row and puts it into the other, so with equal rows it
// cancels and is left unfiled.
rhs_pair* stamps::get_rhs_pair(std::uint64_t row1, std::uint64_t row2, double* value,
                               stamp_id::et_kind kind) {
    return make<rhs_pair>(row1 != row2, row1, row2, value, kind);
}

rhs_single* stamps::get_rhs_single(std::uint64_t row, double* value, stamp_id::et_kind kind) {
    return make<rhs_single>(true, row, value, kind);
}

// Rows and columns are both marked in the first vector, so a node that appears only as a column
// counts as reached. The second vector is left untouched, and gmin, frequency and Norton entries
// mark nothing.
void stamps::mark_row_col(std::vector<std::uint64_t>& row_marks, std::vector<std::uint64_t>&) {
    for (auto const* list :
         {&linear_static, &nonlinear_static, &linear_dynamic, &nonlinear_dynamic})
        for (auto* e : *list) {
            e->mark_row(row_marks);
            e->mark_col(row_marks);
        }
}

std::uint64_t stamps::get_mem_usage() const {
    // The pool adds no term of its own; its entries are counted through the lists that hold them,
    // the unfiled ones included.
    return sizeof(*this) + list_usage(linear_static) + list_usage(nonlinear_static) +
           list_usage(linear_dynamic) + list_usage(nonlinear_dynamic) + list_usage(parallel_gmin) +
           list_usage(freq_static) + list_usage(freq_dynamic) + list_usage(norton) +
           list_usage(static_rhs_pairs) + list_usage(dynamic_rhs_pairs) +
           list_usage(source_rhs_pairs) + list_usage(norton_rhs_pairs) +
           list_usage(noise_rhs_pairs) + list_usage(static_rhs_singles) +
           list_usage(dynamic_rhs_singles) + list_usage(source_rhs_singles) +
           list_usage(norton_rhs_singles) + list_usage(unfiled_stamps_) + list_usage(unfiled_rhs_);
}

namespace {

void load_all(std::vector<stamp*> const& list) {
    for (auto* e : list)
        e->load();
}
void load_pairs(std::vector<rhs_pair*> const& list, double* b) {
    for (auto const* e : list)
        e->load(b);
}
void load_sum_pairs(std::vector<rhs_pair*> const& list, double* b, double* abs) {
    for (auto const* e : list)
        e->load_sum(b, abs);
}
template <class L> void setup_all(L const& list, vector_loader_base* loader) {
    for (auto* e : list)
        e->setup(loader);
}
// Chosen over the template above by its second argument: matrix entries are set up with matrix
// pairs, right-hand-side entries with a vector loader.
void setup_all(std::vector<stamp*> const& list, std::vector<matrix_pair>& pairs) {
    for (auto* e : list)
        e->setup(pairs);
}

} // namespace

void stamps::load_linear_static() {
    load_all(linear_static);
}
void stamps::load_linear_dynamic() {
    load_all(linear_dynamic);
}
void stamps::load_nonlinear_static() {
    load_all(nonlinear_static);
}
void stamps::load_nonlinear_dynamic() {
    load_all(nonlinear_dynamic);
}
void stamps::load_freq_static() {
    load_all(freq_static);
}
void stamps::load_freq_dynamic() {
    load_all(freq_dynamic);
}
void stamps::load_source_rhs_singles(double* b) {
    for (auto const* e : source_rhs_singles)
        e->load(b);
}
void stamps::load_source_rhs_pairs(double* b) {
    load_pairs(source_rhs_pairs, b);
}
void stamps::load_static_rhs_pairs(double* b) {
    load_pairs(static_rhs_pairs, b);
}
void stamps::load_dynamic_rhs_pairs(double* b) {
    load_pairs(dynamic_rhs_pairs, b);
}
void stamps::load_noise_rhs_pairs(double* b) {
    load_pairs(noise_rhs_pairs, b);
}
void stamps::load_sum_static_rhs_pairs(double* b, double* abs) {
    load_sum_pairs(static_rhs_pairs, b, abs);
}
void stamps::load_sum_dynamic_rhs_pairs(double* b, double* abs) {
    load_sum_pairs(dynamic_rhs_pairs, b, abs);
}
void stamps::load_source_solution(double* x) {
    for (auto const* e : source_rhs_pairs)
        e->load_solution(x);
    for (auto const* e : source_rhs_singles)
        e->load_solution(x);
}

void stamps::setup_source_rhs_singles(vector_loader_base* l) {
    setup_all(source_rhs_singles, l);
}
void stamps::setup_source_rhs_pairs(vector_loader_base* l) {
    setup_all(source_rhs_pairs, l);
}
void stamps::setup_static_rhs_pairs(vector_loader_base* l) {
    setup_all(static_rhs_pairs, l);
}
void stamps::setup_dynamic_rhs_pairs(vector_loader_base* l) {
    setup_all(dynamic_rhs_pairs, l);
}
void stamps::setup_nonlinear_static(std::vector<matrix_pair>& p) {
    setup_all(nonlinear_static, p);
}
void stamps::setup_nonlinear_dynamic(std::vector<matrix_pair>& p) {
    setup_all(nonlinear_dynamic, p);
}

// The caller's append flag applies to the first entry only; the later ones always append, or each
// would replace the one before. An empty list makes no dump call at all.
void stamps::dump_stamp(std::vector<stamp*> const& list, std::string const& path, bool append) {
    bool first = true;
    for (auto const* e : list) {
        e->dump(path, first ? append : true);
        first = false;
    }
}

void stamps::dump_all_stamps(std::string const& path, bool append) const {
    // One flag runs through all the lists and turns true at the first entry dumped, whichever list
    // holds it. Resetting it per list would let a later list overwrite an earlier one.
    bool flag = append;
    for (auto const* list : {&linear_static, &nonlinear_static, &linear_dynamic, &nonlinear_dynamic,
                             &parallel_gmin, &freq_static, &freq_dynamic, &norton})
        for (auto const* e : *list) {
            e->dump(path, flag);
            flag = true;
        }
}

} // namespace voltaic::solver
