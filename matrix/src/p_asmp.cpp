/*
 * Sets up a sparse matrix split into parts and a shared border, and drives its LU factorisation
 * and solves. init fills the core from x and readies the work arrays; after that lu refreshes the
 * factors and solve overwrites b with the solution. Both pass the parallel work to ops, which
 * calls back into lu(block, work) once per part.
 */
#include "voltaic/matrix/p_asmp.h"

#include "asmp_rows.h"
#include "p_asmp_ops.h"
#include "voltaic/matrix/pbsmp.h"

namespace voltaic::matrix {

void sub_asmp::set_block_size(int n) {
    block_size = n;
    row_head_vec.resize(static_cast<std::size_t>(n) + 1, 0);
}

void sub_asmp::set_rowborder_size(int n) {
    rowborder_size = n;
    rowborder_head_vec.resize(static_cast<std::size_t>(n), 0);
    rowborder_tail_vec.resize(static_cast<std::size_t>(n), 0);
}

std::uint64_t sub_asmp::get_mem_usage() const {
    return sizeof(*this) + 4 * (row_head_vec.capacity() + rowborder_head_vec.capacity() +
                                rowborder_tail_vec.capacity());
}

p_asmp::p_asmp() : ops(std::make_unique<pasmp_par_ops>(this)) {}

p_asmp::~p_asmp() = default;

void p_asmp::set_num_blocks(unsigned parts) {
    num_blocks = parts;
    // One entry more than the parts: the last one lists the border rows in its row-border vectors.
    blocks_info.assign(parts + 1, sub_asmp());
}

void p_asmp::init(pbsmp& x) {
    allocate_mem(x.rows(), x.nonzeros());
    try {
        x.setup(*this);
    } catch (...) {
        // A half-filled core must never be factored or solved.
        free_mem();
        set_num_blocks(0);
        state = Empty;
        throw;
    }
    ASMPinit(core);
    convert_bsmp_values();
    new_layout();
    // The work vectors are sized from the row count and num_blocks, so both must be final here.
    ops->set_working_array_size(static_cast<int>(num_blocks));
    partial_rows.clear();
    fixed_rows.clear();
    small_pivot = x.small_pivot;
    // The core counts as factored already, with the flag taken from x, so lu() returns at once
    // until the state changes.
    state = Factorized;
}

// Loads each row into the dense vector work, subtracts multiples of the part's rows, then gathers
// it back. work is not cleared between rows: a row's own pattern is overwritten on loading, so
// that pattern must already hold all fill.
void p_asmp::factorize_rowborder(int* heads, unsigned* tails, double* work, int count) {
    const int* col = core->ASMPcolNumber;
    const int* diag = core->ASMPdiagPtr;
    const int* target = core->ASMPtarget;
    double* val = core->ASMPvalue;
    for (int i = 0; i < count; ++i) {
        const int s = heads[i];
        const int r = core->ASMProwNumber[s];
        if (core->ASMPsource[r] == 0)
            continue;
        const int e = target[r];
        for (int k = s; k < e; ++k)
            work[col[k]] = val[k];
        // Only the part run is eliminated: the border run stays partly reduced until the border
        // rows are factored.
        for (int k = s, end = static_cast<int>(tails[i]); k < end; ++k) {
            const int c = col[k];
            const int d = diag[c];
            // Diagonals hold inverted pivots: with pivot 2 stored as 0.5 and work[c] = 6, u is 3,
            // and an entry val[q] = 4 takes 12 off its column.
            const double u = val[d] * work[c];
            work[c] = u;
            for (int q = d + 1, last = target[c]; q < last; ++q)
                work[col[q]] -= val[q] * u;
        }
        for (int k = s; k < e; ++k)
            val[k] = work[col[k]];
    }
}

bool p_asmp::lu(sub_asmp& block, double* work) {
    // The part's own rows go first, since its row-border rows are reduced with their inverted
    // pivots.
    const bool floored = factorize(block.get_row_head_vec().data(), work, block.get_block_size());
    factorize_rowborder(block.get_rowborder_head_vec().data(),
                        block.get_rowborder_tail_vec().data(), work, block.get_rowborder_size());
    return floored;
}

void p_asmp::lu() {
    if (state == Factorized || core == nullptr)
        return;
    ++version;
    small_pivot = ops->lu();
    state = Factorized;
}

void p_asmp::solve(double* b) {
    if (core == nullptr)
        return;
    ops->solve(b);
}

std::uint64_t p_asmp::get_mem_usage() const {
    std::uint64_t bytes = asmp::get_mem_usage() - sizeof(asmp) + sizeof(*this);
    for (const sub_asmp& s : blocks_info)
        bytes += s.get_mem_usage();
    return bytes + ops->get_mem_usage();
}

} // namespace voltaic::matrix
