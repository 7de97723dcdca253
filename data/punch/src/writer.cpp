// Analysis headers, waveforms and pole-zero blocks written into a punch file and its index.
#include "pch_state.h"

#include "pch/dp_buffer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pch {

namespace {

constexpr int csLineWidth = 71;
// A signal's values go to the file in pieces of this size. On the kernel's page cache
// a write of 256 KiB costs less per byte than four of 64 KiB (fewer and larger cached pages);
// much larger pieces (4 MiB) made writes stall.
constexpr std::size_t csFlushBytes = csWritePiece;

void appendf(std::string& out, char const* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, char const* format, ...) {
    va_list args;
    va_start(args, format);
    (void)vappendf(out, format, args);
    va_end(args);
}

// Index wrapping: physical lines of 71 characters, continued with "*$-".
void index_line(std::FILE* idx, std::string const& logical) {
    std::string out;
    out.reserve(logical.size() + logical.size() / 16 + 2);
    int count = 0;
    for (char const c : logical) {
        if (count == csLineWidth) {
            out += "\n*$-";
            count = 3;
        }
        out += c;
        ++count;
    }
    out += '\n';
    wwrite(idx, out.data(), out.size());
}

// Punch wrapping: physical lines of 71 characters, continued with "\n+ " next to a blank and
// joined with "&\n" inside a word. Returns the column after the text.
int punch_wrap(std::string& out, char const* text, int column) {
    char last = '\0';
    for (char const* p = text; *p != '\0'; ++p) {
        if (column >= csLineWidth) {
            if (*p == ' ' || last == ' ') {
                out += "\n+ ";
                column = 2;
            } else {
                out += "&\n";
                column = 0;
            }
        }
        out += *p;
        last = *p;
        ++column;
    }
    return column;
}

char const* encoding_word(int encoding) {
    return encoding == PCHAPI_BINARY       ? "BINARY"
           : encoding == PCHAPI_BINARY_DBL ? "BINARY_DBL"
                                           : "TEXT";
}

// A value's bytes at p, in the file's byte order (reverse: most significant byte first,
// otherwise least); returns the end. Inline, one byte swap and one store: a signal's values are
// most of a punch file, and the compiler does not make a loop over the bytes one swap.
template <int Bytes> inline char* put_value(char* p, std::uint64_t bits, bool reverse) {
    static_assert(Bytes == 4 || Bytes == 8);
    bool const swap = reverse == (std::endian::native == std::endian::little);
    if constexpr (Bytes == 8) {
        std::uint64_t const v = swap ? __builtin_bswap64(bits) : bits;
        std::memcpy(p, &v, 8);
    } else {
        auto v = static_cast<std::uint32_t>(bits);
        if (swap) {
            v = __builtin_bswap32(v);
        }
        std::memcpy(p, &v, 4);
    }
    return p + Bytes;
}

// Whole lines of ten pairs of 8-byte values, each after a newline, most significant byte first;
// returns the end. Plain loops of a fixed count over arrays that do not overlap the room, which
// the compiler turns into vector shuffles (four values at a time where the processor has the
// wider registers: a second copy made for them, chosen at load time).
[[gnu::target_clones("avx2", "default")]] char* put_swapped_lines(char* __restrict p,
                                                                  double const* __restrict x,
                                                                  double const* __restrict y,
                                                                  std::size_t lines) {
    for (std::size_t l = 0; l < lines; ++l) {
        *p++ = '\n';
        for (std::size_t j = 0; j < 10; ++j) {
            std::uint64_t const a = __builtin_bswap64(std::bit_cast<std::uint64_t>(x[j]));
            std::uint64_t const b = __builtin_bswap64(std::bit_cast<std::uint64_t>(y[j]));
            std::memcpy(p + 16 * j, &a, 8);
            std::memcpy(p + 16 * j + 8, &b, 8);
        }
        p += 160;
        x += 10;
        y += 10;
    }
    return p;
}

void flush_if_full(punch_entry& entry, std::string& out) {
    if (out.size() >= csFlushBytes) {
        put(entry, out.data(), out.size());
        out.clear();
    }
}

// Reports a failed write of an entry: text, clean-up, result.
int write_failed(int id) {
    int const err = state().sys_errno;
    set_error(std::strerror(err));
    cleanup(id);
    return err;
}

void replace_blanks(char* s) {
    for (; s != nullptr && *s != '\0'; ++s) {
        if (*s == ' ') {
            *s = '-';
        }
    }
}

std::string first_chars(char const* s, std::size_t n) {
    return s == nullptr ? std::string() : std::string(s).substr(0, n);
}

void write_data(punch_entry& entry, sWaveform const& w, int encoding, int digits) {
    std::string out;
    int const n = w.numPts > 0 ? w.numPts : 0;
    if (encoding == PCHAPI_TEXT) {
        int const width = digits + 6;
        int const precision = digits - 1;
        int const per_line = w.analysis == 7 ? 1 : 2;
        out += '+';
        for (int i = 0; i < n; ++i) {
            if (i > 0 && i % per_line == 0) {
                out += "\n+";
            }
            appendf(out, " %*.*E %*.*E", width, precision, w.x[i], width, precision, w.y[i]);
            flush_if_full(entry, out);
        }
        out += '\n';
        put(entry, out.data(), out.size());
        return;
    }
    bool const dbl = encoding == PCHAPI_BINARY_DBL;
    int const bytes = dbl ? 8 : 4;
    take_float_overflows(); // a count left by direct callers of DBLtoFLT is not this signal's
    // The lines are put straight into the file's piece after the bytes it holds, whole pieces
    // written whenever it is full. A file without one (a pipe, a device) takes them from a
    // block of room of the signal's own: room for a piece, the line that passes it, the end
    // line and the heading.
    std::size_t const line_bytes = 1 + 10 * 2 * static_cast<std::size_t>(bytes);
    std::unique_ptr<char[]> room;
    if (!entry.piece) {
        std::size_t const room_bytes =
            std::min(static_cast<std::size_t>(n) / 10 * line_bytes, csFlushBytes) + 2 * line_bytes +
            64;
        room.reset(new char[room_bytes]);
    }
    char* const first = entry.piece ? entry.piece.get() : room.get();
    char* p = entry.piece ? first + entry.piece_used : first;
    auto const write_out = [&entry, first](char* end) {
        if (entry.piece) {
            return spill_pieces(entry, end);
        }
        wwrite(entry.fp, first, static_cast<std::size_t>(end - first));
        return first;
    };
    char const* const heading = dbl ? "+ DATA = BINARY_DBL\n" : "+ DATA = BINARY\n";
    p = std::copy(heading, heading + std::strlen(heading), p);
    bool const reverse = reverse_bytes != 0;
    // Ten pairs to a line.
    int i = 0;
    if (dbl && reverse == (std::endian::native == std::endian::little) && n > 10) {
        // The usual binary file, doubles swapped: its first line as below, then whole lines
        // a piece at a time.
        for (int j = 0; j < 10; ++j) {
            p = put_value<8>(p, std::bit_cast<std::uint64_t>(w.x[j]), reverse);
            p = put_value<8>(p, std::bit_cast<std::uint64_t>(w.y[j]), reverse);
        }
        i = 10;
        std::size_t const piece_lines = csFlushBytes / line_bytes + 1;
        while (n - i > 10) {
            std::size_t const lines =
                std::min(static_cast<std::size_t>(n - i - 1) / 10,
                         piece_lines - static_cast<std::size_t>(p - first) / line_bytes);
            p = put_swapped_lines(p, w.x + i, w.y + i, lines);
            i += static_cast<int>(lines) * 10;
            if (static_cast<std::size_t>(p - first) >= csFlushBytes) {
                p = write_out(p);
            }
        }
    }
    for (; i < n; i += 10) {
        int const end = n - i < 10 ? n : i + 10;
        if (i > 0) {
            *p++ = '\n';
        }
        for (int j = i; j < end; ++j) {
            if (dbl) {
                p = put_value<8>(p, std::bit_cast<std::uint64_t>(w.x[j]), reverse);
                p = put_value<8>(p, std::bit_cast<std::uint64_t>(w.y[j]), reverse);
            } else {
                p = put_value<4>(p, std::bit_cast<std::uint32_t>(DBLtoFLT(w.x[j])), reverse);
                p = put_value<4>(p, std::bit_cast<std::uint32_t>(DBLtoFLT(w.y[j])), reverse);
            }
        }
        if (static_cast<std::size_t>(p - first) >= csFlushBytes) {
            p = write_out(p);
        }
    }
    if (n > 0 && n % 10 == 0) {
        *p++ = '\n';
    }
    if (std::uint64_t const overflows = take_float_overflows(); overflows > 0) {
        message("WARNING: Overflow in float value: %llu value(s) of signal \"%s\" truncated to "
                "%g.\n",
                static_cast<unsigned long long>(overflows), w.name, static_cast<double>(FLT_MAX));
    }
    p = std::fill_n(p, bytes, static_cast<char>(0xFF));
    p = std::fill_n(p, (9 - n % 10) * 2 * bytes, ' ');
    char const* const tail = dbl ? "       X\n" : "   X\n";
    p = std::copy(tail, tail + std::strlen(tail), p);
    if (entry.piece) {
        entry.piece_used = static_cast<std::size_t>(spill_pieces(entry, p) - first);
    } else {
        wwrite(entry.fp, first, static_cast<std::size_t>(p - first));
    }
}

// About the bytes a signal of n points takes in the file (its name line and values), for the
// reservation of its room ahead of the write; never below what the values take.
std::uint64_t signal_bytes(sWaveform const& w, int encoding, int digits) {
    auto const n = static_cast<std::uint64_t>(w.numPts > 0 ? w.numPts : 0);
    std::uint64_t const head = std::strlen(w.name) + 256;
    if (encoding == PCHAPI_TEXT) {
        auto const width = static_cast<std::uint64_t>(std::clamp(digits, 1, 64)) + 7;
        return head + n * (2 * width + 2);
    }
    std::uint64_t const bytes = encoding == PCHAPI_BINARY_DBL ? 8 : 4;
    return head + (n / 10 + 1) * (1 + 20 * bytes) + 20 * bytes;
}

void write_roots(std::string& out, sPzRoot const* roots, char const* heading, char const* none,
                 int sig_figs) {
    if (roots == nullptr || roots->num == 0) {
        out += none;
        return;
    }
    appendf(out, heading, sig_figs);
    for (int i = 0; i < roots->num; ++i) {
        double const re = roots->real ? roots->real[i] : 0.0;
        double const im = roots->imag ? roots->imag[i] : 0.0;
        double const q = roots->qual ? roots->qual[i] : 0.0;
        appendf(out, "+ %12.5E  %12.5E  %12.5E\n", re, im, q);
    }
}

} // namespace

// After a failed write: the index file is deleted and the entry accepts no more writes.
int cleanup(int id) {
    auto& s = state();
    if (id < 1) {
        message("ERROR: Invalid Id (%d)\n", id);
        return 1;
    }
    if (static_cast<std::size_t>(id) > s.table.size() || !s.table[id - 1].in_use) {
        message("ERROR: Invalid Id\n");
        return 1;
    }
    punch_entry& entry = s.table[id - 1];
    remove_index_file(entry);
    entry.cleaned_up = true;
    if (entry.lost_error == 0) {
        entry.lost_error = s.sys_errno != 0 ? s.sys_errno : EIO;
    }
    roll_back(entry); // an append gives the file back as it was
    return 0;
}

} // namespace pch

using namespace pch;

extern "C" {

int pchWriteHeader(int id, sPunchInfo* info) {
    PCH_GUARD;
    auto& s = state();
    punch_entry* entry = writable(id);
    if (entry == nullptr) {
        return -1;
    }
    if (info == nullptr) {
        set_error("bad argument to function");
        return -1;
    }
    if (info->runDate == nullptr) {
        info->runDate = new_string(entry->open_date);
        if (info->runTime == nullptr) {
            info->runTime = new_string(entry->open_time);
        }
    } else if (info->runTime == nullptr) {
        info->runTime = new_string("00:00:00");
    }
    replace_blanks(info->runDate);
    replace_blanks(info->runTime);
    s.sys_errno = 0;

    int const code = info->analysis;
    char const* const word = analysis_keyword(code);
    std::string out;
    out += csBanner;
    appendf(out, "*   PUNCH FILE API version %s - %s - %s\n", csVersion, entry->open_date.c_str(),
            entry->open_time.c_str());
    appendf(out, "* ANALYSIS = %s, RUN_NUMBER = 1, DATE = %s, TIME = %s\n", word, info->runDate,
            info->runTime);
    appendf(out, "* RERUN_NUMBER = %d, TEMPERATURE = %8.3f, MODIFY = %d\n", info->rerun, info->temp,
            info->modify);
    if (code == 7) {
        out += "* XUNITS = HERTZ\n";
    } else if (code == 5) {
        appendf(out, "* XUNITS = %s\n", info->xUnits ? info->xUnits : "???");
    } else if (info->xUnits != nullptr) {
        appendf(out, "* XUNITS = %s\n", info->xUnits);
    }
    if (info->xFunction != nullptr &&
        (code == 1 || code == 3 || code == 5 || (code >= 11 && code <= 15))) {
        appendf(out, "* X_FUNCTION = %s\n", info->xFunction);
    }
    out += "* TITLE =\n* " + first_chars(info->title, 77) + "\n";
    if (info->analysisComment != nullptr) {
        out += "*$ " + first_chars(info->analysisComment, 77) + "\n";
    }
    put(*entry, out.data(), out.size());

    std::string idx;
    appendf(idx, "*$;ANTYPE = %s, RRN# = %d, MDF# = %d, ANTEMP = %7.3f, FORMAT = %s\n", word,
            info->rerun, info->modify, info->temp, encoding_word(entry->encoding));
    appendf(idx, "*$;RUNDATE = %s, RUNTIME = %s\n", info->runDate, info->runTime);
    appendf(idx, "*$;X_UNITS = %s, X_FUNC = %s\n", info->xUnits ? info->xUnits : "NULL",
            info->xFunction ? info->xFunction : "NULL");
    wwrite(entry->idx, idx.data(), idx.size());
    index_line(entry->idx, std::string("*$~") + (info->title ? info->title : " "));

    note_stream_error(entry->fp);
    note_stream_error(entry->idx);
    return s.sys_errno != 0 ? write_failed(id) : 0;
}

int pchWriteSignal(int id, sWaveform* wave, int digits) {
    PCH_GUARD;
    auto& s = state();
    if (wave == nullptr || wave->x == nullptr || wave->y == nullptr || wave->name == nullptr) {
        if (writable(id) == nullptr) {
            return -1;
        }
        set_error("bad waveform argument");
        return -1;
    }
    punch_entry* entry = writable(id);
    if (entry == nullptr) {
        return -1;
    }
    if (wave->alias == nullptr) {
        wave->alias = new_string(wave->name);
    }
    if (wave->Yunits == nullptr) {
        wave->Yunits = pchGetYunits(wave->name, wave->analysis);
    }
    off_t const offset = tell(*entry);
    s.sys_errno = 0;
    std::string entry_line;
    appendf(entry_line, "*$@%s %s %llu %d %s", wave->name, wave->alias,
            static_cast<unsigned long long>(offset < 0 ? 0 : offset), wave->numPts,
            wave->Yunits ? wave->Yunits : "");
    index_line(entry->idx, entry_line);
    if (offset > 0) {
        auto const at = static_cast<std::uint64_t>(offset);
        reserve_room(*entry, at, at + signal_bytes(*wave, entry->encoding, digits));
    }

    std::string out;
    int column = 0;
    if (wave->analysis == 6 || wave->analysis == 10) {
        std::string head = std::string(wave->name) + " " + (wave->node1 ? wave->node1 : "n1") +
                           " " + (wave->node2 ? wave->node2 : "n2") + "  ";
        punch_wrap(out, head.c_str(), 0);
        std::size_t const length = head.size();
        if (length % csLineWidth > 44) {
            out += "\n+ ";
            column = 27;
        } else {
            column = static_cast<int>(length) + 26;
        }
        appendf(out, "PWL DELAY= %16.9E", wave->tshift);
    } else {
        punch_wrap(out, wave->name, 0);
        column = static_cast<int>(std::strlen(wave->name)) + 1;
    }
    if (wave->Yunits != nullptr) {
        // Units longer than 60 characters never break (the bound is unsigned).
        auto const units_length = static_cast<unsigned>(std::strlen(wave->Yunits));
        if (static_cast<unsigned>(column - 1) % csLineWidth > 60u - units_length) {
            out += "\n+ ";
        }
        out += "  YUNITS = ";
        out += wave->Yunits;
    }
    out += '\n';
    put(*entry, out.data(), out.size());
    if (s.debug & 2) {
        std::fprintf(stderr, "PUNCHAPI: returning from %s\n\n", "pchBeginSignal()");
    }
    std::fflush(stderr);

    write_data(*entry, *wave, entry->encoding, digits);
    note_stream_error(entry->fp);
    note_stream_error(entry->idx);
    return s.sys_errno != 0 ? write_failed(id) : 0;
}

int pchWriteSignals(int id, sWaveform** waves, int digits) {
    PCH_GUARD;
    if (waves == nullptr) {
        set_error("bad argument to function");
        return -1;
    }
    int result = 0;
    for (sWaveform** w = waves; *w != nullptr; ++w) {
        result = pchWriteSignal(id, *w, digits);
    }
    return result;
}

int pchWritePz(int id, sPzData* pz, int digits) {
    PCH_GUARD;
    auto& s = state();
    s.sys_errno = 0;
    if (pz == nullptr) {
        if (writable(id) == nullptr) {
            return -1;
        }
        set_error("bad argument to function");
        return -1;
    }
    if (pz->wave1 != nullptr && pz->wave2 != nullptr) {
        int result = pchWriteHeader(id, pz->waveInfo);
        if (result == 0) {
            result = pchWriteSignal(id, pz->wave1, digits);
        }
        if (result == 0) {
            result = pchWriteSignal(id, pz->wave2, digits);
        }
        if (result != 0) {
            return result;
        }
    }
    int const header = pchWriteHeader(id, pz->info);
    if (header != 0) {
        return header;
    }
    punch_entry* entry = writable(id);
    if (entry == nullptr) {
        return -1;
    }
    std::string out;
    if (pz->tpunchFlag == 1) {
        appendf(out, "*$ TRANSIENT TPUNCH TIME = %GNS\n", pz->tpunchTime * 1e9);
    }
    for (char const* text : {pz->inputNodes, pz->outputNodes, pz->functionType}) {
        if (text != nullptr) {
            punch_wrap(out, text, 0);
        }
        out += '\n';
    }
    appendf(out, "+ %13.6E", pz->scaleFactor);
    if (pz->auxCount > 0) {
        appendf(out, "     %d", pz->auxCount);
    }
    out += '\n';
    write_roots(out, pz->poles, "**** SIGNIFICANT POLES \n", "**** NO SIGNIFICANT POLES \n",
                pz->sigFigs);
    write_roots(out, pz->zeros, "**** SIGNIFICANT ZEROS \n", "**** NO SIGNIFICANT ZEROS \n",
                pz->sigFigs);
    write_roots(out, pz->cancelledPoles,
                "**** FOLLOWING POLES ARE CANCELLED BY ZEROS ( %d SIGNIFICANT FIGS.) \n",
                "**** NO CANCELLED POLES \n", pz->sigFigs);
    write_roots(out, pz->cancelledZeros,
                "**** FOLLOWING ZEROS ARE CANCELLED BY POLES ( %d SIGNIFICANT FIGS.) \n",
                "**** NO CANCELLED ZEROS \n", pz->sigFigs);
    out += "**** END OF PZ PUNCH OUTPUT \n";
    put(*entry, out.data(), out.size());
    note_stream_error(entry->fp);
    return s.sys_errno != 0 ? write_failed(id) : 0;
}

char* pchGetYunits(const char* name, int analysis) {
    PCH_GUARD;
    if (name == nullptr) {
        message("pchGetYunits: signal name is NULL!\n");
        set_error("bad signal name");
        return nullptr;
    }
    char const first = name[0];
    char const second = first != '\0' ? name[1] : '\0';
    auto common = [first]() -> char const* {
        switch (first) {
        case 'C':
            return "FARADS";
        case 'I':
            return "AMPS";
        case 'J':
            return "AMP/M^2";
        case 'P':
            return "WATTS";
        case 'Q':
            return "COLOUMBS";
        default:
            return nullptr;
        }
    };
    char const* units = nullptr;
    if (analysis == 1 || analysis == 2 || analysis == 3 || (analysis >= 11 && analysis <= 15)) {
        units = common();
        if (units == nullptr) {
            if ((first == 'E' || first == 'V') && second == 'D') {
                units = "DB";
            } else if ((first == 'E' || first == 'V') && second == 'P') {
                units = "DEGREES";
            } else {
                units = "VOLTS";
            }
        }
    } else if (analysis == 5 || analysis == 6 || analysis == 7 || analysis == 8 || analysis == 10) {
        units = common();
        if (units == nullptr) {
            units = "VOLTS";
        }
    } else if (analysis == 4) {
        units = "";
    } else if (analysis == 9) {
        units = "UNITS";
    } else {
        message("pchGetYunits: unknown analysis type (%d)\n", analysis);
        units = "VOLTS";
    }
    return new_string(units);
}

} // extern "C"
