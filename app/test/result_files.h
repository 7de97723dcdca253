// Readers of the result files the simulator writes, for the tests that run it: the init file,
// the ASCII listing and the CSDF file, each as a list of points with their signals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace result_files {

namespace fs = std::filesystem;

inline std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A number as written, subnormal ones included (std::stod refuses those as out of range).
inline double number(std::string const& text) {
    return std::strtod(text.c_str(), nullptr);
}

// One point of a result file: the sweep value and the signals by lower-case name.
struct point {
    double x = 0;
    std::map<std::string, double> values;
};

// "+ out  7.5000000e+00" lines of an init file.
inline std::vector<point> read_init_file(fs::path const& p) {
    std::ifstream in(p);
    point pt;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string plus, name;
        double v = 0;
        if (s >> plus >> name >> v && plus == "+")
            pt.values[lower(name)] = v;
    }
    return {pt};
}

// "Xvalue = x" starts a point; "(12.1) name = value (kind)" lines give its values. The
// operating point's section is a point of its own, the file's only one when nothing is swept.
// The operating-point section of the file is also handed back in op.
inline std::vector<point> read_ascii_and_op(fs::path const& p, point& op_out) {
    std::ifstream in(p);
    std::vector<point> points;
    point op;
    bool in_op = false;
    std::regex const value(R"(^\(\d+\.\d+\) (.+) = (\S+))");
    std::regex const xvalue(R"(^Xvalue = (\S+))");
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (line == "Begin operating point results") {
            in_op = true;
        } else if (line == "End operating point results") {
            in_op = false;
        } else if (std::regex_search(line, m, xvalue)) {
            points.emplace_back();
            points.back().x = number(m[1]);
        } else if (std::regex_search(line, m, value)) {
            point& to = in_op || points.empty() ? op : points.back();
            std::string const name = lower(m[1]);
            std::string const text = m[2];
            if (text.rfind('(', 0) == 0) {
                // A complex value "(re,im)": the real part under the name, the imaginary
                // part as "im(name)".
                auto const comma = text.find(',');
                to.values[name] = number(text.substr(1));
                if (comma != std::string::npos)
                    to.values["im(" + name + ")"] = number(text.substr(comma + 1));
            } else {
                to.values[name] = number(text);
            }
        }
    }
    op_out = op;
    // An operating point's file names a point without values before its section.
    std::erase_if(points, [](point const& q) { return q.values.empty(); });
    if (points.empty())
        points.push_back(op);
    return points;
}

inline std::vector<point> read_ascii(fs::path const& p) {
    point op;
    return read_ascii_and_op(p, op);
}

// "#N" names, then "#C x n" blocks of "value:index" entries (index in hexadecimal, from 1).
inline std::vector<point> read_csdf(fs::path const& p) {
    std::ifstream in(p);
    std::vector<std::string> names;
    std::vector<point> points;
    std::string line;
    enum { head, signal_names, units, data } where = head;
    while (std::getline(in, line)) {
        if (line.rfind("#N", 0) == 0) {
            where = signal_names;
            names.clear();
        } else if (line.rfind("#U", 0) == 0) {
            where = units;
        } else if (line.rfind("#C", 0) == 0) {
            where = data;
            points.emplace_back();
            points.back().x = number(line.substr(3));
        } else if (line.rfind("#", 0) == 0) {
            where = head;
        } else if (where == signal_names) {
            auto const a = line.find('\'');
            auto const b = line.rfind('\'');
            if (a != std::string::npos && b > a)
                names.push_back(lower(line.substr(a + 1, b - a - 1)));
        } else if (where == data) {
            std::istringstream s(line);
            for (std::string entry; s >> entry;) {
                auto const colon = entry.find(':');
                std::size_t const index = std::stoul(entry.substr(colon + 1), nullptr, 16);
                if (index < 1 || index > names.size())
                    continue;
                // A complex value "re/im" also gives "im(name)", "mag(name)" and "ph(name)"
                // (degrees).
                std::string const& name = names[index - 1];
                points.back().values[name] = number(entry);
                auto const slash = entry.find('/');
                if (slash != std::string::npos && slash < colon) {
                    std::complex<double> const z(number(entry), number(entry.substr(slash + 1)));
                    points.back().values["im(" + name + ")"] = z.imag();
                    points.back().values["mag(" + name + ")"] = std::abs(z);
                    points.back().values["ph(" + name + ")"] =
                        std::arg(z) * 180.0 / std::numbers::pi;
                }
            }
        }
    }
    return points;
}

// A signal by its name, or by the name of its node ("out" finds "v(out)" and "vout").
inline bool find_value(point const& p, std::string const& name, double& v) {
    for (auto const& candidate : {name, "v(" + name + ")", "v" + name}) {
        auto it = p.values.find(candidate);
        if (it != p.values.end()) {
            v = it->second;
            return true;
        }
    }
    return false;
}

// The signal of a point by that name (see find_value); NaN, and a test failure, without one.
inline double value(point const& p, std::string const& name) {
    double v = std::nan("");
    EXPECT_TRUE(find_value(p, name, v)) << name;
    return v;
}

// The signal at the point whose abscissa is t within abs_tol + rel_tol·|t| (NaN when the run
// has no point there).
inline double value_at(std::vector<point> const& pts, double t, std::string const& name,
                       double abs_tol = 1e-12, double rel_tol = 1e-12) {
    for (point const& p : pts)
        if (std::abs(p.x - t) <= abs_tol + rel_tol * std::abs(t))
            return value(p, name);
    return std::nan("");
}

} // namespace result_files
