// Shared helpers of the line-engine tests: fixture paths, scratch files, line data that is
// deleted with the test, and small complex solves for terminated lines.
#pragma once

#include "matrix_kit.h"
#include "trlx_data.h"

#include <memory>
#include <string>
#include <vector>

namespace trlx_test {

using trlx::Complex;

std::string fixture(char const* name);
// A file of the test's scratch directory with the given contents; returns its path.
std::string writeScratch(std::string const& name, std::string const& contents);

struct DataDeleter {
    void operator()(TrlxData* data) const { trlx::deleteTrlxData(data); }
};
using DataHandle = std::unique_ptr<TrlxData, DataDeleter>;

// Line data from an RLGC file; the message (empty on success) goes to message.
DataHandle fromFile(std::string const& path, int conductors, double length, std::string& message);
// Line data from packed triangles (empty: zero); throws the message when creation fails.
DataHandle fromPacked(int conductors, double length, std::vector<double> const& L,
                      std::vector<double> const& C, std::vector<double> const& Ro = {},
                      std::vector<double> const& Go = {}, std::vector<double> const& Rs = {},
                      std::vector<double> const& Gd = {});

// Solves the dense complex system a x = b (Gaussian elimination with partial pivoting).
std::vector<Complex> solveDense(std::vector<std::vector<Complex>> a, std::vector<Complex> b);

// Terminal voltages of a single line (n = 1) under a stamp: a 1 V source through rs ohm at the
// near conductor, rl ohm at the far conductor, both references grounded. Returns (Va, Vb).
std::pair<Complex, Complex> terminatedSingle(Complex const* const* stamp, double rs, double rl);

} // namespace trlx_test
