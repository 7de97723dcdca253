// Waveforms read back from the signal blocks of a punch file, and cut to a time window.
#include "pch_state.h"

#include "pch/dp_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace pch {

namespace {

bool iequals(std::string const& a, char const* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

std::string to_upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

bool statement_ended() {
    return dp_eolnflag != 0 || dp_eofflag != 0;
}

// Scanner results are copied at once: the scanner's buffers are reused by the next call.
std::string next_field(std::FILE* f, bool& ended) {
    std::string v = dp_nxfield(f);
    ended = statement_ended();
    return v;
}

std::string next_signal(std::FILE* f, bool& ended) {
    std::string v = dp_nxsignal(f);
    ended = statement_ended();
    return v;
}

// Units may hold blanks (the parts of a complex value are in "REAL V" and "IMAG V"). Upper
// case, as the field reader gives a word.
std::string next_units(std::FILE* f, bool& ended) {
    std::string v = to_upper(units_field(f));
    ended = statement_ended();
    return v;
}

double* new_values(std::size_t n) {
    return static_cast<double*>(std::calloc(n > 0 ? n : 1, sizeof(double)));
}

// Reads one signal block; nullptr (text set) when the index position or count is wrong.
sWaveform* read_waveform(punch_entry& entry, analysis_entry const& a, std::size_t i,
                         bool header_only, std::uint64_t& budget) {
    std::FILE* f = entry.fp;
    std::uint64_t const offset = a.offsets[i];
    std::int32_t const points = a.points[i];
    auto bad_position = [&]() -> sWaveform* {
        if (!state().quiet) {
            std::printf("Bad file position pointer. (%llu)\n",
                        static_cast<unsigned long long>(offset));
        }
        set_error("bad file position pointer");
        return nullptr;
    };
    if (offset >= entry.table_offset || offset >= entry.file_size) {
        return bad_position();
    }
    fseeko(f, static_cast<off_t>(offset), SEEK_SET);
    // A block is read up to the next block (or the table) only: a statement that does not end
    // there, or a run of annotation lines, would otherwise be scanned again for every entry.
    auto const next =
        std::upper_bound(entry.block_starts.begin(), entry.block_starts.end(), offset);
    std::uint64_t const block_end = next != entry.block_starts.end() ? *next : entry.table_offset;
    // One query reads each byte of the file about once: entries naming one block share the
    // file's bytes, and those past that are left out, so a small file cannot claim gigabytes.
    if (block_end - offset > budget) {
        message("ERROR: Signal \"%s\" names a data block read too often for the size of the "
                "punch file.\n",
                a.names[i].c_str());
        set_error("bad file position pointer");
        return nullptr;
    }
    budget -= block_end - offset;
    scan_limit const limit(block_end - offset);
    dp_BUFinit(f);
    std::string const name = dp_nxString(f);
    if (strcasecmp(name.c_str(), a.names[i].c_str()) != 0) {
        return bad_position();
    }
    auto* w = static_cast<sWaveform*>(std::calloc(1, sizeof(sWaveform)));
    w->name = new_string(name);
    w->alias = new_string(a.aliases[i]);
    w->analysis = a.code;

    bool ended = false;
    std::string t = next_signal(f, ended);
    bool have_t = true;
    auto advance = [&]() {
        have_t = !ended;
        t = have_t ? next_field(f, ended) : std::string();
    };
    if (a.code == 6 || a.code == 10) {
        if (!t.empty() && !iequals(t, "PWL") && !iequals(t, "YUNITS")) {
            w->node1 = new_string(t);
            if (!ended) {
                w->node2 = new_string(next_signal(f, ended));
            }
            advance();
        }
        if (have_t && iequals(t, "PWL")) {
            if (!ended) {
                next_field(f, ended); // DELAY
            }
            if (!ended) {
                w->tshift = std::strtod(next_field(f, ended).c_str(), nullptr);
            }
            advance();
        }
        if (have_t && iequals(t, "YUNITS")) {
            if (!ended) {
                w->Yunits = new_string(next_units(f, ended));
            }
            advance();
        }
    } else if (iequals(t, "YUNITS")) {
        if (!ended) {
            std::string const units = next_units(f, ended);
            w->Yunits = new_string(units);
            if (iequals(units, "INOISE") || iequals(units, "0NOISE")) {
                w->analysis = 3;
            } else if (iequals(units, "HD2") || iequals(units, "HD3") || iequals(units, "SIM2") ||
                       iequals(units, "DIM2") || iequals(units, "DIM3")) {
                w->analysis = 2;
            }
        }
        advance();
    }
    if (header_only) {
        return w;
    }

    // The block's own data line decides the encoding.
    int encoding = PCHAPI_TEXT;
    if (have_t && iequals(t, "DATA")) {
        std::string word = dp_BUF + dp_BUFindex;
        word.erase(word.find_last_not_of(" \t\r") + 1);
        if (iequals(word, "BINARY")) {
            encoding = PCHAPI_BINARY;
        } else if (iequals(word, "BINARY_DBL")) {
            encoding = PCHAPI_BINARY_DBL;
        } else {
            advance();
        }
    }

    // Counts come from the file: the arrays may not be larger than the rest of it can fill.
    std::uint64_t const from =
        encoding == PCHAPI_TEXT ? offset : static_cast<std::uint64_t>(ftello(f));
    // Its own block, not the rest of the file: the blocks together bound what all reads allocate.
    std::uint64_t const end = std::min(block_end, entry.file_size);
    std::uint64_t const left = end > from ? end - from : 0;
    std::uint64_t const per_point = encoding == PCHAPI_BINARY_DBL ? 16
                                    : encoding == PCHAPI_BINARY   ? 8
                                                                  : 4;
    if (points < 0 || static_cast<std::uint64_t>(points) > left / per_point + 1) {
        message(
            "ERROR: Number of points (%d) of signal \"%s\" exceeds what the punch file holds.\n",
            points, name.c_str());
        set_error("bad number of points");
        free_waveform(w);
        return nullptr;
    }
    auto const n = static_cast<std::size_t>(points);
    w->x = new_values(n);
    w->y = new_values(n);
    if (w->x == nullptr || w->y == nullptr) {
        set_error("out of memory");
        free_waveform(w);
        return nullptr;
    }
    if (n < 1 || (encoding == PCHAPI_TEXT && !have_t) || dp_eofflag) {
        return w;
    }
    if (encoding == PCHAPI_TEXT) {
        // Numbers are converted straight from the scanner's field buffer.
        w->x[0] = std::strtod(t.c_str(), nullptr);
        for (std::size_t k = 0; k < n && !ended;) {
            w->y[k] = std::strtod(dp_nxfield(f), nullptr);
            ended = statement_ended();
            if (++k == n || ended) {
                break;
            }
            w->x[k] = std::strtod(dp_nxfield(f), nullptr);
            ended = statement_ended();
        }
        return w;
    }
    auto read = encoding == PCHAPI_BINARY ? BINrdFLT : BINrdDBL;
    for (std::size_t k = 0; k < n; ++k) {
        double const xv = read(f);
        if (dp_eolnflag) {
            break;
        }
        w->x[k] = xv;
        double const yv = read(f);
        if (dp_eolnflag) {
            break;
        }
        w->y[k] = yv;
        if ((k + 1) % 10 == 0) {
            getc_unlocked(f);
        }
    }
    return w;
}

// Value at t on the segment (xa, ya)-(xb, yb).
double interpolate(double xa, double ya, double xb, double yb, double t) {
    constexpr double tolerance = 1e-14;
    if (std::fabs(xa - xb) < tolerance) {
        return (ya + yb) * 0.5;
    }
    if (std::fabs(xa - t) < tolerance) {
        return ya;
    }
    if (std::fabs(xb - t) < tolerance) {
        return yb;
    }
    return ya + (yb - ya) * (t - xa) / (xb - xa);
}

// Cuts a waveform to [start, end] and moves it to begin at new_start; false leaves it out.
bool cut_window(sWaveform* w, double start, double end, double new_start) {
    if (w->x == nullptr || w->y == nullptr || w->numPts < 1) {
        set_error("missing waveform data");
        return false;
    }
    double const* x = w->x;
    double const* y = w->y;
    auto const n = static_cast<std::size_t>(w->numPts);
    if (std::isnan(start) || std::isnan(end)) {
        set_error("bad argument to function");
        return false;
    }
    // The cut walks x in order: a value that is not a number ("NAN" in TEXT data) has no place
    // in that order, so the waveform is left out rather than cut at a wrong index.
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(x[i])) {
            set_error("x value is not a number");
            return false;
        }
    }
    if (x[0] > end || start > x[n - 1]) {
        set_error("bad argument to function");
        return false;
    }
    std::vector<double> nx;
    std::vector<double> ny;
    std::size_t k = 0;
    if (start > x[0]) {
        std::size_t j = 1;
        while (j < n && x[j] < start) {
            ++j;
        }
        if (x[j] > start) {
            nx.push_back(start);
            ny.push_back(interpolate(x[j - 1], y[j - 1], x[j], y[j], start));
            k = j;
        } else {
            nx.push_back(start);
            ny.push_back(y[j]);
            k = j + 1;
        }
    }
    if (!nx.empty() && nx[0] >= end) {
        // The first point taken is already at the end of the window: it alone remains.
    } else if (nx.empty() && x[0] >= end) {
        nx.push_back(x[0]);
        ny.push_back(y[0]);
    } else {
        while (k < n && x[k] < end) {
            nx.push_back(x[k]);
            ny.push_back(y[k]);
            ++k;
        }
        if (k < n && k > 0) {
            nx.push_back(end);
            ny.push_back(interpolate(x[k - 1], y[k - 1], x[k], y[k], end));
        }
    }
    double const shift = new_start - start;
    double* out_x = new_values(nx.size());
    double* out_y = new_values(nx.size());
    for (std::size_t i = 0; i < nx.size(); ++i) {
        out_x[i] = nx[i] + shift;
        out_y[i] = ny[i];
    }
    std::free(w->x);
    std::free(w->y);
    w->x = out_x;
    w->y = out_y;
    w->numPts = static_cast<std::int32_t>(nx.size());
    w->tshift = 0.0;
    return true;
}

sWaveform** new_list(std::vector<sWaveform*> const& waves) {
    auto** list = static_cast<sWaveform**>(std::calloc(waves.size() + 1, sizeof(sWaveform*)));
    if (list != nullptr) {
        std::copy(waves.begin(), waves.end(), list);
    }
    return list;
}

} // namespace

sWaveform** get_signals(int id, punch_entry& entry, char const* name, int header_only,
                        filter const& f) {
    (void)id;
    if (!entry.has_index) {
        set_error("missing analysis information");
        return nullptr;
    }
    std::vector<sWaveform*> found;
    found.reserve(100);
    // Twice the file: a valid file reads each block once.
    std::uint64_t budget = 2 * entry.file_size;
    auto read_one = [&](analysis_entry& a, std::size_t i) {
        sWaveform* w = read_waveform(entry, a, i, header_only == 1, budget);
        if (w == nullptr) {
            return;
        }
        w->rerun = a.rerun;
        w->modify = a.modify;
        w->numPts = a.points[i];
        if (w->Yunits == nullptr) {
            if (!a.yunits[i]) {
                char* units = pchGetYunits(w->name, a.code);
                if (units != nullptr) {
                    a.yunits[i] = std::string(units);
                    std::free(units);
                }
            }
            w->Yunits = new_string(a.yunits[i]);
        }
        found.push_back(w);
    };
    std::string const upper = name != nullptr ? to_upper(name) : std::string();
    for (auto& a : entry.analyses) {
        if (!f.matches(a) || a.names.empty()) {
            continue;
        }
        if (name == nullptr) {
            for (std::size_t i = 0; i < a.names.size(); ++i) {
                read_one(a, i);
            }
        } else if (std::int32_t const i = a.find(upper); i >= 0) {
            read_one(a, static_cast<std::size_t>(i));
        }
    }
    if (found.empty()) {
        set_error("no signals found matching specifications");
    }
    return new_list(found);
}

} // namespace pch

using namespace pch;

extern "C" {

sWaveform** pchGetSignals(int id, const char* name, int headerOnly, ...) {
    PCH_GUARD;
    auto& s = state();
    punch_entry* entry = lookup(id);
    if (entry == nullptr) {
        set_error("bad argument to function");
        return nullptr;
    }
    filter f;
    va_list args;
    va_start(args, headerOnly);
    int const type = va_arg(args, int);
    if (type != PCHAPI_END) {
        f.use_type = type != PCHAPI_ALL;
        f.type = type;
        int const rerun = va_arg(args, int);
        if (rerun != PCHAPI_END) {
            f.use_rerun = rerun != PCHAPI_ALL;
            f.rerun = rerun;
            int const modify = va_arg(args, int);
            if (modify != PCHAPI_END) {
                f.use_modify = modify != PCHAPI_ALL;
                f.modify = modify;
            }
        }
    }
    va_end(args);
    double const started = (s.debug & 1) ? processor_seconds() : 0.0;
    sWaveform** list = get_signals(id, *entry, name, headerOnly, f);
    if (s.debug & 1) {
        int count = 0;
        for (sWaveform** w = list; w != nullptr && *w != nullptr; ++w) {
            ++count;
        }
        std::fprintf(stderr, "\npchGetSignals time (Id=%d): %7.2f seconds (%d waveform(s))\n\n", id,
                     processor_seconds() - started, count);
    }
    return list;
}

sWaveform** pchGetTimeWindow(int id, const char* name, double start, double end, double newStart,
                             ...) {
    PCH_GUARD;
    auto& s = state();
    filter f;
    f.use_type = true;
    f.type = 6;
    va_list args;
    va_start(args, newStart);
    int const rerun = va_arg(args, int);
    if (rerun != PCHAPI_END) {
        f.use_rerun = rerun != PCHAPI_ALL;
        f.rerun = rerun;
        int const modify = va_arg(args, int);
        if (modify != PCHAPI_END) {
            f.use_modify = modify != PCHAPI_ALL;
            f.modify = modify;
        }
    }
    va_end(args);
    punch_entry* entry = lookup(id);
    if (entry == nullptr) {
        set_error("bad argument to function");
        return nullptr;
    }
    double const started = (s.debug & 1) ? processor_seconds() : 0.0;
    sWaveform** list = get_signals(id, *entry, name, 0, f);
    if (list == nullptr) {
        return nullptr;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; list[i] != nullptr; ++i) {
        if (cut_window(list[i], start, end, newStart)) {
            list[kept++] = list[i];
        } else {
            free_waveform(list[i]);
        }
    }
    list[kept] = nullptr;
    if (s.debug & 1) {
        std::fprintf(stderr, "\npchGetTimeWindow time (Id=%d): %7.2f seconds\n\n", id,
                     processor_seconds() - started);
    }
    return list;
}

} // extern "C"
