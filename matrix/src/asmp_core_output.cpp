// Text listings of the static-pattern LU core.
#include "voltaic/matrix/asmp_core.h"

namespace {

// Slots of rows first..last in storage order; the rows' own ranges, so the spare slot 0
// belongs to row 0.
template <class F> void for_slots(const sASMPmatrix* m, int first, int last, F&& f) {
    if (m->ASMProwHead == nullptr)
        return; // a record created without arrays
    for (int i = first; i <= last; ++i) {
        const int s = m->ASMProwHead[i];
        if (i != 0 && s == 0)
            continue;
        for (int k = s; k < m->ASMPtarget[i]; ++k)
            f(k);
    }
}

} // namespace

extern "C" {

void ASMPprint(sASMPmatrix* m, FILE* file) {
    std::fprintf(file, " elem    intern intern     value of\n");
    std::fprintf(file, " addr     row    col       real\n");
    std::fprintf(file, "\n");
    for_slots(m, 0, m->ASMPsize, [&](int k) {
        std::fprintf(file, "%8d  %5d  %5d  %13.6e\n", k, m->ASMProwNumber[k], m->ASMPcolNumber[k],
                     m->ASMPvalue[k]);
    });
}

void ASMPprintForMatlab(sASMPmatrix* m, FILE* file) {
    for_slots(m, 1, m->ASMPsize, [&](int k) {
        std::fprintf(file, "\n %5d   %5d   %22.14e", m->ASMProwNumber[k], m->ASMPcolNumber[k],
                     m->ASMPvalue[k]);
    });
    std::fprintf(file, "\n\n");
}

void ASMPprintForSparse(sASMPmatrix* m, double* rhs, FILE* file) {
    for_slots(m, 0, m->ASMPsize, [&](int k) {
        std::fprintf(file, "\n %5d   %5d   %22.14e", m->ASMProwNumber[k], m->ASMPcolNumber[k],
                     m->ASMPvalue[k]);
    });
    for (int j = 1; j <= m->ASMPsize; ++j)
        std::fprintf(file, "\n %5d   %5d   %22.14e", j, 1, rhs[j]);
}

} // extern "C"
