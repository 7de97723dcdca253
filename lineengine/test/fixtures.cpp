/*
 * Builds line data for the tests and solves the small circuits they check it with. Line data comes
 * from a file or from packed triangles and is returned in a handle; the file route hands the
 * creator's message to the caller, while the packed route throws on one. Scratch files go to a
 * temporary directory named after the process id, which a global test environment removes at the
 * end. The termination helper reduces a stamp to two node equations and passes them to the dense
 * solver.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace trlx_test {

std::string fixture(char const* name) {
    return std::string(OSPREY_TEST_SOURCE_DIR) + "/data/" + name;
}

// A second call with the same name replaces the file. Binary mode writes the contents byte for
// byte, without line-end translation.
std::string writeScratch(std::string const& name, std::string const& contents) {
    auto const dir =
        std::filesystem::temp_directory_path() / ("trlx_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string const path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

namespace {

// Removes the scratch directory when the test program ends.
struct ScratchCleanup : ::testing::Environment {
    void TearDown() override {
        // The error_code overload reports a failed removal here instead of throwing during
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("trlx_test_" + std::to_string(::getpid())),
                                    ignored);
    }
};
::testing::Environment* const glScratch = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

// The creator takes null as an all-zero matrix, while data() of an empty vector need not be null.
double const* orNull(std::vector<double> const& v) {
    return v.empty() ? nullptr : v.data();
}

} // namespace

DataHandle fromFile(std::string const& path, int conductors, double length, std::string& message) {
    char* text = nullptr;
    TrlxData* data = nullptr;
    trlx::createTrlxData(&text, &data, conductors, length, path.c_str(), 0.0);
    // The text lies in the line data's buffer, so it is copied to outlive the handle. An empty
    // message means success; after a failure the handle still holds line data, fit only for
    // deletion.
    message = text != nullptr ? text : "";
    return DataHandle(data);
}

DataHandle fromPacked(int conductors, double length, std::vector<double> const& L,
                      std::vector<double> const& C, std::vector<double> const& Ro,
                      std::vector<double> const& Go, std::vector<double> const& Rs,
                      std::vector<double> const& Gd) {
    char* text = nullptr;
    TrlxData* data = nullptr;
    trlx::createTrlxDataVec(&text, &data, conductors, length, orNull(L), orNull(C), orNull(Ro),
                            orNull(Go), orNull(Rs), orNull(Gd), 0.0);
    // The handle takes the line data before the throw below, so a failed creation does not leak
    // it.
    DataHandle handle(data);
    if (text != nullptr) {
        // gtest reports the exception as the test's failure, before anything reads the model.
        throw std::runtime_error(text);
    }
    return handle;
}

// Gaussian elimination with row pivoting, then back substitution. Both arguments are taken by
// value because they are overwritten. The matrix must be non-singular, as pivots are not tested
// for zero.
std::vector<Complex> solveDense(std::vector<std::vector<Complex>> a, std::vector<Complex> b) {
    std::size_t const n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            // Taking the largest entry as pivot keeps the factors f at magnitude 1 or below, which
            // limits rounding error.
            if (std::abs(a[i][k]) > std::abs(a[pivot][k])) {
                pivot = i;
            }
        }
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (std::size_t i = k + 1; i < n; ++i) {
            Complex const f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j) {
                a[i][j] -= f * a[k][j];
            }
            b[i] -= f * b[k];
        }
    }
    std::vector<Complex> x(n);
    // The decrement sits in the condition so that the unsigned index runs from n - 1 down to 0
    // without wrapping.
    for (std::size_t i = n; i-- > 0;) {
        Complex s = b[i];
        for (std::size_t j = i + 1; j < n; ++j) {
            s -= a[i][j] * x[j];
        }
        x[i] = s / a[i][i];
    }
    return x;
}

std::pair<Complex, Complex> terminatedSingle(Complex const* const* stamp, double rs, double rl) {
    // Unknowns Va (terminal 0) and Vb (terminal 2); terminals 1 and 3 are grounded. Node
    // equations: (1 - Va)/rs = I0 and -Vb/rl = I2, with I = stamp V.
    std::vector<std::vector<Complex>> a = {{stamp[0][0] + 1.0 / rs, stamp[0][2]},
                                           {stamp[2][0], stamp[2][2] + 1.0 / rl}};
    // Sorted by unknowns, the first equation is (Y00 + 1/rs) Va + Y02 Vb = 1/rs, so the 1 V source
    // appears only on the right-hand side.
    std::vector<Complex> const x = solveDense(a, {1.0 / rs, 0.0});
    return {x[0], x[1]};
}

} // namespace trlx_test
