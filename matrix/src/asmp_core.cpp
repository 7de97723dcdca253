#include "voltaic/matrix/asmp_core.h"

#include "asmp_rows.h"

#include <cmath>
#include <cstdlib>

namespace {

template <typename T> T* zeroed(int count) {
    return static_cast<T*>(std::calloc(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(T)));
}

template <typename T> T* unset(int count) {
    return static_cast<T*>(
        std::malloc(static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(T)));
}

sASMPmatrix* create_core(int size, int nonZero, bool zero_slots) {
    auto* m = zeroed<sASMPmatrix>(1);
    if (size <= 0) {
        m->ASMPsize = 0;
        m->ASMPnonZero = 0;
        return m;
    }
    m->ASMPsize = size;
    m->ASMPnonZero = nonZero;
    const int per_row = size + 2;
    const int per_slot = nonZero + 1;
    m->ASMProwHead = zeroed<int>(size + 3);
    m->ASMPcolHead = zeroed<int>(per_row);
    m->ASMProwMapIn = zeroed<int>(per_row);
    m->ASMPcolMapIn = zeroed<int>(per_row);
    m->ASMProwMapOut = zeroed<int>(per_row);
    m->ASMPcolMapOut = zeroed<int>(per_row);
    m->ASMPdiagPtr = zeroed<int>(per_row);
    m->ASMPsource = zeroed<int>(per_row);
    m->ASMPtarget = zeroed<int>(per_row);
    m->ASMPtargetRow = zeroed<double>(per_row);
    m->ASMPvec = zeroed<double>(per_row);
    m->ASMPvecrs = zeroed<double>(per_row);
    if (zero_slots) {
        m->ASMProwNumber = zeroed<int>(per_slot);
        m->ASMPcolNumber = zeroed<int>(per_slot);
        m->ASMPvalue = zeroed<double>(per_slot);
    } else {
        // The caller writes every slot between the spare and the sentinel; zeroing them first
        // was a pass over the largest arrays of the core for nothing.
        m->ASMProwNumber = unset<int>(per_slot);
        m->ASMPcolNumber = unset<int>(per_slot);
        m->ASMPvalue = unset<double>(per_slot);
        m->ASMProwNumber[0] = 0;
        m->ASMPcolNumber[0] = 0;
        m->ASMPvalue[0] = 0.0;
        if (nonZero > 0)
            m->ASMPvalue[nonZero] = 0.0;
    }
    m->ASMPlastEq = size;
    m->ASMProwHead[size] = nonZero;
    // A sentinel slot beyond the last element.
    if (nonZero >= 0) {
        m->ASMProwNumber[nonZero] = size + 1;
        m->ASMPcolNumber[nonZero] = size + 1;
    }
    return m;
}

} // namespace

using voltaic::matrix::asmp_detail::lower_sum;
using voltaic::matrix::asmp_detail::range_sum;

extern "C" {

sASMPmatrix* ASMPcreate(int size, int nonZero) {
    return create_core(size, nonZero, true);
}

sASMPmatrix* ASMPcreateSlotsUnset(int size, int nonZero) {
    return create_core(size, nonZero, false);
}

void ASMPinit(sASMPmatrix* m) {
    const int size = m->ASMPsize; // rows + 1 here
    const int* head = m->ASMProwHead;
    // One past each row's last slot: the next row start after it that is not 0.
    int next = 0;
    for (int j = size; j >= 0; --j) {
        if (j < size)
            m->ASMPtarget[j] = next;
        if (head[j] != 0)
            next = head[j];
    }
    int first_ieq = size;
    for (int k = 2; k < size; ++k) {
        if (head[k] == 0 || head[k] >= m->ASMPtarget[k])
            continue;
        const int c = m->ASMPcolNumber[head[k]];
        if (c < k && c < first_ieq)
            first_ieq = c;
    }
    // Rows are stored in increasing column order, so a row has an element left of its
    // diagonal exactly when its first slot lies there.
    for (int k = 0; k < size; ++k) {
        const int s = head[k];
        m->ASMPsource[k] = (s != 0 && s < m->ASMPtarget[k] && m->ASMPcolNumber[s] < k) ? s : 0;
    }
    m->ASMPsize = size - 1;
    if (first_ieq > m->ASMPsize)
        first_ieq = m->ASMPsize;
    m->ASMP1stIEQ = first_ieq;
}

void ASMPlinkColumns(sASMPmatrix* m) {
    if (m->ASMPcolNext != nullptr || m->ASMProwHead == nullptr)
        return;
    const int n = m->ASMPsize;
    m->ASMPcolNext = zeroed<int>(m->ASMPnonZero + 1);
    for (int c = 0; c <= n + 1; ++c)
        m->ASMPcolHead[c] = 0;
    // Last row first, so that pushing onto the chains leaves them in increasing row order.
    for (int i = n; i >= 1; --i) {
        const int s = m->ASMProwHead[i];
        if (s == 0)
            continue;
        for (int k = m->ASMPtarget[i] - 1; k >= s; --k) {
            const int c = m->ASMPcolNumber[k];
            m->ASMPcolNext[k] = m->ASMPcolHead[c];
            m->ASMPcolHead[c] = k;
        }
    }
}

void ASMPfree(sASMPmatrix* m) {
    if (m == nullptr)
        return;
    std::free(m->ASMProwHead);
    std::free(m->ASMPcolHead);
    std::free(m->ASMPcolNext);
    std::free(m->ASMProwMapIn);
    std::free(m->ASMPcolMapIn);
    std::free(m->ASMProwMapOut);
    std::free(m->ASMPcolMapOut);
    std::free(m->ASMPdiagPtr);
    std::free(m->ASMPtargetRow);
    std::free(m->ASMPsource);
    std::free(m->ASMPtarget);
    std::free(m->ASMProwNumber);
    std::free(m->ASMPcolNumber);
    std::free(m->ASMPvalue);
    std::free(m->ASMPvec);
    std::free(m->ASMPvecrs);
    std::free(m);
}

int ASMPgetMemUsage(sASMPmatrix* m) {
    const int per_row = 9 * static_cast<int>(sizeof(int)) + 3 * static_cast<int>(sizeof(double));
    const int chain = m->ASMPcolNext != nullptr ? 1 : 0;
    const int per_slot =
        (2 + chain) * static_cast<int>(sizeof(int)) + static_cast<int>(sizeof(double));
    return per_row * m->ASMPsize + per_slot * m->ASMPnonZero +
           static_cast<int>(sizeof(sASMPmatrix));
}

int ASMPluFac(sASMPmatrix* m, double x) {
    const int first_ieq = m->ASMP1stIEQ;
    double* __restrict value = m->ASMPvalue;
    for (int r = 1; r <= first_ieq; ++r) {
        double& d = value[m->ASMPdiagPtr[r]];
        d = 1.0 / d;
    }
    for (int r = first_ieq + 1; r <= m->ASMPsize; ++r) {
        const int d = m->ASMPdiagPtr[r];
        if (m->ASMPsource[r] != 0)
            voltaic::matrix::asmp_detail::eliminate_row<true, false>(
                m, m->ASMPsource[r], d, m->ASMPtarget[r], m->ASMPtargetRow, nullptr);
        double g = value[d];
        if (r <= m->ASMPlastEq && 0.9 * x > std::fabs(g))
            g = x;
        value[d] = 1.0 / g;
    }
    return 0;
}

void ASMPfwdSubBlock(sASMPmatrix* m, int* starts, int count, double* v) {
    for (int i = 0; i < count; ++i) {
        const int s = starts[i];
        const int r = m->ASMProwNumber[s];
        v[r] -= range_sum(m, s, m->ASMPdiagPtr[r], v);
    }
}

void ASMPfwdSubRowBlock(sASMPmatrix* m, int* starts, unsigned* ends, int count, double* v) {
    for (int i = 0; i < count; ++i) {
        const int s = starts[i];
        const int r = m->ASMProwNumber[s];
        v[r] -= range_sum(m, s, static_cast<int>(ends[i]), v);
    }
}

void ASMPbckSubBlock(sASMPmatrix* m, int* starts, int count, double* v) {
    if (count == 0)
        return;
    for (int i = count - 1; i >= 0; --i) {
        const int r = m->ASMProwNumber[starts[i]];
        const int d = m->ASMPdiagPtr[r];
        if (d == 0)
            continue;
        v[r] = (v[r] - range_sum(m, d + 1, m->ASMPtarget[r], v)) * m->ASMPvalue[d];
    }
}

void ASMPsolve(sASMPmatrix* m, double* b) {
    const int n = m->ASMPsize;
    double* __restrict v = m->ASMPtargetRow;
    double* __restrict kept = m->ASMPvec;
    const int* __restrict head = m->ASMProwHead;
    const int* __restrict diag = m->ASMPdiagPtr;
    const int* __restrict target = m->ASMPtarget;
    const int* __restrict col = m->ASMPcolNumber;
    const double* __restrict val = m->ASMPvalue;
    const int* __restrict row_out = m->ASMProwMapOut;
    const int* __restrict col_out = m->ASMPcolMapOut;
    // Forward: a row's lower part reads only rows above it, all final by then, so each row is
    // permuted in and eliminated in one pass. The row just done is still in a register: a row
    // whose last lower element is in the column before it (a chain's only one) takes it from
    // there instead of waiting for it to come back through memory. The sums are the same.
    double previous = v[0];
    for (int r = 1; r <= n; ++r) {
        double x = b[row_out[r]];
        kept[r] = x;
        if (head[r] != 0) {
            const int s = head[r];
            const int d = diag[r];
            double sum = 0.0;
            if (d > s) {
                for (int k = s; k < d - 1; ++k)
                    sum += v[col[k]] * val[k];
                const int c = col[d - 1];
                if (c == r - 1)
                    sum += previous * val[d - 1];
                else
                    sum += v[c] * val[d - 1];
            } else {
                for (int k = s; k < d; ++k)
                    sum += v[col[k]] * val[k];
            }
            x -= sum;
        }
        v[r] = x;
        previous = x;
    }
    // Backward, each row mapped out as soon as it is final (the column map is a permutation,
    // and the forward pass has read all of b). The first upper element of a chain is in the
    // column after the row: the row just done, again taken from its register.
    previous = v[n + 1];
    for (int r = n; r >= 1; --r) {
        const int d = diag[r];
        double x = v[r];
        if (d != 0) {
            const int t = target[r];
            double sum = 0.0;
            int k = d + 1;
            if (k < t) {
                if (col[k] == r + 1)
                    sum += previous * val[k];
                else
                    sum += v[col[k]] * val[k];
                for (++k; k < t; ++k)
                    sum += v[col[k]] * val[k];
            }
            x = (x - sum) * val[d];
            v[r] = x;
        }
        b[col_out[r]] = x;
        previous = x;
    }
}

void ASMPPartsolve(sASMPmatrix* m, double* b, int* starts, int count) {
    const int n = m->ASMPsize;
    double* v = m->ASMPtargetRow;
    for (int i = 1; i <= n; ++i)
        v[i] = b[m->ASMProwMapOut[i]];
    ASMPfwdSubBlock(m, starts, count, v);
    ASMPbckSubBlock(m, starts, count, v);
    for (int j = 1; j <= n; ++j)
        b[m->ASMPcolMapOut[j]] = v[j];
}

double ASMPgetPivot(sASMPmatrix* m) {
    double result = 1.0;
    if (m->ASMPsize < 1)
        return result;
    for (int i = 1; i <= m->ASMPsize; ++i) {
        const int s = m->ASMProwHead[i];
        double g = 0.0;
        if (s != 0)
            for (int k = s; k < m->ASMPtarget[i]; ++k)
                g = std::fmax(g, std::fabs(m->ASMPvalue[k]));
        // A row without a non-zero value has no ratio (0 / 0).
        if (!(g > 0.0))
            continue;
        const double ratio = m->ASMPvalue[m->ASMPdiagPtr[i]] / g;
        if (ratio < result)
            result = ratio;
    }
    return result;
}

} // extern "C"
