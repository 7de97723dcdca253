// The bordered factor step and solve of the static-pattern LU: the factored system extended
// by one variable with a bordering column and a unit bordering row.
//
// With A = L U, the bordered matrix [A c; e_k' h] factors as
//   [L 0; y' 1] [U  L^-1 c; 0  h - y' L^-1 c],   y' = e_k' U^-1,
// so lu(col, row, index) needs col = L^-1 c in internal row order (what lu(col) returns) and
// turns row into y (internal columns) and the corner into 1 / (h - y' col).
#include "voltaic/matrix/asmp.h"

#include "asmp_rows.h"

#include "voltaic/matrix/debug.h"

#include <cmath>
#include <iostream>

namespace voltaic::matrix {

void asmp::lu(double* col, double* row, int& index) {
    if (core == nullptr)
        return;
    ++version;
    const int n = rows();
    const int original = index;
    if (index < 1 || index > n)
        return;
    index = core->ASMPcolMapIn[index];
    const bool trace = trace_enabled();
    if (trace)
        std::cout << "max_ind: original = " << original << ", mapped = " << index << "\n";
    const int* cols = core->ASMPcolNumber;
    const double* val = core->ASMPvalue;
    row[index] = 1.0;
    double h = row[n + 1];
    for (int r = index; r <= n; ++r) {
        if (trace)
            std::cout << "lpRow = " << r << "\n";
        if (row[r] == 0.0)
            continue;
        const int d = core->ASMPdiagPtr[r];
        row[r] *= val[d];
        for (int j = d + 1; j < core->ASMPtarget[r]; ++j) {
            row[cols[j]] -= val[j] * row[r];
            if (trace)
                std::cout << "row+1_" << cols[j] << " = " << row[cols[j]] << "\n";
        }
        if (trace)
            std::cout << "loLastDiag = " << h << "\n";
        h -= row[r] * col[r];
        if (trace)
            std::cout << "loLastDiag = " << h << "\n";
    }
    row[n + 1] = std::fabs(h) < pivot_floor ? 1.0 / pivot_floor : 1.0 / h;
    if (trace) {
        for (int i = 1; i <= n; ++i) {
            std::cout << "col_" << i << " = " << col[i] << "\n";
            std::cout << "row_" << i << " = " << row[i] << "\n";
        }
        std::cout << "dial_" << n + 1 << " = " << row[n + 1] << "\n";
    }
}

void asmp::solve(double* b, double& s, double* col, double* row, int index) {
    if (core == nullptr)
        return;
    const int n = rows();
    if (index < 1)
        index = 1;
    const bool trace = trace_enabled();
    double* work = core->ASMPtargetRow;
    const double* val = core->ASMPvalue;
    for (int i = 1; i <= n; ++i) {
        work[i] = b[core->ASMProwMapOut[i]];
        if (trace)
            std::cout << "rhs(" << i << ") = " << work[i] << "\n";
    }
    if (trace)
        std::cout << "rhs(+1) = " << s << "\n";
    for (int r = 1; r <= n; ++r)
        if (core->ASMProwHead[r] != 0)
            work[r] -= asmp_detail::lower_sum(core, r, work);
    for (int r = index; r <= n; ++r)
        if (row[r] != 0.0)
            s -= row[r] * work[r];
    s = row[n + 1] * s;
    if (trace) {
        for (int i = 1; i <= n; ++i)
            std::cout << "sol(" << i << ") = " << work[i] << "\n";
        std::cout << "sol(+1) = " << s << "\n";
    }
    for (int r = n; r >= 1; --r) {
        const int d = core->ASMPdiagPtr[r];
        if (d == 0)
            continue;
        work[r] = (work[r] - asmp_detail::range_sum(core, d + 1, core->ASMPtarget[r], work) -
                   col[r] * s) *
                  val[d];
    }
    for (int j = 1; j <= n; ++j)
        b[core->ASMPcolMapOut[j]] = work[j];
    if (trace) {
        for (int j = 1; j <= n; ++j)
            std::cout << "sol(" << j << ") = " << b[j] << "\n";
        std::cout << "sol(+1) = " << s << "\n";
    }
}

} // namespace voltaic::matrix
