// Sorting of the column lists after the fast ordering, which leaves them in arbitrary order.
//
// The sort also lays the columns out in memory: the records in use are ranked by address and
// the column-major sequence of elements (each column by increasing row) is written into them
// in that order, so that the refactorisation and the solves, which walk columns, read memory
// sequentially instead of chasing records scattered over the pools. Callers map their
// element addresses again after an ordering in any case, since the sort moves values
// between records.
#include "spCompact.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// What moves between records: the matrix position's data. Links and Col are rebuilt.
void swap_payload(MatrixElement* a, MatrixElement* b) {
    std::swap(a->Row, b->Row);
    const unsigned fill = a->IsFillin;
    a->IsFillin = b->IsFillin;
    b->IsFillin = fill;
    std::swap(a->Real, b->Real);
    std::swap(a->Imag, b->Imag);
    std::swap(a->InitInfo, b->InitInfo);
}

bool row_comp(const MatrixElement* a, const MatrixElement* b) {
    return a->Row < b->Row;
}

} // namespace

extern "C" void spSort(MatrixFrame* frame) {
    voltaic::matrix::sparse_detail::compact_invalidate(frame);
    const int size = frame->Size;
    std::vector<MatrixElement*> by_address;
    std::vector<int> length(static_cast<size_t>(size) + 1, 0);
    for (int col = 1; col <= size; ++col)
        for (MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol) {
            by_address.push_back(e);
            ++length[static_cast<size_t>(col)];
        }
    std::sort(by_address.begin(), by_address.end(), std::less<MatrixElement*>());

    // Destination of every record's data: the j-th element of the column-major sequence goes
    // to the j-th record by address. NextInRow carries the destination (rows are relinked).
    std::vector<MatrixElement*> column;
    size_t j = 0;
    for (int col = 1; col <= size; ++col) {
        column.clear();
        for (MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol)
            column.push_back(e);
        std::sort(column.begin(), column.end(), row_comp);
        for (MatrixElement* e : column)
            e->NextInRow = by_address[j++];
    }
    // Apply the permutation in place, cycle by cycle.
    for (MatrixElement* x : by_address) {
        while (x->NextInRow != x) {
            MatrixElement* d = x->NextInRow;
            swap_payload(x, d);
            std::swap(x->NextInRow, d->NextInRow);
        }
    }
    // Relink the columns over the records in address order.
    j = 0;
    for (int col = 1; col <= size; ++col) {
        const size_t count = static_cast<size_t>(length[static_cast<size_t>(col)]);
        frame->ColumnHead[col] = count ? by_address[j] : nullptr;
        frame->Diagonal[col] = nullptr; // records now hold other positions: find it again
        for (size_t k = 0; k < count; ++k, ++j) {
            MatrixElement* e = by_address[j];
            e->Col = col;
            e->NextInCol = k + 1 < count ? by_address[j + 1] : nullptr;
            if (e->Row == col)
                frame->Diagonal[col] = e;
        }
        frame->RowHead[col] = nullptr;
    }
    frame->RowsLinked = 0;
    spcLinkRows(frame);
}
