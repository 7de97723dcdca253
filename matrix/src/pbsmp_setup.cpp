/*
 * Flattens the part matrices and the border matrix into the single row-ordered core of a p_asmp.
 * One running slot counter passes through the pivot rows of each part and then the border rows,
 * while the per-part records note where each row or run begins. The row order of the core is
 * therefore the order in which the loops run, and the loops must not be swapped. Once the slots
 * are filled, the numbering of each part, of the partition and of the source matrix are chained
 * into maps to external numbers, which are then inverted.
 */
#include "voltaic/matrix/pbsmp.h"

#include "voltaic/matrix/p_asmp.h"
#include "voltaic/matrix/part_map.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::matrix {

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// Sorts the slots from..to-1 of a core by column, values with them.
void sort_slots(sASMPmatrix* core, int from, int to, std::vector<std::pair<int, double>>& pairs) {
    // The caller's buffer is reused from row to row to save allocations. Row numbers need no
    // moving, because the slots of one call all belong to the same row.
    pairs.clear();
    for (int k = from; k < to; ++k)
        pairs.emplace_back(core->ASMPcolNumber[k], core->ASMPvalue[k]);
    std::sort(pairs.begin(), pairs.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int k = from; k < to; ++k) {
        core->ASMPcolNumber[k] = pairs[at(k - from)].first;
        core->ASMPvalue[k] = pairs[at(k - from)].second;
    }
}

} // namespace

void pbsmp::setup(p_asmp& target) {
    const int n = map->get_size(), P = num_parts, B = map->get_border_size();
    sASMPmatrix* core = target.core;
    const std::vector<int>& col_start = map->get_col_start();
    const std::vector<int>& row_start = map->get_row_start();
    const std::vector<int>& row_new2old = map->get_row_new2old();
    const std::vector<int>& col_new2old = map->get_col_new2old();
    const std::vector<unsigned>& rowborder_start = map->get_rowborder_start();
    const int border_start = col_start[at(P)];

    // The records are indexed 0..P: one for each part, and the one at P for the border.
    target.set_num_blocks(static_cast<unsigned>(P));
    std::vector<sub_asmp>& records = target.get_sub_asmp();
    for (int p = 0; p < P; ++p) {
        records[at(p)].set_block_size(map->get_part_cols(p));
        // A part has more rows than columns when it owns border rows: 12 rows and 10 columns leave
        // a row border of 2.
        records[at(p)].set_rowborder_size(map->get_part_rows(p) - map->get_part_cols(p));
    }
    records[at(P)].set_rowborder_size(B);

    // Border position -> the border matrix's internal column; Schur row -> its part.
    MatrixFrame* bf = B > 0 ? blocks[at(P)]->get_frame() : nullptr;
    // This inverts IntToExtCol: if internal column 1 of the border matrix stands for position 3,
    // border_column[3] = 1. With B = 0 the loop does not run, so the null bf is not touched.
    std::vector<int> border_column(at(B) + 1, 0);
    for (int i = 1; i <= B; ++i)
        border_column[at(bf->IntToExtCol[i])] = i;
    // With rowborder_start = {1, 3, 4}, Schur rows 1 and 2 belong to part 0 and row 3 to part 1.
    std::vector<int> owner(at(B) + 1, 0);
    for (int p = 0; p < P; ++p)
        for (unsigned t = rowborder_start[at(p)]; t < rowborder_start[at(p) + 1]; ++t)
            owner[t] = p;

    // Slots count from 1, which leaves 0 free to mean "none yet" for border_slot below.
    int s = 1;
    std::vector<std::pair<int, double>> pairs;
    // The parts' pivot rows, in each part's pivot order.
    for (int p = 0; p < P; ++p) {
        MatrixFrame* f = blocks[at(p)]->get_frame();
        if (!f->RowsLinked)
            spcLinkRows(f);
        const int cols = map->get_part_cols(p), first = col_start[at(p)];
        std::vector<int>& heads = records[at(p)].get_row_head_vec();
        // Only the first cols internal rows are pivot rows of the part; the rows after them are
        // its border rows and are placed by the border loop.
        for (int h = 1; h <= cols; ++h) {
            const int w = first + h - 1;
            // The core indexes its row heads from 1 and the record from 0, hence w against h - 1
            // for the same slot.
            core->ASMProwHead[w] = heads[at(h) - 1] = s;
            int border_slot = 0;
            for (const MatrixElement* e = f->RowHead[h]; e != nullptr; e = e->NextInRow, ++s) {
                core->ASMProwNumber[s] = first + e->Row - 1;
                core->ASMPvalue[s] = e->Real;
                if (e->Col <= cols) {
                    core->ASMPcolNumber[s] = first + e->Col - 1;
                    if (e->Col == e->Row)
                        core->ASMPdiagPtr[w] = s;
                } else {
                    // Row lists ascend by column, so from the first border element on, the rest of
                    // the row is border too and border_slot..s-1 is one unbroken run to sort.
                    if (border_slot == 0)
                        border_slot = s;
                    core->ASMPcolNumber[s] = border_start + border_column[at(e->Col - cols)] - 1;
                }
            }
            // The border columns follow the border matrix's pivot order, not the part's: sorted,
            // so that every row is in increasing internal column order.
            if (border_slot != 0)
                sort_slots(core, border_slot, s, pairs);
        }
    }
    // The border rows, in the border matrix's pivot order: the part run, then the border run.
    auto part_of = [&](int m, int& p, int& j) {
        // Turns 0-based border pivot m into the part p that owns the row and its 0-based place j
        // in that part's row border. A preordered map needs one more step, since the border
        // matrix's row number must first go through border_col2row.
        int t = bf->IntToExtRow[m + 1];
        if (map->is_preordered())
            t = static_cast<int>(map->get_border_col2row()[at(t)]);
        p = owner[at(t)];
        j = t - static_cast<int>(rowborder_start[at(p)]);
    };
    for (int m = 0; m < B; ++m) {
        const int l = border_start + m;
        int p = 0, j = 0;
        part_of(m, p, j);
        const MatrixFrame* f = blocks[at(p)]->get_frame();
        const int cols = map->get_part_cols(p), first = col_start[at(p)];
        records[at(p)].get_rowborder_head_vec()[at(j)] = s;
        core->ASMProwHead[l] = s;
        // Border row j of a part is its internal row cols + 1 + j. The walk stops at the first
        // border column, which is enough because the list ascends.
        for (const MatrixElement* e = f->RowHead[cols + 1 + j]; e != nullptr && e->Col <= cols;
             e = e->NextInRow, ++s) {
            core->ASMPcolNumber[s] = first + e->Col - 1;
            core->ASMPvalue[s] = e->Real;
            core->ASMProwNumber[s] = l;
        }
        // The tail is one past the last slot of the part run, so an empty run has tail equal to
        // head, and the border run starts at the same slot.
        records[at(p)].get_rowborder_tail_vec()[at(j)] = static_cast<unsigned>(s);
        records[at(P)].get_rowborder_head_vec()[at(m)] = s;
        // These row lists are followed as they stand: only the part matrices are linked here, so
        // the border matrix must come with its rows linked.
        for (const MatrixElement* e = bf->RowHead[m + 1]; e != nullptr; e = e->NextInRow, ++s) {
            core->ASMProwNumber[s] = l;
            core->ASMPvalue[s] = e->Real;
            core->ASMPcolNumber[s] = border_start + e->Col - 1;
            if (e->Col == e->Row)
                core->ASMPdiagPtr[l] = s;
        }
    }
    // Closing entry: row l occupies the slots from its head up to the next row's head, and this
    // gives the last row an end as well.
    core->ASMProwHead[n + 1] = s;
    // Row-border rows keep only their part runs here (their border entries reach the core
    // through the border matrix), so fewer slots are used than were reserved.
    core->ASMPnonZero = s;
    // Slot s lies past the last element and gets the number n + 1, larger than the number of any
    // real row or column.
    core->ASMProwNumber[s] = core->ASMPcolNumber[s] = n + 1;

    // Internal -> external numbers of the source matrix, and back.
    auto external_row = [&](int x) { return has_int2ext ? row_int2ext[at(x)] : x; };
    auto external_col = [&](int y) { return has_int2ext ? col_int2ext[at(y)] : y; };
    for (int p = 0; p < P; ++p) {
        const MatrixFrame* f = blocks[at(p)]->get_frame();
        for (int i = 0; i < map->get_part_cols(p); ++i) {
            const int w = col_start[at(p)] + i;
            // The part's pivot order is undone first, then the partition's, then the source's own
            // numbering. With row_start = 5 and IntToExtRow = 3, the entry read from row_new2old
            // is 5 + 3 - 1 = 7. Rows and columns use different starts because a part's border rows
            // lie in its row range.
            core->ASMProwMapOut[w] =
                external_row(row_new2old[at(row_start[at(p)] + f->IntToExtRow[i + 1] - 1)]);
            core->ASMPcolMapOut[w] =
                external_col(col_new2old[at(col_start[at(p)] + f->IntToExtCol[i + 1] - 1)]);
        }
    }
    for (int m = 0; m < B; ++m) {
        int p = 0, j = 0;
        part_of(m, p, j);
        const MatrixFrame* f = blocks[at(p)]->get_frame();
        // A border pivot takes its row from the owning part's numbering but its column from the
        // border matrix's, since the border columns are shared by the parts.
        const int e = f->IntToExtRow[map->get_part_cols(p) + 1 + j];
        core->ASMProwMapOut[border_start + m] =
            external_row(row_new2old[at(row_start[at(p)] + e - 1)]);
        core->ASMPcolMapOut[border_start + m] =
            external_col(col_new2old[at(border_start + bf->IntToExtCol[m + 1] - 1)]);
    }
    for (int l = 1; l <= n; ++l) {
        // Checked before the inverse maps are written at r and c. The slots and the outward maps
        // are already filled when this throws, so the target is then only partly set up.
        const int r = core->ASMProwMapOut[l], c = core->ASMPcolMapOut[l];
        // The maps hold external numbers up to n + 1 only.
        if (r < 1 || r > n + 1 || c < 1 || c > n + 1)
            throw std::out_of_range("voltaic::matrix::pbsmp::setup: external number " +
                                    std::to_string(r > n + 1 ? r : c) + " beyond the " +
                                    std::to_string(n) + " unknowns of the static-pattern core");
        core->ASMProwMapIn[r] = l;
        core->ASMPcolMapIn[c] = l;
    }
}

} // namespace voltaic::matrix
