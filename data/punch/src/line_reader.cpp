// The line reader of punch files: the current line, its fields and names, marks, and the binary
// value readers.
//
// The punch comparer compiles this file into itself with PCH_COMPARER_VARIANT defined: there a
// line beginning "*$$" (the first line of an index table) ends the data instead of being passed
// over, BINrdFLT takes the data format (3 reads an 8-byte value), and no library lock is taken.
#include "pch/dp_buffer.h"

#include "line_reader.h"

#ifdef PCH_COMPARER_VARIANT
#define PCH_GUARD
#else
#include "pch_state.h"
#endif

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#ifdef PCH_COMPARER_VARIANT
using namespace pch_comparer;
#else
using pch::line_start;
#endif

PCH_SCANNER_BEGIN
char dp_BUF[DP_BUFSIZE];
int dp_BUFindex = 0;
char dp_field[DP_BUFSIZE];
int dp_eolnflag = 0;
int dp_eofflag = 0;
int dp_argflag = 0;
int dp_skipcomments = 1;
int dp_INchar = 0;
int reverse_bytes = 1;
PCH_SCANNER_END

namespace {

constexpr int csMaxText = DP_BUFSIZE - 1;

// State saved by dp_BUFmark.
char dp_BUFold[DP_BUFSIZE];
int dp_bufIndexOld = 0;
int dp_eolnflagOld = 0;
int dp_eofflagOld = 0;
int dp_argflagOld = 0;
std::int64_t dp_bufPosition = 0;

// State of a bus expansion in progress.
bool dp_splitting_bus = false;
std::string dp_bus_left_part;
std::string dp_bus_right_part;
long dp_bus_from = 0;
long dp_bus_to = 0;
long dp_bus_cur = 0;
int dp_save_eolnflag = 0;

std::string dp_string_buffer; // result of dp_nxString

// Bytes the scanner may still read while a scan limit is set (negative: no limit).
std::int64_t glScanBudget = -1;

// Where the current line began: the bytes it took from the stream, and for a line that ended
// the file the offset of that end (the stream has been rewound since), else -1.
std::int64_t glLineBytes = 0;
std::int64_t glEndOffset = -1;
std::uint64_t glCutLines = 0;
bool glRereading = false; // dp_BUFrestore reads a line again: it is not counted twice

// getc bounded by the scan limit.
int next_byte(std::FILE* f) {
    if (glScanBudget == 0) {
        return EOF;
    }
    int const c = getc_unlocked(f);
    if (glScanBudget > 0 && c != EOF) {
        --glScanBudget;
    }
    return c;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char current() {
    return dp_BUF[dp_BUFindex];
}
void skip_blanks() {
    while (is_blank(current())) {
        ++dp_BUFindex;
    }
}

// Reads one physical line into dp_BUF (cut to csMaxText characters); true at the end of the
// file, which a byte 255 also marks.
bool read_physical_line(std::FILE* f) {
    int length = 0;
    int c = 0;
    bool cut = false;
    glLineBytes = 0;
    for (;;) {
        c = next_byte(f);
        if (c == EOF) {
            break;
        }
        ++glLineBytes;
        if (c == 255) {
            break;
        }
        dp_INchar = c;
        if (c == '\n') {
            break;
        }
        if (length < csMaxText) {
            dp_BUF[length++] = static_cast<char>(c);
        } else {
            cut = true;
        }
    }
    dp_BUF[length] = '\0';
    dp_BUFindex = 0;
    skip_blanks();
    if (cut && !glRereading) {
        ++glCutLines;
    }
    glEndOffset = -1;
    if (c == EOF || c == 255) {
        glEndOffset = ftello(f);
        dp_eofflag = 1;
        dp_eolnflag = 1;
        std::rewind(f);
        return true;
    }
    return false;
}

void copy_field(std::string const& text) {
    std::size_t const n = std::min<std::size_t>(text.size(), csMaxText);
    std::memcpy(dp_field, text.data(), n);
    dp_field[n] = '\0';
}

// At the end of a line inside a statement: reads on, skipping comment lines; a "+" line
// continues the statement, any other line ends it.
void continue_statement(std::FILE* f) {
    for (;;) {
        dp_BUFreadLine(f);
        if (dp_eofflag) {
            dp_eolnflag = 1;
            return;
        }
        if (current() == '*' && dp_skipcomments) {
            continue;
        }
        break;
    }
    if (current() == '+') {
        ++dp_BUFindex;
        skip_blanks();
    } else {
        dp_eolnflag = 1;
    }
}

// Splits a token holding exactly one ":" between digits inside its groups into a bus.
bool split_bus(std::string const& token, std::size_t colon) {
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::size_t start = colon;
    while (start > 0 && is_digit(token[start - 1])) {
        --start;
    }
    std::size_t end = colon + 1;
    while (end < token.size() && is_digit(token[end])) {
        ++end;
    }
    // Indices of up to 9 digits keep the arithmetic in range.
    if (start == colon || end == colon + 1 || colon - start > 9 || end - colon - 1 > 9) {
        return false;
    }
    dp_bus_left_part = token.substr(0, start);
    dp_bus_right_part = token.substr(end);
    dp_bus_from = std::strtol(token.substr(start, colon - start).c_str(), nullptr, 10);
    dp_bus_to = std::strtol(token.substr(colon + 1, end - colon - 1).c_str(), nullptr, 10);
    dp_bus_cur = dp_bus_from;
    copy_field(dp_bus_left_part + std::to_string(dp_bus_from) + dp_bus_right_part);
    return true;
}

// Reads n bytes as an unsigned value in the file byte order; false on a short read.
bool read_value(std::FILE* f, std::size_t n, std::uint64_t& value) {
    unsigned char bytes[8];
    for (std::size_t i = 0; i < n; ++i) {
        int const c = next_byte(f);
        if (c == EOF) {
            return false;
        }
        bytes[i] = static_cast<unsigned char>(c);
    }
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char const b = reverse_bytes ? bytes[i] : bytes[n - 1 - i];
        value = (value << 8) | b;
    }
    return true;
}

} // namespace

#ifdef PCH_COMPARER_VARIANT
namespace pch_comparer {
#else
namespace pch {
#endif

scan_limit::scan_limit(std::uint64_t bytes) {
    glScanBudget = bytes > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX
                                                                 : static_cast<std::int64_t>(bytes);
}

scan_limit::~scan_limit() {
    glScanBudget = -1;
}

std::int64_t line_start(std::FILE* f) {
    std::int64_t const end = glEndOffset >= 0 ? glEndOffset : ftello(f);
    return end > glLineBytes ? end - glLineBytes : 0;
}

std::uint64_t cut_lines() {
    return glCutLines;
}

std::string units_field(std::FILE* f) {
    PCH_GUARD;
    dp_eolnflag = 0;
    dp_argflag = 0;
    auto data_follows = [](char const* word, std::size_t n) {
        std::string const w(word, n);
        char* end = nullptr;
        std::strtod(w.c_str(), &end);
        return end == w.c_str() + n ||
               (strncasecmp(w.c_str(), "DATA", 4) == 0 && (n == 4 || w[4] == '='));
    };
    std::string text;
    skip_blanks();
    while (current() != '\0') {
        char const* const word = dp_BUF + dp_BUFindex;
        std::size_t n = 0;
        while (word[n] != '\0' && !is_blank(word[n]) && word[n] != '\r') {
            ++n;
        }
        if (!text.empty() && data_follows(word, n)) {
            return text;
        }
        if (!text.empty()) {
            text += ' ';
        }
        text.append(word, n);
        dp_BUFindex += static_cast<int>(n);
        while (is_blank(current()) || current() == '\r') {
            ++dp_BUFindex;
        }
    }
    if (!dp_eofflag) {
        continue_statement(f);
    } else {
        dp_eolnflag = 1;
    }
    return text;
}
}

PCH_SCANNER_BEGIN

void dp_BUFreadLine(FILE* f) {
    PCH_GUARD;
    for (;;) {
        bool const eof = read_physical_line(f);
        char const* p = dp_BUF + dp_BUFindex;
        bool skip = false;
        if (p[0] == '*' && p[1] == '$') {
#ifdef PCH_COMPARER_VARIANT
            if (p[2] == '$') {
                dp_eofflag = 1;
                dp_eolnflag = 1;
                return;
            }
#endif
            skip = true;
        } else if (p[0] == '+') {
            skip = true;
            for (char const* q = p + 1; *q != '\0'; ++q) {
                if (!is_blank(*q)) {
                    skip = false;
                    break;
                }
            }
        }
        if (!skip) {
            return;
        }
        if (eof) {
            // Nothing significant is left; the rewound file must not be read round again.
            dp_BUF[0] = '\0';
            dp_BUFindex = 0;
            return;
        }
    }
}

void dp_BUFinit(FILE* f) {
    PCH_GUARD;
    dp_splitting_bus = false;
    dp_BUFindex = 0;
    dp_BUFreadLine(f);
    dp_eofflag = 0;
    dp_eolnflag = 0;
}

char* dp_nxfield(FILE* f) {
    PCH_GUARD;
    dp_eolnflag = 0;
    dp_argflag = 0;
    // Fields go straight into dp_field: the text data of large waveforms is read field by field.
    int length = 0;
    auto put = [&length](char c) {
        if (length < csMaxText) {
            dp_field[length++] = upper(c);
        }
    };
    char const first = current();
    if (first == '(' || first == '#') {
        char const close = first == '(' ? ')' : '#';
        int depth = 0;
        put(first);
        ++dp_BUFindex;
        for (;;) {
            char const c = current();
            if (c == '\0') {
                break;
            }
            if (depth == 0 && c == close) {
                ++dp_BUFindex;
                break;
            }
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            }
            if (!is_blank(c)) {
                put(c);
            }
            ++dp_BUFindex;
        }
        dp_field[0] = '#';
    } else {
        for (;;) {
            char const c = current();
            if (c == '\0' || is_blank(c)) {
                break;
            }
            if (c == ',') {
                ++dp_BUFindex;
                break;
            }
            if (c == '=') {
                ++dp_BUFindex;
                dp_argflag = 1;
                break;
            }
            if (c == '&') {
                dp_BUFreadLine(f);
                if (dp_eofflag) {
                    break;
                }
                continue;
            }
            put(c);
            ++dp_BUFindex;
        }
    }
    dp_field[length] = '\0';

    skip_blanks();
    if (current() == '=') {
        dp_argflag = 1;
        ++dp_BUFindex;
        skip_blanks();
    } else if (current() == ',') {
        ++dp_BUFindex;
        skip_blanks();
    }
    if (current() == '\0' && !dp_eofflag) {
        continue_statement(f);
    } else if (current() == '\0') {
        dp_eolnflag = 1;
    }
    return dp_field;
}

char* dp_nxsignal(FILE* f) {
    PCH_GUARD;
    if (dp_splitting_bus) {
        dp_bus_cur += dp_bus_from < dp_bus_to ? 1 : -1;
        copy_field(dp_bus_left_part + std::to_string(dp_bus_cur) + dp_bus_right_part);
        if (dp_bus_cur == dp_bus_to) {
            dp_eolnflag = dp_save_eolnflag;
            dp_bus_left_part.clear();
            dp_bus_right_part.clear();
            dp_splitting_bus = false;
        }
        return dp_field;
    }

    dp_eolnflag = 0;
    dp_argflag = 0;
    std::string token;
    int colons = 0;
    std::size_t colon_at = std::string::npos;
    auto put = [&token](char c) {
        if (token.size() < static_cast<std::size_t>(csMaxText)) {
            token += c;
        }
    };
    for (;;) {
        char const c = current();
        if (c == '\0') {
            break;
        }
        if (c == '(' || c == '[') {
            put(c);
            ++dp_BUFindex;
            for (;;) {
                char const d = current();
                if (d == '\0') {
                    if (dp_eofflag) {
                        break;
                    }
                    // The group goes on at the next line that is neither empty nor a comment, after
                    // its first character and the blanks that follow.
                    do {
                        dp_BUFreadLine(f);
                    } while (!dp_eofflag && (current() == '\0' || current() == '*'));
                    if (current() == '\0') {
                        break;
                    }
                    ++dp_BUFindex;
                    skip_blanks();
                    continue;
                }
                if (d == '&') {
                    dp_BUFreadLine(f);
                    if (dp_eofflag && current() == '\0') {
                        break;
                    }
                    continue;
                }
                ++dp_BUFindex;
                if (is_blank(d)) {
                    continue;
                }
                if (d == ':') {
                    ++colons;
                    colon_at = token.size();
                }
                put(d);
                if (d == ')' || d == ']') {
                    break;
                }
            }
            continue;
        }
        if (is_blank(c) || c == '\r' || c == ',' || c == '=' || c == ')') {
            break;
        }
        if (c == '&') {
            if (token.empty()) {
                break;
            }
            dp_BUFreadLine(f);
            dp_BUFindex = 0;
            if (dp_eofflag && current() == '\0') {
                break;
            }
            continue;
        }
        put(c);
        ++dp_BUFindex;
    }

    // Separators after the token, and the decision whether the statement goes on.
    for (;;) {
        char const c = current();
        if (is_blank(c) || c == '(' || c == ')' || c == ',') {
            ++dp_BUFindex;
            continue;
        }
        if (c == '=') {
            dp_argflag = 1;
            ++dp_BUFindex;
            continue;
        }
        if (c == '&') {
            dp_BUFreadLine(f);
            if (dp_eofflag) {
                dp_eolnflag = 1;
                break;
            }
            continue;
        }
        if (c == '\0') {
            if (dp_eofflag) {
                dp_eolnflag = 1;
                break;
            }
            do {
                dp_BUFreadLine(f);
            } while (!dp_eofflag && (current() == '\0' || (dp_skipcomments && current() == '*')));
            if (dp_eofflag) {
                dp_eolnflag = 1;
                break;
            }
            if (current() == '+') {
                ++dp_BUFindex;
                continue;
            }
            dp_eolnflag = 1;
        }
        break;
    }

    if (colons == 1 && split_bus(token, colon_at)) {
        if (dp_bus_from != dp_bus_to) {
            dp_splitting_bus = true;
            dp_save_eolnflag = dp_eolnflag;
            dp_eolnflag = 0;
        }
        return dp_field;
    }
    copy_field(token);
    return dp_field;
}

char* dp_nxString(FILE* f) {
    PCH_GUARD;
    dp_string_buffer.clear();
    for (;;) {
        char const c = current();
        if (c == '\0') {
            if (!dp_string_buffer.empty() && dp_string_buffer.back() == '&' && !dp_eofflag) {
                dp_string_buffer.pop_back();
                dp_BUFreadLine(f);
                continue;
            }
            break;
        }
        if (c == ' ') {
            break;
        }
        dp_string_buffer += c;
        ++dp_BUFindex;
    }
    skip_blanks();
    if (current() == '\0' && !dp_eofflag) {
        dp_BUFreadLine(f);
        while (current() == '+' || is_blank(current())) {
            ++dp_BUFindex;
        }
    }
    return dp_string_buffer.data();
}

char dp_nxchar(void) {
    PCH_GUARD;
    return upper(current());
}

int64_t dp_BUFmark(FILE* f) {
    PCH_GUARD;
    std::memcpy(dp_BUFold, dp_BUF, sizeof dp_BUF);
    dp_bufIndexOld = dp_BUFindex;
    dp_eolnflagOld = dp_eolnflag;
    dp_eofflagOld = dp_eofflag;
    dp_argflagOld = dp_argflag;
    // Where the line began, also when it was cut or ended the file.
    dp_bufPosition = line_start(f);
    return dp_bufPosition;
}

void dp_BUFrestore(FILE* f) {
    PCH_GUARD;
    std::memcpy(dp_BUF, dp_BUFold, sizeof dp_BUF);
    fseeko(f, dp_bufPosition, SEEK_SET);
    glRereading = true;
    dp_BUFreadLine(f);
    glRereading = false;
    dp_BUFindex = dp_bufIndexOld;
    dp_eolnflag = dp_eolnflagOld;
    dp_eofflag = dp_eofflagOld;
    dp_argflag = dp_argflagOld;
}

#ifdef PCH_COMPARER_VARIANT
double BINrdFLT(FILE* f, int format) {
    if (format == 3) {
        return BINrdDBL(f);
    }
#else
double BINrdFLT(FILE* f) {
#endif
    PCH_GUARD;
    std::uint64_t bits = 0;
    if (!read_value(f, 4, bits)) {
        dp_eolnflag = 1;
        dp_eofflag = 1;
        return 0.0;
    }
    dp_eolnflag = bits == 0xFFFFFFFFull ? 1 : 0;
    return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
}

double BINrdDBL(FILE* f) {
    PCH_GUARD;
    std::uint64_t bits = 0;
    if (!read_value(f, 8, bits)) {
        dp_eolnflag = 1;
        dp_eofflag = 1;
        return 0.0;
    }
    dp_eolnflag = bits == ~std::uint64_t{0} ? 1 : 0;
    return std::bit_cast<double>(bits);
}

PCH_SCANNER_END
