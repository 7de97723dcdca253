// The shipped examples, run through the README's command ("osprey --plugin voltaic NETLIST
// [-o FORMAT] ...") in a scratch directory, their result files checked against the circuits'
// closed forms. A table row per example and file; other examples add their rows.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// One point of a result file: the sweep value and the signals by lower-case name.
struct point {
    double x = 0;
    std::map<std::string, double> values;
};

// "+ out  7.5000000e+00" lines of an init file.
std::vector<point> read_init_file(fs::path const& p) {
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
std::vector<point> read_ascii(fs::path const& p) {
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
            points.back().x = std::stod(m[1]);
        } else if (std::regex_search(line, m, value)) {
            point& to = in_op || points.empty() ? op : points.back();
            to.values[lower(m[1])] = std::stod(m[2]);
        }
    }
    // An operating point's file names a point without values before its section.
    std::erase_if(points, [](point const& q) { return q.values.empty(); });
    if (points.empty())
        points.push_back(op);
    return points;
}

// "#N" names, then "#C x n" blocks of "value:index" entries (index in hexadecimal, from 1).
std::vector<point> read_csdf(fs::path const& p) {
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
            points.back().x = std::stod(line.substr(3));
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
                if (index >= 1 && index <= names.size())
                    points.back().values[names[index - 1]] = std::stod(entry);
            }
        }
    }
    return points;
}

// A signal by its name, or by the name of its node ("out" finds "v(out)" and "vout").
bool find_value(point const& p, std::string const& name, double& v) {
    for (auto const& candidate : {name, "v(" + name + ")", "v" + name}) {
        auto it = p.values.find(candidate);
        if (it != p.values.end()) {
            v = it->second;
            return true;
        }
    }
    return false;
}

struct expectation {
    char const* netlist;
    char const* options;
    char const* file; // relative to the scratch directory
    std::function<std::vector<point>(fs::path const&)> read;
    std::size_t points;
    char const* signal;
    std::function<double(double)> closed_form; // of the sweep value
    double tolerance;                          // relative
};

// V1 = 10 V over R1 = 1k and R2 = 3k: V(out) = V1 * 3k / (1k + 3k), I(r1) = V1 / (1k + 3k).
double divider(double v1) {
    return v1 * 3000.0 / (1000.0 + 3000.0);
}
double divider_current(double v1) {
    return v1 / (1000.0 + 3000.0);
}

std::vector<expectation> const& examples() {
    static std::vector<expectation> const table = {
        // The init file keeps 8 significant digits.
        {"divider.vlt", "", "divider.vlt.init/divider.vlt.init.op", read_init_file, 1, "out",
         [](double) { return divider(10); }, 1e-7},
        {"divider.vlt", "", "divider.vlt.init/divider.vlt.init.op", read_init_file, 1, "in",
         [](double) { return 10.0; }, 1e-7},
        // The operating point's ASCII file lists every node and device output.
        {"divider.vlt", "-o ascii", "divider.vlt.ascii.op", read_ascii, 1, "out",
         [](double) { return divider(10); }, 1e-12},
        {"divider.vlt", "-o ascii", "divider.vlt.ascii.op", read_ascii, 1, "r1,i",
         [](double) { return divider_current(10); }, 1e-12},
        // The sweep writes what its output statement asks for: V(out) and I(r1).
        {"divider_dc.vlt", "-o csdf -o ascii", "divider_dc.vlt.csd", read_csdf, 11, "out", divider,
         1e-12},
        {"divider_dc.vlt", "-o csdf -o ascii", "divider_dc.vlt.csd", read_csdf, 11, "i(r1,p)",
         divider_current, 1e-12},
        {"divider_dc.vlt", "-o csdf -o ascii", "divider_dc.vlt.ascii.dc", read_ascii, 11, "out",
         divider, 1e-12},
        {"divider_dc.vlt", "-o csdf -o ascii", "divider_dc.vlt.ascii.dc", read_ascii, 11, "ir1,p",
         divider_current, 1e-12},
    };
    return table;
}

} // namespace

TEST(examples, closed_forms) {
    for (auto const& e : examples()) {
        SCOPED_TRACE(std::string(e.netlist) + " " + e.options + ": " + e.file + " " + e.signal);
        fs::path const dir =
            fs::temp_directory_path() / ("voltaic_examples_" + std::to_string(::getpid()));
        fs::create_directories(dir / "tmp");
        fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / e.netlist, dir / e.netlist,
                      fs::copy_options::overwrite_existing);
        std::string const cmd = "cd '" + dir.string() + "' && TMP='" + (dir / "tmp").string() +
                                "' " OSPREY_BUILD_ROOT "/bin/osprey --plugin voltaic " + e.netlist +
                                " " + e.options + " >run.log 2>&1 </dev/null";
        int const status = std::system(cmd.c_str());
        std::ifstream log(dir / "run.log");
        std::string const transcript((std::istreambuf_iterator<char>(log)),
                                     std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << transcript;
        EXPECT_NE(transcript.find("\nSimulation: PASS\n\n"), std::string::npos) << transcript;
        ASSERT_TRUE(fs::exists(dir / e.file)) << transcript;
        auto const points = e.read(dir / e.file);
        ASSERT_EQ(points.size(), e.points) << transcript;
        for (std::size_t i = 0; i < points.size(); ++i) {
            double v = 0;
            ASSERT_TRUE(find_value(points[i], e.signal, v)) << "point " << i;
            // A sweep runs V1 = 0, 1, ... 10; the expected value is exact there.
            double const want = e.closed_form(e.points > 1 ? static_cast<double>(i) : points[i].x);
            if (e.points > 1) {
                EXPECT_NEAR(points[i].x, static_cast<double>(i), 1e-12);
            }
            EXPECT_NEAR(v, want, e.tolerance * std::max(1.0, std::abs(want))) << "point " << i;
        }
        fs::remove_all(dir);
    }
}
