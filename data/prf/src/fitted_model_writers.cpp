/*
 * Turns a fitted record into a plain text listing with one number per line. The port and pole
 * counts alone fix how many lines come out, and values absent from the stored vectors or residue
 * entries are written as zeros. Real parts of the poles and residues come first; the imaginary
 * parts follow in a second pass over the same key order, so a reader needs the two counts at the
 * top to find its place.
 */
#include "prfapi/fitting_results.h"

#include <fstream>
#include <iostream>

namespace prfapi {

namespace {

// An index past the end gives 0.0, so a vector shorter than the counts promise still fills its
// lines.
double element(std::vector<double> const& v, std::uint64_t i) {
    return i < v.size() ? v[i] : 0.0;
}

std::complex<double> element(fitting_results::complex_vector const& v, std::uint64_t i) {
    return i < v.size() ? v[i] : std::complex<double>();
}

} // namespace

bool fitting_results::write_spice3_file(std::string const& path) const {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        return false;
    }
    std::uint64_t const n = num_ports;
    std::uint64_t const p = num_poles;

    // Residues are looked up once per entry; a missing entry is reported once and written as
    // zeros in both the real and the imaginary block.
    std::vector<complex_vector const*> entry_residues;
    // The pointers refer into residues and stay valid because this const method does not change
    // the map.
    entry_residues.reserve(n * n);
    for (std::uint64_t r = 0; r < n; ++r) {
        for (std::uint64_t c = 0; c < n; ++c) {
            auto const found = residues.find(r * n + c);
            if (found == residues.end()) {
                std::cout << "Requested residue not found for (" << r << "," << c << ")"
                          << std::endl;
                entry_residues.push_back(nullptr);
            } else {
                entry_residues.push_back(&found->second);
            }
        }
    }
    auto residue = [&](std::uint64_t key, std::uint64_t k) {
        return entry_residues[key] ? element(*entry_residues[key], k) : std::complex<double>();
    };

    out << n << '\n' << p << '\n' << '\n' << '\n';
    out.setf(std::ios::scientific, std::ios::floatfield);
    out.precision(20);
    out << "DC stamp: Real{Y(i,j)} i-rows; j-cols.  j is inner loop." << '\n';
    for (std::uint64_t key = 0; key < n * n; ++key) {
        out << element(dc, key) << '\n';
    }
    out << '\n';
    for (std::uint64_t k = 0; k < p; ++k) {
        out << element(poles, k).real() << '\n';
    }
    out << '\n';
    // With n = 2 and p = 3, key 2 is row 1, column 0: three real residues, its dconsts value, then
    // a blank line.
    for (std::uint64_t key = 0; key < n * n; ++key) {
        for (std::uint64_t k = 0; k < p; ++k) {
            out << residue(key, k).real() << '\n';
        }
        out << element(dconsts, key) << '\n' << '\n';
    }
    out << '\n';
    for (std::uint64_t k = 0; k < p; ++k) {
        out << element(poles, k).imag() << '\n';
    }
    out << '\n';
    for (std::uint64_t key = 0; key < n * n; ++key) {
        for (std::uint64_t k = 0; k < p; ++k) {
            out << residue(key, k).imag() << '\n';
        }
        out << '\n';
    }
    // Closing flushes the buffer, so a write error may first show here; the result is therefore
    // taken afterwards.
    out.close();
    return !out.fail();
}

bool fitting_results::write_touchstone_file(std::string const& path) const {
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    return false;
}

} // namespace prfapi
