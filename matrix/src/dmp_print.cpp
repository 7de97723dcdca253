// Listings of the dense real matrix.
#include "voltaic/matrix/dmp_matrix.h"

#include <fstream>
#include <iomanip>
#include <iostream>

namespace voltaic::matrix {

void dmp_matrix::print() const {
    // Six decimals, the same number that a default stream prints.
    print(6);
}

void dmp_matrix::print(int w) const {
    // The stream keeps these settings afterwards.
    std::cout << std::scientific << std::setprecision(w);
    std::cout << "\n ";
    // The width w + 7 holds a sign, one digit, the point, w decimals and a four-character
    // exponent: with w = 6, -1.234567e+00 fills 13 places, so headings and values line up.
    for (int j = 0; j < cols; ++j)
        std::cout << std::setw(w + 7) << j << " ";
    std::cout << "\n";
    for (int i = 0; i < rows; ++i) {
        std::cout << "\n" << std::setw(2) << i << "  ";
        for (int j = 0; j < cols; ++j)
            std::cout << std::setw(w + 7) << get(i, j) << " ";
    }
    std::cout << "\n" << std::endl;
}

// Writes one matrix row per line with 16 significant digits and no indices. The stream is new, so
// settings left on std::cout by the other print do not reach it.
void dmp_matrix::print(const char* path) const {
    std::ofstream out(path);
    out << std::setprecision(16);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j)
            out << get(i, j) << " ";
        out << "\n";
    }
}

std::ostream& operator<<(std::ostream& out, const dmp_matrix& m) {
    // 18 decimals give 19 significant digits, more than the 17 a double needs to read back
    // unchanged. The settings stay on the caller's stream.
    out << std::scientific << std::setprecision(18);
    for (int i = 0; i < m.rows; ++i) {
        for (int j = 0; j < m.cols; ++j)
            out << m.get(i, j) << " ";
        out << "\n";
    }
    return out;
}

} // namespace voltaic::matrix
