// What the line reader offers besides the scanner interface of pch/dp_buffer.h: a bound on the
// bytes it reads, where the current line began, and a count of the lines it had to cut.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#ifdef PCH_COMPARER_VARIANT
namespace pch_comparer {
#else
namespace pch {
#endif

// While one lives, the statement scanner and the binary value readers read at most this many
// more bytes and then behave as at the end of the file.
class scan_limit {
public:
    explicit scan_limit(std::uint64_t bytes);
    scan_limit(scan_limit const&) = delete;
    scan_limit& operator=(scan_limit const&) = delete;
    ~scan_limit();
};

// File offset of the first byte of the current line, also when it was cut or ended the file;
// valid while nothing but the line reader has read from or moved the stream since.
std::int64_t line_start(std::FILE* f);

// Lines longer than DP_BUFSIZE - 1 characters read so far (each cut to that length).
std::uint64_t cut_lines();

// The units after "YUNITS =": words of the current line joined by one blank (the parts of a
// complex value are in "REAL V" and "IMAG V"), as written (not upper-cased). The first
// word always belongs to them; they end at the end of the line or before a word that is a
// number or "DATA", where the scan then stands. At the end of the line the scan goes on as
// after the last field of a line (a "+" line continues the statement, any other ends it).
std::string units_field(std::FILE* f);
}
