/*
 * Parses two kinds of numeric text file into matrices and frequency tables. Both readers open the
 * file through a guard object, check its conductor count against the caller's, then pull numbers
 * one at a time through helpers that first pass over separators and comments. The stream position
 * is the state these calls share, so the order of the reads is the file format. A fault formats a
 * message into the caller's buffer and returns false.
 */
#include "rlgc_file.h"

#include <cmath>
#include <cstdio>

namespace trlx {

namespace {

// Owns the stream, so the early returns in both readers close it. Copying is deleted because two
// owners would close the same stream twice. A failed open leaves null, which the caller must test
// through get() before calling size().
class InputFile {
public:
    explicit InputFile(char const* path) : file_(std::fopen(path, "r")) {}
    ~InputFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    InputFile(InputFile const&) = delete;
    InputFile& operator=(InputFile const&) = delete;
    [[nodiscard]] std::FILE* get() const { return file_; }

    // The file's size in bytes, or -1 when it cannot be told (a pipe).
    [[nodiscard]] long size() const {
        if (std::fseek(file_, 0, SEEK_END) != 0) {
            return -1;
        }
        long const end = std::ftell(file_);
        // The position goes back to the start, so size() has to run before the first number is
        // read. ftell itself returns -1 on failure, which matches the value for an unknown size.
        std::rewind(file_);
        return end;
    }

private:
    std::FILE* file_;
};

// Skips separators (with one "+" right after a run of them) and comments, until neither
// consumes anything. A carriage return counts as a separator, so files with CRLF line ends read
// alike.
void skip(std::FILE* f) {
    for (;;) {
        // Both counters restart at zero because fscanf leaves a %n target untouched when matching
        // stops before it. The second %n stands right after the "*", so an empty comment still
        // counts as progress. For a line break followed by "+ 3", one pass takes the break and the
        // "+", the next takes the blank, and 3 is left for the reader.
        int separators = 0;
        int comment = 0;
        (void)std::fscanf(f, "%*[][ \t\r\n,;{}()]%n+", &separators);
        (void)std::fscanf(f, "*%n%*[^\n]", &comment);
        if (separators == 0 && comment == 0) {
            return;
        }
    }
}

enum class et_read { value, end, mismatch };

et_read readReal(std::FILE* f, double& value) {
    skip(f);
    int const got = std::fscanf(f, "%lf", &value);
    if (got == 1) {
        return et_read::value;
    }
    // The stream's end flag, not fscanf's return value, separates a file that ran out from text
    // that is not a number.
    return std::feof(f) != 0 ? et_read::end : et_read::mismatch;
}

bool readInteger(std::FILE* f, int& value) {
    skip(f);
    return std::fscanf(f, "%d", &value) == 1;
}

// snprintf into a buffer, cut to fit; a text without arguments goes through "%s".
template <class... Arguments>
void formatMessage(char* buffer, std::size_t size, char const* format, Arguments... arguments) {
    if constexpr (sizeof...(Arguments) == 0) {
        std::snprintf(buffer, size, "%s", format);
    } else {
        std::snprintf(buffer, size, format, arguments...);
    }
}

// Indexed like the matrices array in readRlgcFile; if the two orders differ, messages name the
// wrong matrix.
char const* const csMatrixNames[] = {"L", "C", "Ro", "Go", "Rs", "Gd"};

} // namespace

bool readRlgcFile(TrlxData& data, char const* path) {
    auto fail = [&data](char const* format, auto... arguments) {
        formatMessage(data.message, TrlxData::csMessageSize, format, arguments...);
        return false;
    };
    InputFile const file(path);
    std::FILE* f = file.get();
    if (f == nullptr) {
        return fail("Error opening file %s.", path);
    }
    int lines = 0;
    if (!readInteger(f, lines)) {
        return fail("Error reading number of coupled conductors from file \"%s\".", path);
    }
    int const n = data.conductors;
    if (lines != n) {
        return fail("Number of coupled conductors, Nlines = %d, in file \"%s\" does not match "
                    "number of terminals in element card, %d.  The number of terminals should be "
                    "2 * (Nlines + 1).",
                    lines, path, 2 * n + 2);
    }
    RealMatrix* matrices[] = {&data.L, &data.C, &data.Ro, &data.Go, &data.Rs, &data.Gd};
    for (int which = 0; which < 6; ++which) {
        RealMatrix& m = *matrices[which];
        for (int i = 0; i < n; ++i) {
            // Values come row by row up to the diagonal: for n = 2 they are (0,0), (1,0) and
            // (1,1), and (1,0) is mirrored into (0,1).
            for (int j = 0; j <= i; ++j) {
                double value = 0.0;
                et_read const got = readReal(f, value);
                // The optional matrices (Ro onwards) end the file where their first value is
                // missing; L and C, and a started matrix, keep zeros after an early end.
                if (got != et_read::value && which >= 2 && i == 0) {
                    return true;
                }
                if (got == et_read::mismatch) {
                    return fail("Error reading %s matrix from file \"%s\".  RLGC matrices should "
                                "be in lower-triangular format.",
                                csMatrixNames[which], path);
                }
                if (got == et_read::value) {
                    m(i, j) = value;
                    m(j, i) = value;
                }
            }
        }
    }
    return true;
}

bool readTableFile(int conductors, char const* path, TableFileContents& tables, char* message,
                   std::size_t size) {
    auto fail = [message, size, &tables](char const* format, auto... arguments) {
        formatMessage(message, size, format, arguments...);
        // Also drops the tables already filled when a later one fails.
        tables = TableFileContents{};
        return false;
    };
    InputFile const file(path);
    std::FILE* f = file.get();
    if (f == nullptr) {
        return fail("Error opening file %s.", path);
    }
    long const bytes = file.size();
    int lines = 0;
    if (!readInteger(f, lines)) {
        return fail("Error reading number of coupled conductors from file \"%s\".", path);
    }
    if (lines != conductors) {
        return fail("Number of coupled conductors, Nlines = %d, in file \"%s\" does not match "
                    "number of terminals in element card, %d.  The number of terminals should be "
                    "2 * (Nlines + 1).",
                    lines, path, 2 * conductors + 2);
    }
    long long const packed = static_cast<long long>(conductors) * (conductors + 1) / 2;
    // Each number takes at least one character and a separator: a point count the file cannot
    // hold is refused before anything is allocated. Without a size (a pipe), a fixed bound.
    long long const capacity = bytes >= 0 ? (bytes + 1) / 2 : (1LL << 24);
    OwnedFrequencyTable* order[] = {&tables.r, &tables.l, &tables.g, &tables.c};
    for (OwnedFrequencyTable* table : order) {
        int count = 0;
        // A point takes 1 + packed numbers. With 2 conductors packed is 3, and a 100-byte file has
        // capacity 50: 12 points need 48 and pass, 13 need 52 and are refused. The product is
        // computed in long long, so a huge count cannot overflow it.
        if (!readInteger(f, count) || count <= 0 || count * (1 + packed) > capacity) {
            return fail("Error reading number of frequency points from file \"%s\".", path);
        }
        auto const points = static_cast<std::size_t>(count);
        table->frequencies.assign(points, 0.0);
        table->values.assign(points * static_cast<std::size_t>(packed), 0.0);
        table->rows.assign(points, nullptr);
        for (std::size_t p = 0; p < points; ++p) {
            // Rows point into values, so values gets its full size before this loop and must keep
            // its storage while the rows are in use.
            table->rows[p] = table->values.data() + p * static_cast<std::size_t>(packed);
            if (readReal(f, table->frequencies[p]) != et_read::value) {
                return fail("Error reading frequency table from file.");
            }
            // Written as a negated "greater" so that equal frequencies and NaN are refused too.
            if (p > 0 && !(table->frequencies[p] > table->frequencies[p - 1])) {
                return fail("Error: Frequencies in table file \"%s\" are not increasing.", path);
            }
            for (long long k = 0; k < packed; ++k) {
                if (readReal(f, table->rows[p][k]) != et_read::value) {
                    return fail("Error reading RLGC table from file.  RLGC matrices should be in "
                                "lower-triangular format.");
                }
            }
        }
    }
    return true;
}

} // namespace trlx
