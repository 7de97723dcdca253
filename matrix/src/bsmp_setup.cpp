#include "voltaic/matrix/bsmp.h"

#include "voltaic/matrix/asmp_core.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace voltaic::matrix {

void bsmp::core_release::operator()(sASMPmatrix* core) const {
    ASMPfree(core);
}

void bsmp::setup(sASMPmatrix* core) {
    if (records_in_core)
        throw std::logic_error("voltaic::matrix::bsmp::setup: the ordering's result was laid "
                               "out in a core, not in records");
    records_current();
    const int n = frame->Size;
    // The rows are filled by walking the columns: the ordering lays the records out column by
    // column, so this streams where a walk along the row chains would jump from record to
    // record. Visiting the columns in increasing order puts each row's slots in increasing
    // column order, which is the row chains' order, and each column's slots in increasing row
    // order, which is its chain's order.
    std::vector<int> next(static_cast<std::size_t>(n) + 2, 0);
    for (int c = 1; c <= n; ++c)
        for (const MatrixElement* e = frame->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            ++next[static_cast<std::size_t>(e->Row)];
    int slot = 1;
    for (int i = 1; i <= n; ++i) {
        core->ASMProwHead[i] = slot;
        const int count = next[static_cast<std::size_t>(i)];
        next[static_cast<std::size_t>(i)] = slot;
        slot += count;
    }
    core->ASMProwHead[n + 1] = slot;
    for (int c = 1; c <= n; ++c)
        for (const MatrixElement* e = frame->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            const int k = next[static_cast<std::size_t>(e->Row)]++;
            core->ASMProwNumber[k] = e->Row;
            core->ASMPcolNumber[k] = c;
            core->ASMPvalue[k] = e->Real;
            if (e->Row == c)
                core->ASMPdiagPtr[c] = k;
        }
    setup_maps(core);
}

void bsmp::setup_maps(sASMPmatrix* core) const {
    const int n = frame->Size;
    for (int i = 1; i <= n; ++i) {
        // The maps hold external numbers up to n + 1 only.
        const int largest = std::max(frame->IntToExtRow[i], frame->IntToExtCol[i]);
        if (largest > n + 1)
            throw std::out_of_range("voltaic::matrix::bsmp::setup: external number " +
                                    std::to_string(largest) + " beyond the " + std::to_string(n) +
                                    " unknowns of the static-pattern core");
        core->ASMProwMapOut[i] = frame->IntToExtRow[i];
        core->ASMPcolMapOut[i] = frame->IntToExtCol[i];
        core->ASMProwMapIn[frame->IntToExtRow[i]] = i;
        core->ASMPcolMapIn[frame->IntToExtCol[i]] = i;
    }
}

} // namespace voltaic::matrix
