// The check record: pair lines, golden files and the three-band comparison.
#include "voltaic/testing/test.h"

#include <granite/util/string.h>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <vector>

namespace voltaic {

namespace {

constexpr double csLargeBand = 1e5;       // above: relative test alone
constexpr double csLargeRelTol = 1e-6;    // its relative tolerance
constexpr double csSmallBand = 1e-15;     // below: absolute test alone
constexpr double csSmallAbsTol = 2.2e-16; // its absolute tolerance, about one double epsilon

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The fields of a pair line: lower-cased, trimmed, split at blanks and "=" (runs count once).
std::vector<std::string> fields_of(std::string line) {
    for (char& c : line) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    boost::algorithm::trim_if(line, is_blank);
    std::vector<std::string> fields;
    boost::algorithm::split(fields, line, boost::algorithm::is_any_of(" ="),
                            boost::algorithm::token_compress_on);
    return fields;
}

// Calls store(name, value) per pair; the value of an odd last field is looked up with at(),
// so the earlier pairs are stored before std::out_of_range leaves.
template <class F> void for_each_pair(std::string line, F store) {
    std::vector<std::string> const fields = fields_of(std::move(line));
    for (std::size_t k = 0; 2 * k < fields.size(); ++k) {
        std::string const& name = fields[2 * k];
        double const value = granite::util::string::to_double(fields.at(2 * k + 1));
        store(name, value);
    }
}

} // namespace

test::~test() {
    parameters.clear();
    golden.clear();
    expressions.clear();
    golden_files.clear();
}

void test::add_parameters(std::string line) {
    for_each_pair(std::move(line), [this](std::string key, double value) {
        boost::algorithm::trim_if(key, is_blank);
        parameters[key] = value;
    });
}

void test::add_golden(std::string line) {
    for_each_pair(std::move(line),
                  [this](std::string const& key, double value) { golden[key] = value; });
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
    for (auto const& [key, value] : parameters) {
        auto const found = golden.find(key);
        if (found == golden.end()) {
            std::cout << "cannot find parameter " << key << " in golden\n";
            failed = true;
        } else if (is_value_match(found->second, value)) {
            std::cout << "parameter " << key << " = " << value << " OK!\n";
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
