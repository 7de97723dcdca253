// Text and XML dumps of the compressed-row matrix.
#include "voltaic/matrix/ija.h"

#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>

namespace voltaic::matrix {

void ija::print() {
    std::ostream& out = std::cout;
    out << std::endl;
    out << "IJA Matrix: "
        << "Rows = " << rows << ", Nonzeros = " << nonzeros << std::endl;
    out << "   "
        << "Row   "
        << "Col   "
        << "Element" << std::endl;
    for (int r = 1; r <= rows; ++r)
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k)
            out << "     " << r << "     " << col_index[k] << "     " << values[k] << std::endl;
}

// Seventeen significant digits let a double be read back exactly. size is one more than the
// dimension: with rows = 3 and size = 6 a closing line for 5, 5 is added, with size = 4 none. The
// size >= 1 test keeps size - 1 from going below zero.
void ija::print(const char* path) {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << std::setprecision(17);
    for (int r = 1; r <= rows; ++r)
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k)
            out << "     " << r << "     " << col_index[k] << "     " << values[k] << std::endl;
    // A last zero entry shows the full dimension.
    if (size >= 1 && static_cast<std::uint64_t>(rows) != size - 1)
        out << "     " << (size - 1) << "    " << (size - 1) << "       0.0" << std::endl;
}

void ija::print_matlab() {
    std::ostream& out = std::cout;
    out << std::setprecision(16);
    out << "a = sparse(" << size << "," << size << ")" << std::endl;
    for (int r = 1; r <= rows; ++r)
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k)
            out << "a(" << r << "," << col_index[k] << ") = " << values[k] << std::endl;
    // std::cout keeps its precision after the call, so the stream default of 6 is put back.
    out << std::setprecision(6);
}

// The loop runs to the member rows, not to the last argument, so starts needs rows + 1 offsets,
// and cols and vals need at least starts[rows] entries.
void ija::print_raw(int* starts, int* cols, double* vals, int) {
    std::ostream& out = std::cout;
    for (int i = 1; i <= rows; ++i) {
        out << "row " << i << " : " << starts[i - 1] << " ---> " << starts[i] << std::endl;
        for (int j = starts[i - 1]; j < starts[i]; ++j)
            out << "  " << j << " : " << cols[j] << " , " << vals[j] << std::endl;
    }
}

void ija::print_raw() {
    print_raw(row_starts, col_index, values, rows);
}

void ija::dump_for_testing(const char* path, bool append, double tol, std::string label, int tag_a,
                           int tag_b) {
    // Returning before the file is opened leaves an existing file as it was, even when append is
    // false.
    if (nonzeros == 0)
        return;
    std::ofstream out(path,
                      append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
    out << "evIJA ";
    // tag_b goes first and only together with tag_a: tag_a = 2 and tag_b = 5 give "5 2", while a
    // negative tag_a leaves out both.
    if (tag_a >= 0 && tag_b >= 0)
        out << tag_b << " ";
    if (tag_a >= 0)
        out << tag_a << " ";
    out << rows << " " << nonzeros << " " << tol << " " << label << std::endl;
    // There are rows + 1 offsets, the last being the end of the last row.
    for (int i = 0; i <= rows; ++i)
        out << row_starts[i] << std::endl;
    for (int k = 0; k < nonzeros; ++k)
        out << col_index[k] << std::endl;
    for (int k = 0; k < nonzeros; ++k)
        out << values[k] << std::endl;
}

// Appends the sum of g and c row by row in outside numbering: index.left turns a row number into
// the matrices' own, index.right turns their columns back. The closing result_output tag has no
// opening one here, so the file must already hold it.
void ija::dump(const std::string& path, ija& g, ija& c, index_map& index, node_name_map& names) {
    std::ofstream out(path, std::ios::out | std::ios::app);
    out << std::scientific << std::setprecision(13);
    out << "    <jacobian type='G'>" << std::endl;
    for (std::uint64_t n = 1; n <= names.size(); ++n) {
        auto it = names.left.find(n);
        if (it != names.left.end())
            out << "        <node index=\"" << n << "\" name=\"" << it->second << "\"/>"
                << std::endl;
    }
    if ((g.rows > 0 || c.rows > 0) && g.size > 1) {
        for (std::uint64_t i = 1; i <= g.size - 1; ++i) {
            // Keeps the columns sorted by outside number and adds up what lands on the same one:
            // 2.0 from g and 0.5 from c print as a single 2.5.
            std::map<std::uint64_t, double> columns;
            auto pair = index.left.find(i);
            if (pair == index.left.end()) {
                std::cerr << "cannot find " << i
                          << " in the mapping between spice3 indices to voltaic indices"
                          << std::endl;
            } else {
                const std::uint64_t t = pair->second;
                auto collect = [&](const ija& m) {
                    // One matrix may have fewer rows than the other and then adds nothing here. t
                    // counts from 1, since row t begins at row_starts[t - 1].
                    if (t > static_cast<std::uint64_t>(m.rows))
                        return;
                    for (int k = m.row_starts[t - 1]; k < m.row_starts[t]; ++k) {
                        auto col = index.right.find(static_cast<std::uint64_t>(m.col_index[k]));
                        if (col == index.right.end()) {
                            std::cerr << "cannot find " << m.col_index[k]
                                      << " in the mapping between spice3 indices to voltaic indices"
                                      << std::endl;
                            continue;
                        }
                        columns[col->second] += m.values[k];
                    }
                };
                collect(g);
                collect(c);
            }
            // Written even for a row without a mapping, which then comes out empty. Columns
            // without a name are left out below.
            out << "        <row index='" << i << "'>" << std::endl;
            for (const auto& [col, sum] : columns)
                if (names.left.find(col) != names.left.end())
                    out << "            <col index='" << col << "' value='" << sum << "'/>"
                        << std::endl;
            out << "        </row>" << std::endl;
        }
    }
    out << "    </jacobian>" << std::endl;
    out << "</result_output>" << std::endl;
}

} // namespace voltaic::matrix
