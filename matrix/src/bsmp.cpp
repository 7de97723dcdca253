#include "voltaic/matrix/bsmp.h"

#include "spCompact.h"
#include "spMarkowitz.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/mapped_allocator.h"

#include <osprey/output/proxy.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace voltaic::matrix {

using namespace sparse_detail;

namespace {

bool mat_cmp(const MatrixElement& a, const MatrixElement& b) {
    return a.Col != b.Col ? a.Col < b.Col : a.Row < b.Row;
}

bool same_position(const MatrixElement& a, const MatrixElement& b) {
    return a.Row == b.Row && a.Col == b.Col;
}

// Orders the element records and then the waiting insertions (one sequence, in that order) by
// column, then by row, and merges the entries of one position into the first (values summed
// in sequence order), leaving exactly the merged elements, in a vector of their own size, and
// no insertions. The order is found in time linear in the number of entries: one counting pass
// over the columns, then a sort of each column's few rows. A circuit inserts several elements
// per device and assembles each stamp group and the whole system matrix; a comparison sort of
// all of them was a good part of the set-up. The sort moves keys, not the entries: a key is
// the entry's row above its place in the sequence, so sorting keys is the stable sort by row,
// and neither the sort nor the count of merged elements reads the entries again (they lie in
// insertion order, and reading them in column order missed the cache on nearly every one);
// only the merge reads each entry, once.
void sort_and_merge(std::vector<MatrixElement>& elements,
                    sparse_detail::mapped_vector<bsmp::insertion>& inserted) {
    if (inserted.empty() && std::is_sorted(elements.begin(), elements.end(), mat_cmp)) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < elements.size(); ++k) {
            if (kept != 0 && same_position(elements[kept - 1], elements[k])) {
                elements[kept - 1].Real += elements[k].Real;
                continue;
            }
            if (kept != k)
                elements[kept] = elements[k];
            ++kept;
        }
        elements.resize(kept);
        if (elements.capacity() != kept)
            std::vector<MatrixElement>(elements.begin(), elements.end()).swap(elements);
        return;
    }
    const std::size_t held = elements.size();
    const std::size_t count = held + inserted.size();
    int last_col = 0;
    for (const MatrixElement& e : elements)
        last_col = std::max(last_col, e.Col);
    for (const bsmp::insertion& e : inserted)
        last_col = std::max(last_col, e.col);
    std::vector<std::size_t> starts(static_cast<std::size_t>(last_col) + 2, 0);
    for (const MatrixElement& e : elements)
        ++starts[static_cast<std::size_t>(e.Col) + 1];
    for (const bsmp::insertion& e : inserted)
        ++starts[static_cast<std::size_t>(e.col) + 1];
    for (std::size_t c = 1; c < starts.size(); ++c)
        starts[c] += starts[c - 1];
    // The row flipped at its sign bit orders as the signed row does.
    const auto key_of = [](int row, std::size_t k) {
        const auto flipped = static_cast<std::uint32_t>(row) ^ 0x80000000U;
        return (static_cast<std::uint64_t>(flipped) << 32U) | static_cast<std::uint64_t>(k);
    };
    const auto row_of = [](std::uint64_t key) { return key >> 32U; };
    // Every key is written below before it is read.
    mapped_vector<std::uint64_t> keys(count);
    {
        std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t k = 0; k < held; ++k)
            keys[next[static_cast<std::size_t>(elements[k].Col)]++] = key_of(elements[k].Row, k);
        for (std::size_t k = 0; k < inserted.size(); ++k)
            keys[next[static_cast<std::size_t>(inserted[k].col)]++] =
                key_of(inserted[k].row, held + k);
    }
    constexpr std::size_t csShortColumn = 32;
    std::size_t kept = 0;
    for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
        std::uint64_t* const first = keys.data() + starts[c];
        std::uint64_t* const last = keys.data() + starts[c + 1];
        if (last - first > static_cast<std::ptrdiff_t>(csShortColumn)) {
            std::sort(first, last);
        } else {
            for (std::uint64_t* i = first + 1; i < last; ++i) {
                const std::uint64_t moved = *i;
                std::uint64_t* j = i;
                for (; j != first && moved < *(j - 1); --j)
                    *j = *(j - 1);
                *j = moved;
            }
        }
        for (std::uint64_t* i = first; i < last; ++i)
            if (i == first || row_of(*i) != row_of(*(i - 1)))
                ++kept;
    }
    // Sized at once and written in place: an append per merged element was a call each. A new
    // record is a value-initialised one holding the insertion's numbers and value.
    std::vector<MatrixElement> merged(kept);
    std::size_t out = 0;
    for (std::size_t c = 0; c + 1 < starts.size(); ++c) {
        for (std::size_t p = starts[c]; p < starts[c + 1]; ++p) {
            const std::size_t k = keys[p] & 0xFFFFFFFFU;
            const bool repeated = p != starts[c] && row_of(keys[p]) == row_of(keys[p - 1]);
            if (k < held) {
                const MatrixElement& e = elements[k];
                if (repeated)
                    merged[out - 1].Real += e.Real;
                else
                    merged[out++] = e;
            } else {
                const bsmp::insertion& e = inserted[k - held];
                if (repeated) {
                    merged[out - 1].Real += e.value;
                } else {
                    MatrixElement& target = merged[out++];
                    target.Real = e.value;
                    target.Row = e.row;
                    target.Col = e.col;
                }
            }
        }
    }
    elements.swap(merged);
    sparse_detail::mapped_vector<bsmp::insertion>().swap(inserted);
}

} // namespace

void bsmp::create_frame(int size, int translation) {
    frame = spCreate(size, 0, &error, translation);
    if (frame == nullptr)
        throw std::bad_alloc();
}

bsmp::bsmp(bool translate_numbers) : translate(translate_numbers) {
    create_frame(0, translate_numbers ? 1 : 0);
    state = Initial;
}

bsmp::bsmp(int size, bool translate_numbers) : translate(translate_numbers) {
    create_frame(size, translate_numbers ? 1 : 0);
    state = Initial;
}

bsmp::bsmp(const bsmp& other) : matrix(other) {
    become_copy_of(other, true);
}

void bsmp::become_copy_of(const bsmp& other, bool with_elements) {
    other.records_current();
    records_current();
    MatrixFrame* source = other.frame;
    // What this matrix held goes: it starts as a new matrix would.
    drop_moves();
    laid_out_core.reset();
    records_in_core = false;
    std::vector<MatrixElement>().swap(elements);
    sparse_detail::mapped_vector<insertion>().swap(inserted);
    row_index_map.assign(1, -1);
    col_index_map.assign(1, -1);
    translated_count = 0;
    translate = false;
    preorder_cols.clear();
    singular_row = singular_col = -1;
    reload_needed = false;
    if (frame != nullptr)
        spDestroy(frame);
    frame = nullptr;
    // The copy's elements live in its element vector and its ordering takes the fill-ins it
    // makes in one block of their number, so the frame's own pools start empty: pools sized by
    // the rows (ten records a row) were the largest block of a copy made to be ordered.
    frame = sparse_detail::create_frame(source->Size, 0, &error, other.translate ? 1 : 0, 0, 0);
    if (frame == nullptr)
        throw std::bad_alloc();
    state = Initial;
    small_pivot = false;
    if (with_elements)
        take_elements_of(other);
    assemble();

    translate = other.translate;
    if (translate) {
        const int n = source->Size;
        std::copy(source->IntToExtRow, source->IntToExtRow + n + 1, frame->IntToExtRow);
        std::copy(source->IntToExtCol, source->IntToExtCol + n + 1, frame->IntToExtCol);
        // The whole external extent, so that external numbers beyond the size stay mapped.
        grow_frame(n, source->ExtCapacity);
        std::copy(source->ExtToIntRow, source->ExtToIntRow + source->ExtCapacity + 1,
                  frame->ExtToIntRow);
        std::copy(source->ExtToIntCol, source->ExtToIntCol + source->ExtCapacity + 1,
                  frame->ExtToIntCol);
        frame->LargestExternal = source->LargestExternal;
        frame->InternalCount = source->InternalCount;
        frame->Translating = 1;
    }
    if (source->IsComplex) {
        frame->IsComplex = 1;
        frame->WasComplex = 1;
        if (with_elements)
            take_imaginary_parts_of(other);
    }
}

void bsmp::take_elements_of(const bsmp& other) {
    other.records_current();
    const MatrixFrame* source = other.frame;
    // The copy keeps the other's internal numbers. Every element lies inside the frame just
    // made and nothing is translated yet, so each is appended as insert_element would append
    // it, without its per-element checks.
    elements.reserve(static_cast<std::size_t>(source->Elements));
    for (int c = 1; c <= source->Size; ++c)
        for (MatrixElement* e = source->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            if (e->Row <= 0)
                continue;
            if (std::max(e->Row, c) > frame->Size)
                grow_frame(std::max(e->Row, c), frame->LargestExternal);
            MatrixElement copy{};
            copy.Real = e->Real;
            copy.Row = e->Row;
            copy.Col = c;
            elements.push_back(copy);
        }
}

void bsmp::take_imaginary_parts_of(const bsmp& other) {
    other.records_current();
    const MatrixFrame* source = other.frame;
    for (int c = 1; c <= source->Size; ++c)
        for (MatrixElement* e = source->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            if (e->Row <= 0)
                continue;
            MatrixElement* copy = spFindElement(frame, e->Row, c);
            if (copy != nullptr)
                copy->Imag = e->Imag;
        }
}

bool bsmp::reorder_from(const bsmp& other, double rel_threshold, double abs_threshold,
                        int fill_factor, bool diag_pivoting, bool map_steps) {
    other.records_current();
    records_current();
    if (&other == this)
        throw std::invalid_argument(
            "voltaic::matrix::bsmp::reorder_from: a matrix ordered from itself");
    // The test dump writes the matrix being ordered: that one is made.
    if (reorder_dumps()) {
        static_cast<matrix&>(*this) = other;
        become_copy_of(other, true);
        return reorder(rel_threshold, abs_threshold, fill_factor, diag_pivoting);
    }
    static_cast<matrix&>(*this) = other;
    become_copy_of(other, false);
    // The count sizes the ordering's room; the ordering sets the count of the entries it finds.
    frame->Elements = other.frame->Elements;
    frame->OrderingNeeded = 1;
    frame->Factored = 0;
    frame->Reordered = 0;
    frame->FillLimitGrows = grow_fill_limit ? 1 : 0;
    frame->MinimumDegreeFirst = minimum_degree_first ? 1 : 0;
    sASMPmatrix* core = nullptr;
    error =
        sparse_detail::order_into(other.frame, frame, nullptr, rel_threshold, abs_threshold,
                                  diag_pivoting ? 1 : 0, fill_factor, true, map_steps,
                                  lay_out_core && other.frame->IsComplex == 0 ? &core : nullptr);
    laid_out_core.reset(core);
    if (error != spOKAY)
        laid_out_core.reset();
    records_in_core = laid_out_core != nullptr;
    if (error == csUnassembledLists) {
        // Lists that a copy sorts or merges first (never the case after assemble): the copy is
        // made.
        become_copy_of(other, true);
        return reorder(rel_threshold, abs_threshold, fill_factor, diag_pivoting);
    }
    small_pivot = frame->FallbackPivots > 0;
    if (error == spSINGULAR) {
        singular_row = frame->SingularRow;
        singular_col = frame->SingularCol;
    }
    if (error != spOKAY) {
        // A failed copy still holds its elements, with the values it was given: so does this
        // matrix, for whatever its owner does after the failure.
        reload_needed = true;
        hold_elements_after_failure(other);
    }
    if (error == spFILL_LIMIT)
        return false;
    translate = true;
    if (error == spOKAY)
        state = Factorized;
    return error == spOKAY;
}

void bsmp::hold_elements_after_failure(const bsmp& other) {
    other.records_current();
    // The failed ordering left the maps, the counts and the record of the failure; the rows are
    // linked again when it had linked them (an empty frame's), after the look-ups of the
    // imaginary parts, which must walk the columns.
    const bool linked = frame->RowsLinked != 0;
    frame->RowsLinked = 0;
    take_elements_of(other);
    sort_and_merge(elements, inserted);
    link_columns();
    if (other.frame->IsComplex)
        take_imaginary_parts_of(other);
    if (linked)
        spcLinkRows(frame);
}

void bsmp::link_columns() {
    // The chains of the merged elements, which stay where they are until the next assemble.
    const int n = frame->Size;
    for (int i = 1; i <= n; ++i) {
        frame->ColumnHead[i] = nullptr;
        frame->Diagonal[i] = nullptr;
    }
    MatrixElement* previous = nullptr;
    for (MatrixElement& target : elements) {
        target.NextInCol = nullptr;
        target.NextInRow = nullptr;
        if (previous != nullptr && previous->Col == target.Col)
            previous->NextInCol = &target;
        else
            frame->ColumnHead[target.Col] = &target;
        if (target.Row == target.Col)
            frame->Diagonal[target.Col] = &target;
        previous = &target;
    }
    frame->Elements = static_cast<int>(elements.size());
}

bsmp::~bsmp() {
    if (frame != nullptr)
        spDestroy(frame);
}

int bsmp::rows() const {
    return frame->Size;
}
int bsmp::nonzeros() const {
    return frame->Elements;
}

double* bsmp::get_element(int row, int col) {
    records_current();
    MatrixElement* e = spGetElement(frame, row, col);
    return e ? &e->Real : nullptr;
}

double* bsmp::get_element_imag(int row, int col) {
    records_current();
    MatrixElement* e = spGetElement(frame, row, col);
    return e ? &e->Imag : nullptr;
}

double* bsmp::find_element(int row, int col, bool imag) {
    records_current();
    if (!internal_position(row, col))
        return nullptr;
    MatrixElement* e = spFindElement(frame, row, col);
    if (e == nullptr)
        return nullptr;
    return imag ? &e->Imag : &e->Real;
}

bsmp::element_index::element_index(const bsmp& m) : owner(m) {
    m.records_current();
    const MatrixFrame* f = m.frame;
    const int n = f->Size;
    // Two walks of the lists: one counts each row's entries, the other puts every entry in its
    // row's place. Columns in increasing order, so every row's entries come out sorted by
    // column (and a repeated element keeps its column order, the one spFindElement would meet
    // first). Walking again costs less than keeping the walked entries in a list between the
    // two: the list's pages are fresh (a fault every 256 entries), the records were just read.
    row_starts.assign(static_cast<std::size_t>(n) + 2, 0);
    for (int c = 1; c <= n; ++c)
        for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            if (e->Row >= 1 && e->Row <= n)
                ++row_starts[static_cast<std::size_t>(e->Row) + 1];
    for (int r = 1; r <= n; ++r)
        row_starts[static_cast<std::size_t>(r) + 1] += row_starts[static_cast<std::size_t>(r)];
    const auto total = static_cast<std::size_t>(row_starts[static_cast<std::size_t>(n) + 1]);
    cols.resize(total);
    positions.resize(total);
    std::vector<int> next(row_starts.begin(), row_starts.end() - 1);
    for (int c = 1; c <= n; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            if (e->Row >= 1 && e->Row <= n) {
                const auto k = static_cast<std::size_t>(next[static_cast<std::size_t>(e->Row)]++);
                cols[k] = c;
                positions[k] = e;
            }
}

// Makes room in the frame for internal numbers up to size and external numbers up to
// largest_external, so that the frame stays consistent while the pattern is collected.
void bsmp::grow_frame(int size, int largest_external) {
    if (size > frame->Size) {
        EnlargeMatrix(frame, size);
        if (frame->Size < size)
            throw std::bad_alloc();
    }
    if (largest_external > frame->ExtCapacity) {
        int old = frame->ExtCapacity;
        int capacity = std::max(largest_external, static_cast<int>(old * 1.5));
        int* rows_map = reallocate(frame->ExtToIntRow, capacity + 1L);
        if (rows_map == nullptr)
            throw std::bad_alloc();
        frame->ExtToIntRow = rows_map;
        int* cols_map = reallocate(frame->ExtToIntCol, capacity + 1L);
        if (cols_map == nullptr)
            throw std::bad_alloc();
        frame->ExtToIntCol = cols_map;
        for (int i = old + 1; i <= capacity; ++i)
            frame->ExtToIntRow[i] = frame->ExtToIntCol[i] = -1;
        frame->ExtCapacity = capacity;
    }
}

void bsmp::fit_frame() {
    // A frame never holds fewer than six rows (as spCreate makes it). realloc cuts a block in
    // place, so nothing is copied; a failed cut leaves the longer vector, which is as good.
    const int rows_kept = std::max(frame->Size, 6);
    if (rows_kept < frame->Capacity) {
        const auto cut = [rows_kept](auto*& vector) {
            if (auto* shorter = reallocate(vector, rows_kept + 1L))
                vector = shorter;
        };
        cut(frame->IntToExtCol);
        cut(frame->IntToExtRow);
        cut(frame->Diagonal);
        cut(frame->ColumnHead);
        cut(frame->RowHead);
        frame->Capacity = rows_kept;
    }
    // Only a translating frame keeps its largest external number up to date.
    const int external_kept = std::max({frame->LargestExternal, frame->Size, 6});
    if (translate && frame->ExtToIntRow != nullptr && frame->ExtToIntCol != nullptr &&
        external_kept < frame->ExtCapacity) {
        if (int* shorter = reallocate(frame->ExtToIntRow, external_kept + 1L))
            frame->ExtToIntRow = shorter;
        if (int* shorter = reallocate(frame->ExtToIntCol, external_kept + 1L))
            frame->ExtToIntCol = shorter;
        frame->ExtCapacity = external_kept;
    }
}

void bsmp::insert_element(int row, int col, double value) {
    records_current();
    if (row <= 0 || col <= 0)
        return;
    drop_moves();
    // Once the frame has room, an insertion is one append: the frame is asked to grow only
    // when a number passes its extent (a set-up inserts every stamp entry of the circuit here).
    const int m = std::max(row, col);
    if (translate) {
        if (frame->LargestExternal < m)
            frame->LargestExternal = m;
        if (frame->LargestExternal > frame->ExtCapacity)
            grow_frame(frame->Size, frame->LargestExternal);
        if (static_cast<std::size_t>(m) + 1 >= row_index_map.size()) {
            row_index_map.resize(2 * static_cast<std::size_t>(m) + 1, -1);
            col_index_map.resize(2 * static_cast<std::size_t>(m) + 1, -1);
        }
        if (row_index_map[row] == -1) {
            ++translated_count;
            row_index_map[row] = col_index_map[row] = translated_count;
        }
        if (col_index_map[col] == -1) {
            ++translated_count;
            row_index_map[col] = col_index_map[col] = translated_count;
        }
        row = row_index_map[row];
        col = col_index_map[col];
        const int needed = std::max(row, col);
        if (needed > frame->Size) {
            // Within the frame's capacity only its size moves, as EnlargeMatrix would do it.
            if (needed <= frame->Capacity)
                frame->Size = needed;
            else
                grow_frame(needed, frame->LargestExternal);
        }
    } else if (m > frame->Size || frame->LargestExternal > frame->ExtCapacity) {
        grow_frame(m, frame->LargestExternal);
    }
    inserted.push_back({value, row, col});
}

void bsmp::assemble() {
    records_current();
    drop_moves();
    sort_and_merge(elements, inserted);
    preorder_cols.clear();
    release_work_vectors(frame);
    compact_invalidate(frame);
    const int n = frame->Size;
    for (int i = 1; i <= n; ++i) {
        frame->ColumnHead[i] = nullptr;
        frame->RowHead[i] = nullptr;
        frame->Diagonal[i] = nullptr;
    }
    if (translate) {
        const int extent = frame->LargestExternal;
        grow_frame(n, extent);
        for (int j = 0; j <= extent; ++j) {
            int r = static_cast<std::size_t>(j) < row_index_map.size() ? row_index_map[j] : -1;
            int c = static_cast<std::size_t>(j) < col_index_map.size() ? col_index_map[j] : -1;
            frame->ExtToIntRow[j] = j == 0 ? 0 : r;
            frame->ExtToIntCol[j] = j == 0 ? 0 : c;
        }
        for (int j = 1; j <= extent; ++j) {
            if (frame->ExtToIntRow[j] > 0)
                frame->IntToExtRow[frame->ExtToIntRow[j]] = j;
            if (frame->ExtToIntCol[j] > 0)
                frame->IntToExtCol[frame->ExtToIntCol[j]] = j;
        }
        frame->InternalCount = translated_count;
    } else {
        for (int j = 1; j <= n; ++j)
            frame->IntToExtRow[j] = frame->IntToExtCol[j] = j;
    }
    // The vectors grew by halves while the pattern was collected: up to a third of each is
    // past the last row. The ordering's vectors, made next at the capacity, would be as long.
    fit_frame();

    link_columns();
    frame->Fillins = 0;
    // The lists are new: rows are linked by the next ordering, which must run.
    frame->RowsLinked = 0;
    frame->OrderingNeeded = 1;
    frame->Factored = 0;
    reload_needed = false;
}

void bsmp::preorder() {
    records_current();
    drop_moves();
    // The preorder acts only before the rows are linked; its checks would end the process on
    // a frame holding factors or an uncleared error, where it could do nothing anyway.
    if (!frame->RowsLinked && !frame->Factored && frame->Error <= spSMALL_PIVOT)
        spMNA_Preorder(frame);
    state = Preordered;
    if (!translate) {
        preorder_cols.resize(static_cast<std::size_t>(rows()) + 1, 0);
        for (int i = 1; i <= rows(); ++i)
            preorder_cols[frame->IntToExtCol[i]] = i;
    }
}

void bsmp::clear() {
    spClear(frame);
    state = Initial;
    reload_needed = false;
}

void bsmp::strip_fills() {
    records_current();
    drop_moves();
    spFastStripFills(frame);
}

void bsmp::keep_moves(bool on) {
    keeping_moves = on;
    if (!on)
        drop_moves();
}

bool bsmp::factored() const {
    return frame->Factored && !frame->OrderingNeeded && frame->Error <= spSMALL_PIVOT &&
           !reload_needed;
}

int bsmp::order(double rel_threshold, double abs_threshold, int fill_factor, bool diag_pivoting) {
    records_current();
    frame->OrderingNeeded = 1;
    frame->Factored = 0;
    frame->Reordered = 0;
    frame->FillLimitGrows = grow_fill_limit ? 1 : 0;
    frame->MinimumDegreeFirst = minimum_degree_first ? 1 : 0;
    error = sparse_detail::order_and_factor(frame, nullptr, rel_threshold, abs_threshold,
                                            diag_pivoting ? 1 : 0, fill_factor,
                                            keeping_moves ? &moves : nullptr);
    if (error != spOKAY)
        drop_moves();
    small_pivot = frame->FallbackPivots > 0;
    if (error == spSINGULAR) {
        singular_row = frame->SingularRow;
        singular_col = frame->SingularCol;
    }
    if (error != spOKAY)
        reload_needed = true;
    return error;
}

bool bsmp::reorder(double rel_threshold, double abs_threshold, bool diag_pivoting) {
    return reorder(rel_threshold, abs_threshold, 4, diag_pivoting);
}

int bsmp::order_and_factorize() {
    // A failed factorisation leaves spoiled values: nothing to order until they are reloaded.
    if (reload_needed || frame->Error > spSMALL_PIVOT)
        return error;
    order(0.01, 0.0, 4, false);
    translate = true;
    if (error == spOKAY)
        state = Factorized;
    return error;
}

int bsmp::factorize() {
    translate = true;
    if (state == Factorized)
        return error;
    if (reload_needed || frame->Error > spSMALL_PIVOT)
        return error;
    // Values that are already factors (the owner reset the state without clearing) are not
    // factored again.
    if (frame->Factored)
        return error;
    // Complex factors may stay in the compact arrays: every member that reads the records, or
    // hands them out, brings them up to date first (records_current).
    error = sparse_detail::factor_frame(frame, true);
    small_pivot = frame->FallbackPivots > 0;
    if (error == spSINGULAR) {
        singular_row = frame->SingularRow;
        singular_col = frame->SingularCol;
    }
    if (error == spOKAY)
        state = Factorized;
    else
        reload_needed = true;
    return error;
}

void bsmp::lu() {
    factorize();
}

std::vector<std::pair<int, int>> bsmp::substituted_pivots() const {
    const int count = spSubstitutedPivots(frame, nullptr, nullptr, 0);
    std::vector<int> rows_of(static_cast<std::size_t>(count)),
        cols_of(static_cast<std::size_t>(count));
    spSubstitutedPivots(frame, rows_of.data(), cols_of.data(), count);
    std::vector<std::pair<int, int>> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < rows_of.size(); ++k)
        out.emplace_back(rows_of[k], cols_of[k]);
    return out;
}

void bsmp::refuse_solve(double* b) const {
    osprey::output::proxy channel("vlt/error");
    if (reload_needed || frame->Error > spSMALL_PIVOT)
        channel.do_named_packet("MATRIX-1", static_cast<std::uint64_t>(error),
                                static_cast<std::uint64_t>(std::max(0, frame->SingularRow)),
                                static_cast<std::uint64_t>(std::max(0, frame->SingularCol)));
    else
        channel.do_named_packet("MATRIX-2");
    // No plausible numbers from a system that was not solved.
    const int extent =
        frame->Translating ? std::max(frame->LargestExternal, frame->Size) : frame->Size;
    const int last = frame->IsComplex ? 2 * extent + 1 : extent;
    for (int i = frame->IsComplex ? 2 : 1; i <= last; ++i)
        b[i] = std::numeric_limits<double>::quiet_NaN();
}

void bsmp::solve(double* b) {
    if (!factored())
        return refuse_solve(b);
    spSolve(frame, b, b);
}

void bsmp::solve_adjoint(double* b) {
    if (!factored())
        return refuse_solve(b);
    spSolveTransposed(frame, b, b);
}

void bsmp::multiply_vector(double* x, double* y) {
    records_current();
    if (!frame->WorkVectorsReady)
        spcCreateInternalVectors(frame);
    spMultiply(frame, y, x);
}

void bsmp::transposed_multiply_vector(double* x, double* y) {
    records_current();
    if (!frame->WorkVectorsReady)
        spcCreateInternalVectors(frame);
    spMultTransposed(frame, y, x);
}

double bsmp::norm_inf() {
    records_current();
    if (frame->Factored || frame->Error > spSMALL_PIVOT || reload_needed)
        return std::numeric_limits<double>::quiet_NaN();
    return spNorm(frame);
}

double bsmp::get_condition_number(double norm) {
    records_current();
    if (factored()) {
        int code = 0;
        double reciprocal = spCondition(frame, norm, &code);
        return reciprocal > 0.0 ? 1.0 / reciprocal : std::numeric_limits<double>::infinity();
    }
    if (reload_needed || frame->Error > spSMALL_PIVOT)
        return std::numeric_limits<double>::infinity();
    return 0.0;
}

std::uint64_t bsmp::get_mem_usage() const {
    std::uint64_t bytes = static_cast<std::uint64_t>(spMemUsage(frame));
    bytes += elements.capacity() * sizeof(MatrixElement) + inserted.capacity() * sizeof(insertion);
    bytes += (row_index_map.capacity() + col_index_map.capacity() + preorder_cols.capacity()) *
             sizeof(int);
    return bytes + sizeof(*this);
}

void bsmp::free_memory() {
    records_current();
    drop_moves();
    laid_out_core.reset();
    records_in_core = false;
    elements.clear();
    inserted.clear();
    row_index_map.clear();
    col_index_map.clear();
    preorder_cols.clear();
    translated_count = 0;
    int translation = spGetTrans(frame);
    spDestroy(frame);
    frame = nullptr;
    create_frame(0, translation);
    state = Initial;
    reload_needed = false;
}

void bsmp::copyto(ija& m) {
    records_current();
    if (state == Initial || state == Preordered)
        copyto_original(m);
    else
        copyto_reordered(m);
}

void bsmp::copyto_reordered(ija& m) {
    records_current();
    const int n = rows();
    if (m.rows < n || m.nonzeros < nonzeros())
        throw std::length_error(
            "voltaic::matrix::bsmp::copyto: the compressed-row matrix is too small");
    m.forget_mapping();
    if (!frame->RowsLinked)
        spcLinkRows(frame);
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        m.row_starts[i - 1] = count;
        for (MatrixElement* e = frame->RowHead[i]; e != nullptr; e = e->NextInRow, ++count) {
            m.col_index[count] = e->Col;
            m.values[count] = e->Real;
        }
    }
    m.row_starts[n] = count;
}

void bsmp::copyto_original(ija& m) {
    records_current();
    const int n = rows();
    int largest = 0;
    for (int i = 1; i <= n; ++i)
        largest = std::max(largest, frame->IntToExtRow[i]);
    if (static_cast<std::uint64_t>(largest) > m.size || m.rows < largest || m.nonzeros < nonzeros())
        throw std::length_error(
            "voltaic::matrix::bsmp::copyto: the compressed-row matrix is too small");
    std::vector<int> internal_row(static_cast<std::size_t>(largest) + 1, 0);
    for (int i = 1; i <= n; ++i)
        internal_row[frame->IntToExtRow[i]] = i;

    spcLinkRows(frame);
    std::vector<std::pair<int, double>> row;
    int count = 0;
    for (int ext = 1; ext <= largest; ++ext) {
        const int i = internal_row[ext];
        if (i == 0)
            continue;
        row.clear();
        for (MatrixElement* e = frame->RowHead[i]; e != nullptr; e = e->NextInRow)
            row.emplace_back(frame->IntToExtCol[e->Col], e->Real);
        std::sort(row.begin(), row.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [col, value] : row) {
            m.col_index[count] = col;
            m.values[count] = value;
            ++count;
        }
        m.row_starts[ext] = count;
    }
    frame->RowsLinked = 0;
    m.reset_rows();
}

void bsmp::print() {
    records_current();
    spPrint(frame, 1, 1, 1);
}
void bsmp::print_original() {
    records_current();
    spPrint(frame, 0, 1, 1);
}

MatrixFrame* bsmp::get_frame() const {
    records_current();
    return frame;
}

void bsmp::records_current() const {
    if (frame != nullptr)
        sparse_detail::compact_records(frame);
}

} // namespace voltaic::matrix
