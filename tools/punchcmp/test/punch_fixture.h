// Punch files written with the punch library, for the comparer's program tests and its
// benchmark: a writer over the library's C interface, and plain waveform and analysis records.
#pragma once

#include "pch/punchAPI.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace punch_fixture {

// One waveform and one analysis (analysis codes of the punch library).
struct wave {
    std::string name;
    std::vector<double> x;
    std::vector<double> y;
    char const* units = nullptr; // the library's default for the name when null
};
struct analysis {
    int code = PCHAPI_TR;
    int rerun = 1;
    int modify = 0;
    std::vector<wave> waves;
};

// A sampled curve: n points of f over [0, end].
template <class F>
wave curve(std::string name, int n, double end, F f, char const* units = nullptr) {
    wave w{std::move(name), {}, {}, units};
    for (int i = 0; i < n; ++i) {
        double const x = end * i / (n - 1);
        w.x.push_back(x);
        w.y.push_back(f(x));
    }
    return w;
}

// Writes one punch file: headers, then their signals; closing appends the library's index
// table. ok() turns false at the first step the library refuses.
class writer {
public:
    writer(std::string const& path, int encoding) {
        pchSetConfigurationFlag(PCHAPI_QUIET);
        id_ = pchOpenFile(path.c_str(), PCHAPI_WRITE, encoding);
        ok_ = id_ >= 1;
    }
    writer(writer const&) = delete;
    writer& operator=(writer const&) = delete;
    ~writer() { close(); }

    void header(int code, int rerun, int modify) {
        sPunchInfo info{};
        info.analysis = code;
        info.rerun = rerun;
        info.modify = modify;
        info.temp = 27.0;
        info.title = strdup("fixture");
        ok_ = ok_ && pchWriteHeader(id_, &info) == 0;
        std::free(info.title);
        std::free(info.runDate);
        std::free(info.runTime);
    }
    void signal(int code, std::string name, std::vector<double> x, std::vector<double> y,
                char const* units = nullptr) {
        sWaveform s{};
        s.name = name.data();
        s.x = x.data();
        s.y = y.data();
        s.numPts = static_cast<int32_t>(x.size());
        s.analysis = code;
        s.Yunits = units != nullptr ? strdup(units) : nullptr;
        ok_ = ok_ && pchWriteSignal(id_, &s, 10) == 0;
        std::free(s.alias);
        std::free(s.Yunits);
        std::free(s.node1);
        std::free(s.node2);
    }
    bool close() {
        if (id_ >= 1) {
            ok_ = pchCloseFile(id_) == 0 && ok_;
            id_ = -1;
        }
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    int id_ = -1;
    bool ok_ = false;
};

inline bool write_punch(std::string const& path, int encoding,
                        std::vector<analysis> const& analyses) {
    writer w(path, encoding);
    for (auto const& a : analyses) {
        w.header(a.code, a.rerun, a.modify);
        for (auto const& s : a.waves) {
            w.signal(a.code, s.name, s.x, s.y, s.units);
        }
    }
    return w.close();
}

} // namespace punch_fixture
