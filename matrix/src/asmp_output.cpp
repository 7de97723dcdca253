// Listings and dumps of the static-pattern LU.
#include "voltaic/matrix/asmp.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace voltaic::matrix {

namespace {

// Fails without throwing: a path that can't be opened gives back a stream in a failed state, which
// the callers test before writing.
std::ofstream open_text(const char* path, bool append) {
    return std::ofstream(path,
                         append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
}

// The bound last is inclusive, so the array needs last + 1 elements. Label "ASMPdiagPtr[ " with
// a[3] = 7 gives the line "ASMPdiagPtr[ 3 ]= 7".
template <typename T> void dump_array(std::ostream& out, const char* label, const T* a, int last) {
    for (int i = 0; i <= last; ++i)
        out << label << i << " ]= " << a[i] << std::endl;
}

} // namespace

void asmp::print() {
    if (core != nullptr)
        ASMPprint(core, stderr);
}

void asmp::print_matlab(const std::string& path, bool /*complex*/) {
    if (core == nullptr)
        return;
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return;
    ASMPprintForMatlab(core, f);
    std::fclose(f);
}

// Without a core it returns before opening, so an existing file keeps its contents even when
// append is false.
void asmp::print_for_test(const char* path, bool append) {
    if (core == nullptr)
        return;
    FILE* f = std::fopen(path, append ? "a+" : "w");
    if (f == nullptr)
        return;
    ASMPprintForMatlab(core, f);
    std::fclose(f);
}

// The file is opened before the core is tested, so without a core an existing file is still
// truncated (or appended to) and gets just the header line.
void asmp::dump_for_testing(const char* path, bool append) {
    std::ofstream out = open_text(path, append);
    if (!out)
        return;
    out << "evGENERAL" << rows() << " " << nonzeros() << " " << std::endl;
    if (core == nullptr)
        return;
    // Rows and columns are the core's internal numbers, from 1. The factorisation works in place,
    // so after it these values are the factors, with each pivot stored inverted.
    for (int i = 1; i <= rows(); ++i) {
        const int s = core->ASMProwHead[i];
        // Head 0 marks a row without elements; slot 0 is the spare one.
        if (s == 0)
            continue;
        // ASMPtarget is one past the row's last slot: head 5 and target 8 print slots 5, 6 and 7.
        for (int k = s; k < core->ASMPtarget[i]; ++k)
            out << i << " " << core->ASMPcolNumber[k] << " " << core->ASMPvalue[k] << std::endl;
    }
}

void asmp::dump_asmp_struct(const char* path, bool append) {
    std::ofstream out = open_text(path, append);
    if (!out)
        return;
    out << "\nASMP struct:"
        << " state= " << state << std::endl;
    if (core == nullptr)
        return;
    // Must stay ahead of the listing, which shows the core as this call leaves it.
    ASMPlinkColumns(core);
    const sASMPmatrix* m = core;
    const int size = m->ASMPsize;
    out << "ASMPsize= " << size << std::endl;
    out << "ASMPnonZero= " << m->ASMPnonZero << std::endl;
    if (m->ASMProwHead == nullptr)
        return; // a record created without arrays
    dump_array(out, "ASMProwHead[ ", m->ASMProwHead, size + 2);
    dump_array(out, "ASMPcolHead[ ", m->ASMPcolHead, size + 1);
    dump_array(out, "ASMPdiagPtr[ ", m->ASMPdiagPtr, size + 1);
    // The row step may use this array as its work vector and never clears it, so leftovers of
    // eliminated rows can show here.
    dump_array(out, "ASMPtargetRow[ ", m->ASMPtargetRow, size + 1);
    dump_array(out, "ASMPsource[ ", m->ASMPsource, size + 1);
    dump_array(out, "ASMPtarget[ ", m->ASMPtarget, size + 1);
    dump_array(out, "ASMProwMapIn[ ", m->ASMProwMapIn, size + 1);
    dump_array(out, "ASMProwMapOut[ ", m->ASMProwMapOut, size + 1);
    dump_array(out, "ASMPcolMapIn[ ", m->ASMPcolMapIn, size + 1);
    dump_array(out, "ASMPcolMapOut[ ", m->ASMPcolMapOut, size + 1);
    dump_array(out, "ASMPvec[ ", m->ASMPvec, size + 1);
    dump_array(out, "ASMPvecrs[ ", m->ASMPvecrs, size + 1);
    // From here the index is a value slot, not a row: 0 to ASMPnonZero, spare slot included.
    dump_array(out, "ASMPcolNumber[ ", m->ASMPcolNumber, m->ASMPnonZero);
    dump_array(out, "ASMProwNumber[ ", m->ASMProwNumber, m->ASMPnonZero);
    dump_array(out, "ASMPcolNext[ ", m->ASMPcolNext, m->ASMPnonZero);
    dump_array(out, "ASMPvalue[ ", m->ASMPvalue, m->ASMPnonZero);
    out << "ASMPbadi= " << m->ASMPbadi << std::endl;
    out << "ASMPbadj= " << m->ASMPbadj << std::endl;
    out << "ASMPlevelCode= " << m->ASMPlevelCode << std::endl;
    out << "ASMPmode= " << m->ASMPmode << std::endl;
    out << "ASMP1stIBR= " << m->ASMP1stIBR << std::endl;
    out << "ASMP1stGVS= " << m->ASMP1stGVS << std::endl;
    out << "ASMP1stIEQ= " << m->ASMP1stIEQ << std::endl;
    out << "ASMP1stXEQ= " << m->ASMP1stXEQ << std::endl;
    out << "ASMPtheEND= " << m->ASMPtheEND << std::endl;
    out << "ASMPlastEq= " << m->ASMPlastEq << std::endl;
}

} // namespace voltaic::matrix
