// The ordering entry with its optional test dump, and the file dumps of the Sparse-based matrix.
#include "voltaic/matrix/bsmp.h"

#include "spDefs.h"

#include <osprey/options.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <vector>

namespace voltaic::matrix {

namespace {

// Both forms of the dump write to this one relative name, so the file lands in the process's
// working directory.
const char* const csReorderDump = "bsmp_before_reorder.txt";

// The test dump before an ordering, driven by "cml::matrix_testing" and
// "cml::matrix_dump_format" ("bsmp_reorder" or "bsmp_reorder:<first>:<last>").
void reorder_test_dump(bsmp& m) {
    osprey::options& opts = osprey::options::instance();
    if (!opts.get_option_as<bool>("cml::matrix_testing"))
        return;
    std::string format = opts.get_option_as<std::string>("cml::matrix_dump_format");
    std::vector<std::string> tokens;
    // The split is at a colon or a space and adjacent separators are not merged.
    // "bsmp_reorder:2:4" gives three tokens, but "bsmp_reorder: 2:4" gives four, the second of
    // them empty, and ends in the message below.
    boost::split(tokens, format, boost::is_any_of(": "));
    if (tokens.empty() || tokens[0] != "bsmp_reorder")
        return;
    // Counts the calls of the ranged form, process-wide.
    static int csCalls = 0;
    // The plain form truncates the file at each call, so what remains is the matrix before the
    // latest ordering.
    if (tokens.size() == 1) {
        m.dump_for_testing(csReorderDump, false, false, true);
    } else if (tokens.size() == 3) {
        int first = std::atoi(tokens[1].c_str());
        int last = std::atoi(tokens[2].c_str());
        ++csCalls;
        // The ranged form appends, so a file left from before is removed when the range begins.
        // With "bsmp_reorder:2:4", call 1 writes nothing, call 2 removes the old file and starts a
        // new one, calls 3 and 4 append, and call 5 leaves it alone.
        if (csCalls == first)
            std::remove(csReorderDump);
        if (first <= csCalls && csCalls <= last)
            m.dump_for_testing(csReorderDump, true, false, true);
    } else {
        std::cout << "testing format is incorrect for bsmp_reorder" << std::endl;
    }
}

} // namespace

// Reads the same switch that reorder_test_dump checks first. True does not promise a dump, since
// the format option also has to match.
bool bsmp::reorder_dumps() {
    return osprey::options::instance().get_option_as<bool>("cml::matrix_testing");
}

bool bsmp::reorder(double rel_threshold, double abs_threshold, int fill_factor,
                   bool diag_pivoting) {
    // This precedes the dump and the order call, since both depend on the frame.
    records_current();
    reorder_test_dump(*this);
    // A failed factorisation leaves spoiled values: nothing to order until they are reloaded.
    if (reload_needed || frame->Error > spSMALL_PIVOT)
        return false;
    order(rel_threshold, abs_threshold, fill_factor, diag_pivoting);
    // Hitting the fill limit returns before translate and state are touched, unlike the other
    // outcomes of the ordering.
    if (error == spFILL_LIMIT)
        return false;
    translate = true;
    // Only spOKAY counts as factorized. After another error translate is already set, but state
    // keeps its value and the caller gets false.
    if (error == spOKAY)
        state = Factorized;
    return error == spOKAY;
}

// Writes row, column and value triples in internal numbering, column by column. A file that cannot
// be opened is passed over silently.
void bsmp::print_matlab(const std::string& path, bool complex) {
    records_current();
    FILE* out = std::fopen(path.c_str(), "w+");
    if (out == nullptr)
        return;
    // The doubled percent sign prints as one, which makes the header a MATLAB comment.
    std::fprintf(out, "%% #rows = %d, #nonzeros = %d\n", rows(), nonzeros());
    for (int c = 1; c <= frame->Size; ++c)
        for (MatrixElement* e = frame->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            // A width of 21 just fits a negative value with a two-digit exponent: sign, digit,
            // point, 14 decimals and four exponent characters.
            if (complex)
                std::fprintf(out, "%4d  %4d    %21.14e    %21.14e\n", e->Row, c, e->Real, e->Imag);
            else
                std::fprintf(out, "%4d  %4d    %21.14e\n", e->Row, c, e->Real);
        }
    std::fclose(out);
}

void bsmp::dump_for_testing(const char* path, bool append, bool complex, bool internal) {
    records_current();
    std::ofstream out(path,
                      append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
    out << "evGENERAL " << rows() << " " << nonzeros() << " " << (complex ? 1 : 0) << std::endl;
    out << std::scientific << std::setprecision(14);
    // setw sets a minimum, so the 4 used for external numbering pads nothing: a value with 14
    // decimals is already longer.
    const int width = internal ? 21 : 4;
    for (int c = 1; c <= frame->Size; ++c)
        for (MatrixElement* e = frame->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            // Only the printed numbers change with internal. The entries still come in the frame's
            // internal column order, so external numbers may appear unsorted.
            int row = internal ? e->Row : frame->IntToExtRow[e->Row];
            int col = internal ? c : frame->IntToExtCol[c];
            out << std::setw(4) << row << " " << std::setw(4) << col << " " << std::setw(width)
                << e->Real;
            if (complex)
                out << " " << std::setw(width) << e->Imag;
            out << std::endl;
        }
}

void bsmp::dump_xml(std::string& path, index_map& index, node_name_map& names) {
    records_current();
    // Appending matters here: the end of this method closes a result_output element that it never
    // opens, so the opening tag must already be in the file.
    FILE* out = std::fopen(path.c_str(), "a+");
    if (out == nullptr)
        return;
    std::fprintf(out, "    <jacobian type='G'>\n");
    for (std::size_t n = 1; n <= names.size(); ++n) {
        auto it = names.left.find(n);
        if (it != names.left.end())
            std::fprintf(out, "        <node index=%c%zi%c name=%c%s%c/>\n", '"', n, '"', '"',
                         it->second.c_str(), '"');
    }
    // The walk below follows RowHead and NextInRow, so the row links must be built first. Both
    // calls act on the live frame and not on a copy, so this dump is not a read-only operation.
    spFastStripFills(frame);
    spcLinkRows(frame);
    // Looks an external number up on the right side of the map. A miss is reported on stderr and
    // leaves number unchanged, and the caller skips that item.
    auto reference = [&index](int external, std::uint64_t& number) {
        auto it = index.right.find(static_cast<std::uint64_t>(external));
        if (it == index.right.end()) {
            std::cerr << "cannot find " << external
                      << " in the mapping between spice3 indices to voltaic indices" << std::endl;
            return false;
        }
        number = it->second;
        return true;
    };
    for (int i = 1; i <= frame->Size; ++i) {
        std::uint64_t row_number = 0;
        // An unmapped row is dropped with its whole content, while an unmapped column below loses
        // just that one element.
        if (!reference(frame->IntToExtRow[i], row_number))
            continue;
        std::fprintf(out, "        <row index='%d'>\n", static_cast<int>(row_number));
        for (MatrixElement* e = frame->RowHead[i]; e != nullptr; e = e->NextInRow) {
            std::uint64_t col_number = 0;
            if (!reference(frame->IntToExtCol[e->Col], col_number))
                continue;
            std::fprintf(out, "            <col index='%d' value='%.13e'/>\n",
                         static_cast<int>(col_number), e->Real);
        }
        std::fprintf(out, "        </row>\n");
    }
    std::fprintf(out, "    </jacobian>\n");
    std::fprintf(out, "</result_output>\n");
    std::fclose(out);
}

} // namespace voltaic::matrix
