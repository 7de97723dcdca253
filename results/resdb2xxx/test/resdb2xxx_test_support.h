// Helpers of the converter tests: a scratch directory per test, the lines of the converters'
// time channel, punch files read back through the punch library, whole files as text.
#pragma once

#include <resdb2xxx/resdb2pch.h>
#include <resdb2xxx/resdb2xxx.h>

#include <resdbapi/repository.h>

#include <pch/punchAPI.h>

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>

#include <boost/any.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace resdb2xxx_test {

class scratch : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("resdb2xxx_") + info->test_suite_name() + "_" + info->name() + "_" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        pchSetConfigurationFlag(PCHAPI_QUIET);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    [[nodiscard]] std::string path(std::string const& name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

// Lines fired on a channel while the recorder lives.
class channel_recorder : public osprey::event::tracker {
public:
    explicit channel_recorder(std::string const& channel) {
        track(osprey::event::connect(channel, [this](boost::any& a) {
            std::lock_guard guard(lock_);
            lines.push_back(boost::any_cast<std::string>(a));
        }));
    }
    std::vector<std::string> lines;

private:
    std::mutex lock_;
};

inline std::string slurp(std::string const& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One signal of a punch file as read back.
struct punch_signal {
    std::string name, alias, units;
    int analysis = 0, rerun = 0, modify = 0;
    double delay = 0;
    std::vector<double> x, y;
    // Written as a transient source ("<name> n1 n2  PWL DELAY= ..."): analysis codes 6 and 10.
    bool pwl = false;
};

// One analysis header as written in the file (the reader of the library returns headers by
// rerun and modify number only, and without their comments).
struct punch_header {
    int analysis = 0, rerun = 0, modify = 0;
    double temp = 0;
    std::string x_units, x_function, comment, title, date, time;
};

struct punch_contents {
    bool opened = false;
    std::vector<punch_header> headers;
    // In the order written; names, aliases and units exactly as written (the library's reader
    // gives them in upper case), points as the reader gives them.
    std::vector<punch_signal> signals;
    [[nodiscard]] punch_signal const* find(std::string const& name) const {
        for (auto const& s : signals)
            if (s.name == name)
                return &s;
        return nullptr;
    }
};

inline std::string text(char const* s) {
    return s != nullptr ? std::string(s) : std::string();
}

// The lines of a text; an index line continued on the next ("*$-...") is joined to it.
inline std::vector<std::string> file_lines(std::string const& file) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < file.size()) {
        std::size_t const end = file.find('\n', at);
        std::string line = file.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind("*$-", 0) == 0 && !lines.empty())
            lines.back() += line.substr(3);
        else
            lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

inline std::string after(std::string const& line, std::string const& key) {
    auto const at = line.find(key);
    if (at == std::string::npos)
        return {};
    auto const from = at + key.size();
    auto const end = line.find(',', from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

inline int analysis_code(std::string const& word) {
    static char const* const words[] = {"UNKNOWN", "AC",     "DISTO", "NOISE", "PZ",  "DC",
                                        "TR",      "TR",     "OP",    "MR",    "PSS", "PAC",
                                        "PXF",     "PNOISE", "XF",    "STB"};
    for (int k = 1; k < 16; ++k)
        if (k != 7 && word == words[k])
            return k;
    return 0;
}

// The headers and the index entries of a punch file's text.
inline void parse_punch_text(std::string const& file, punch_contents& c,
                             std::vector<punch_signal>& entries) {
    auto const lines = file_lines(file);
    int header_code = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string const& l = lines[i];
        if (l.rfind("* ANALYSIS = ", 0) == 0) {
            punch_header h;
            h.analysis = analysis_code(after(l, "* ANALYSIS = "));
            h.date = after(l, "DATE = ");
            h.time = after(l, "TIME = ");
            std::size_t k = i + 1;
            if (k < lines.size()) {
                h.rerun = std::stoi(after(lines[k], "RERUN_NUMBER = "));
                h.temp = std::stod(after(lines[k], "TEMPERATURE = "));
                h.modify = std::stoi(after(lines[k], "MODIFY = "));
                ++k;
            }
            for (; k < lines.size() && !lines[k].empty() && lines[k][0] == '*'; ++k) {
                std::string const& m = lines[k];
                if (m.rfind("* XUNITS = ", 0) == 0)
                    h.x_units = m.substr(11);
                else if (m.rfind("* X_FUNCTION = ", 0) == 0)
                    h.x_function = m.substr(15);
                else if (m == "* TITLE =" && k + 1 < lines.size()) {
                    h.title = lines[k + 1].substr(std::min<std::size_t>(2, lines[k + 1].size()));
                    ++k;
                } else if (m.rfind("*$ ", 0) == 0)
                    h.comment = m.substr(3);
                else if (m.rfind("* ANALYSIS = ", 0) == 0 || m.rfind("*$@", 0) == 0)
                    break;
            }
            if (h.analysis == 6 && h.x_units == "HERTZ")
                h.analysis = 7;
            c.headers.push_back(h);
        } else if (l.rfind("*$@", 0) == 0) {
            // "*$@<name> <alias> <offset> <points> <units>"
            punch_signal s;
            std::size_t const a = l.find(' ', 3);
            std::size_t const b = l.find(' ', a + 1);
            std::size_t const o = l.find(' ', b + 1);
            std::size_t const n = l.find(' ', o + 1);
            s.name = l.substr(3, a - 3);
            s.alias = l.substr(a + 1, b - a - 1);
            s.units = n == std::string::npos ? std::string() : l.substr(n + 1);
            s.analysis = header_code;
            std::size_t const offset = std::stoull(l.substr(b + 1, o - b - 1));
            std::size_t const line_end = file.find('\n', offset);
            s.pwl = offset < file.size() &&
                    file.substr(offset, line_end - offset).find("PWL DELAY=") != std::string::npos;
            entries.push_back(s);
        } else if (l.rfind("*$;ANTYPE = ", 0) == 0) {
            header_code = analysis_code(after(l, "*$;ANTYPE = "));
        }
    }
}

inline punch_contents read_punch(std::string const& path) {
    punch_contents c;
    std::vector<punch_signal> entries;
    parse_punch_text(slurp(path), c, entries);
    int const id = pchOpenFile(path.c_str(), PCHAPI_READ);
    if (id < 0)
        return c;
    c.opened = true;
    if (sWaveform** waves = pchGetSignals(id, nullptr, 0, PCHAPI_END)) {
        for (sWaveform** p = waves; *p != nullptr; ++p) {
            sWaveform const& w = **p;
            punch_signal s{text(w.name),
                           text(w.alias),
                           text(w.Yunits),
                           w.analysis,
                           w.rerun,
                           w.modify,
                           w.tshift,
                           {},
                           {}};
            for (int i = 0; i < w.numPts; ++i) {
                s.x.push_back(w.x[i]);
                s.y.push_back(w.y[i]);
            }
            c.signals.push_back(std::move(s));
        }
        pchFreeWaveformList(waves);
    }
    pchCloseFile(id);
    // The reader gives the signals in an order of its own, and their units in upper case: each
    // index entry takes the first unclaimed signal of its name (in any case) and header.
    EXPECT_EQ(entries.size(), c.signals.size()) << path;
    std::vector<punch_signal> ordered;
    std::vector<bool> used(c.signals.size(), false);
    auto upper = [](std::string t) {
        for (char& ch : t)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return t;
    };
    auto same_header = [](int a, int b) {
        return a == b || (a >= 6 && a <= 7 && b >= 6 && b <= 7);
    };
    for (auto const& e : entries) {
        for (std::size_t i = 0; i < c.signals.size(); ++i) {
            if (used[i] || upper(c.signals[i].name) != upper(e.name) ||
                !same_header(c.signals[i].analysis, e.analysis))
                continue;
            used[i] = true;
            punch_signal s = c.signals[i];
            s.name = e.name;
            s.alias = e.alias;
            s.units = e.units;
            s.pwl = e.pwl;
            ordered.push_back(std::move(s));
            break;
        }
    }
    EXPECT_EQ(ordered.size(), entries.size()) << path;
    c.signals = std::move(ordered);
    return c;
}

// The points of the first signal named so in a BINARY_DBL punch file, decoded from the file's
// bytes (big-endian doubles, x and y, a line end after every ten points). The library's reader
// cannot read a signal whose units hold a blank, as the complex measurements' "REAL <units>".
inline std::vector<std::pair<double, double>> raw_points(std::string const& file,
                                                         std::string const& name, int n) {
    std::vector<std::pair<double, double>> out;
    auto const at = file.find("\n" + name + "  YUNITS = ");
    if (at == std::string::npos)
        return out;
    std::string const data = "+ DATA = BINARY_DBL\n";
    auto pos = file.find(data, at);
    if (pos == std::string::npos)
        return out;
    pos += data.size();
    auto decode = [&](std::size_t from) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < 8; ++k)
            bits = (bits << 8) | static_cast<unsigned char>(file[from + k]);
        return std::bit_cast<double>(bits);
    };
    for (int k = 0; k < n && pos + 16 <= file.size(); ++k) {
        out.emplace_back(decode(pos), decode(pos + 8));
        pos += 16;
        if ((k + 1) % 10 == 0)
            ++pos;
    }
    return out;
}

// Converts the repository into one punch file at path; settings adjusts the base first.
inline void to_punch(resdbapi::repository& repo, std::string const& path, bool binary = true,
                     std::function<void(resdb2xxx::resdb2xxx&)> const& settings = {}) {
    resdb2xxx::resdb2xxx base(&repo);
    if (settings)
        settings(base);
    base.add_converter(new resdb2xxx::resdb2pch(path, binary));
    base.run();
}

// The file descriptors the process holds.
inline std::size_t open_files() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// A converter's old file at <dir>/<name> loses its name at init and is let go by finish (every
// descriptor closed), whatever stands there; nothing else appears or goes in the directory, and
// a second name keeps the old contents. `check_opened` looks at the new file after init,
// `check_new` after finish. A file that cannot be removed stays, with nothing of it held.
inline void expect_old_file_let_go(
    std::filesystem::path const& dir, std::string const& name,
    std::function<std::unique_ptr<resdb2xxx::resdb2xxx_impl>(std::string const&)> const& make,
    std::function<void(std::string const&)> const& check_opened,
    std::function<void(std::string const&)> const& check_new) {
    namespace fs = std::filesystem;
    std::string const at = (dir / name).string();
    std::string const kept = (dir / "kept").string();
    struct row {
        char const* what;
        std::function<void()> make;
        std::vector<std::string> left; // the directory's names after the conversion
    };
    auto const old = [](std::string const& p) { std::ofstream(p) << "old contents"; };
    std::vector<row> const rows = {
        {"nothing", [] {}, {name}},
        {"a file", [&] { old(at); }, {name}},
        {"a read-only file with a second name",
         [&] {
             old(at);
             fs::permissions(at, fs::perms::owner_read);
             fs::create_hard_link(at, kept);
         },
         {"kept", name}},
        {"a link",
         [&] {
             old(kept);
             fs::create_symlink(kept, at);
         },
         {"kept", name}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        r.make();
        std::size_t const files = open_files();
        {
            auto const c = make(at);
            ::testing::internal::CaptureStdout();
            c->init();
            (void)::testing::internal::GetCapturedStdout();
            EXPECT_FALSE(fs::is_symlink(at));
            check_opened(at);
            c->finish();
            EXPECT_EQ(open_files(), files);
        }
        std::vector<std::string> names;
        for (auto const& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, r.left);
        if (fs::exists(kept)) {
            EXPECT_EQ(slurp(kept), "old contents");
        }
        check_new(at);
    }
    std::size_t const files = open_files();
    {
        auto const c = make("/proc/self/status");
        ::testing::internal::CaptureStdout();
        EXPECT_THROW(c->init(), fs::filesystem_error);
        (void)::testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(open_files(), files);
}

} // namespace resdb2xxx_test
