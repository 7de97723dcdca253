// The check record: pair lines, golden files and the three-band comparison.
#include "voltaic/testing/test.h"

#include "name_lookup.h"
#include "pair_line.h"
#include "voltaic/testing/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <string_view>

namespace voltaic {

namespace {

constexpr double csLargeBand = 1e5;       // above: relative test alone
constexpr double csLargeRelTol = 1e-6;    // its relative tolerance
constexpr double csSmallBand = 1e-15;     // below: absolute test alone
constexpr double csSmallAbsTol = 2.2e-16; // its absolute tolerance, about one double epsilon

double& entry(std::map<std::string, double>& values, std::string_view name) {
    return values[std::string(name)];
}

} // namespace

test::~test() {
    parameters.clear();
    golden.clear();
    expressions.clear();
    golden_files.clear();
}

void test::add_parameters(std::string line) {
    pair_line::scratch buffers;
    pair_line::for_each_pair(line, buffers, [this](std::string_view key, double value) {
        entry(parameters, pair_line::trimmed(key)) = value;
    });
}

void test::add_golden(std::string line) {
    pair_line::scratch buffers;
    pair_line::for_each_pair(
        line, buffers, [this](std::string_view key, double value) { entry(golden, key) = value; });
    golden_state = evGoldenLoaded;
}

bool test::read_file(std::string const& path, std::list<std::string>& lines) {
    std::ifstream in(path);
    if (!in) {
        std::cout << "Error! Cannot open file " << path << std::endl;
        return false;
    }
    // Every text up to a line feed is a line; what follows the last one (empty when the file
    // ends with it) is one more.
    // A line read up to its line feed leaves the stream good; one that ran into the end (or a
    // read error) does not, and is the last.
    std::string line;
    while (true) {
        std::getline(in, line);
        bool const ended = in.good();
        lines.push_back(line);
        if (!ended) {
            break;
        }
    }
    return true;
}

bool test::is_value_match(double golden_value, double found) {
    double const g = std::fabs(golden_value);
    double const e = std::fabs(golden_value - found);
    if (g > csLargeBand) {
        if (e / g < csLargeRelTol) {
            return true;
        }
        std::cout << "\nLarge number but rel error is above tolerance. Error = " << e / g
                  << ", tol =1e-6" << std::endl;
        return false;
    }
    if (g < csSmallBand) {
        if (e < csSmallAbsTol) {
            return true;
        }
        std::cout << "\nSmall number but abs error is above tolerance. Error = " << e
                  << ", tol =" << csSmallAbsTol << std::endl;
        return false;
    }
    if (!(e <= abs_tol)) {
        std::cout << "\nAbs error is above tolerance. Error = " << e << ", tol =" << abs_tol
                  << std::endl;
        return false;
    }
    if (e / g <= rel_tol) {
        return true;
    }
    std::cout << "\nRelative error is above tolerance. Error = " << e / g << ", tol =" << rel_tol
              << std::endl;
    return false;
}

namespace {

// "parameter <name> = <value> OK!", built whole and written at once when the stream prints
// numbers plainly and the line fits the buffer (the line is the same either way).
void print_ok(std::string const& key, double value, bool plain) {
    std::string_view const head = "parameter ";
    std::string_view const middle = " = ";
    std::string_view const tail = " OK!\n";
    std::array<char, 256> line; // only the written part is read
    if (!plain || head.size() + key.size() + middle.size() + number_text::csRoom + tail.size() >
                      line.size()) {
        std::cout << "parameter " << key << " = " << value << " OK!\n";
        return;
    }
    char* at = line.data();
    at = std::copy(head.begin(), head.end(), at);
    at = std::copy(key.begin(), key.end(), at);
    at = std::copy(middle.begin(), middle.end(), at);
    at = number_text::append(at, at + number_text::csRoom, value, std::cout.precision());
    at = std::copy(tail.begin(), tail.end(), at);
    std::cout.write(line.data(), at - line.data());
}

} // namespace

void test::run() {
    failed = false;
    if (golden.empty()) {
        std::cout << "Golden map is empty\n";
        failed = true;
        return;
    }
    if (parameters.empty()) {
        std::cout << "Parameter map is empty\n";
        failed = true;
        return;
    }
    // The stream's state is read once; the lines between change it only on the mismatch
    // path, which sets it back.
    bool const plain = number_text::plain(std::cout);
    for (auto const& [key, value] : parameters) {
        auto const found = name_lookup::find(golden, key);
        if (found == golden.end()) {
            std::cout << "cannot find parameter " << key << " in golden\n";
            failed = true;
        } else if (is_value_match(found->second, value)) {
            print_ok(key, value, plain);
        } else {
            failed = true;
            std::streamsize const was = std::cout.precision(15);
            std::cout << "Error! Parameter NOT match -->   " << key
                      << "   Golden_expectation = " << found->second << ", found = " << value
                      << std::endl;
            std::cout.precision(was);
        }
    }
}

} // namespace voltaic
