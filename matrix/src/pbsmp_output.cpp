/*
 * Writes the partitioned matrix as text, one "row column value" line per stored element. Both
 * entry points open a file, set or leave the number format, and hand the stream to the same walk
 * over the part matrices. The separate border matrix is not visited.
 */
#include "voltaic/matrix/pbsmp.h"

#include "voltaic/matrix/part_map.h"

#include <fstream>
#include <iomanip>

namespace voltaic::matrix {

// One line per part-matrix element, by block row and column: the element's internal row and
// column moved to the part's block range (border columns to the border range).
void pbsmp::write_lines(std::ostream& out) {
    const std::vector<int>& col_start = map->get_col_start();
    const std::vector<int>& row_start = map->get_row_start();
    const int border_start = col_start[static_cast<std::size_t>(num_parts)];
    for (int p = 0; p < num_parts; ++p) {
        MatrixFrame* f = blocks[static_cast<std::size_t>(p)]->get_frame();
        const int cols = map->get_part_cols(p);
        // The walk below follows NextInRow and reads Col, and linking sets both from the column
        // lists.
        spcLinkRows(f);
        for (int r = 1; r <= map->get_part_rows(p); ++r)
            for (const MatrixElement* e = f->RowHead[r]; e != nullptr; e = e->NextInRow) {
                // With cols = 3, a column start of 5 and border_start = 9, internal column 2 gives
                // 5 + 2 - 1 = 6 and internal column 4 gives 9 + 1 - 1 = 9.
                const int c = e->Col <= cols ? col_start[static_cast<std::size_t>(p)] + e->Col - 1
                                             : border_start + (e->Col - cols) - 1;
                out << row_start[static_cast<std::size_t>(p)] + e->Row - 1 << " " << c << " "
                    << e->Real << std::endl;
            }
    }
}

void pbsmp::print_matlab(const std::string& path, bool /*complex*/) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << std::scientific << std::left << std::setprecision(13);
    write_lines(out);
}

void pbsmp::dump_for_testing(const char* path, bool append) {
    std::ofstream out(path,
                      append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
    // Values keep the stream's default format here, so they carry six significant digits against
    // the 13 decimals of print_matlab.
    out << "evGENERAL " << rows() << " " << nonzeros() << std::endl;
    write_lines(out);
}

} // namespace voltaic::matrix
