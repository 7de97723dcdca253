/*
 * Writes, finds and replaces the index table at the end of a punch file. A session collects the
 * table in a temporary file while print_wform_index adds entries through the context's index_file,
 * and finish copies it behind the data only once reading is over. The closing trailer holds the
 * table's start offset, which is how the next run finds the old table and cuts it off. The outside
 * index mode skips headers, trailer and copying, and appends entries straight to the named file.
 */
#include "index_table.h"

#include "context.h"
#include "fatal.h"
#include "reader.h"
#include "utilities.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace punchcmp {

namespace {

// Matched in full, line end included, by find_existing_index. If this text changes, tables already
// in punch files are no longer recognised and a new one is added behind them.
constexpr char const* csBanner = "*$$ --- BEGIN PUNCH FILE INDEX TABLE ---\n";
constexpr int csIndexLineWidth = 74;
constexpr std::size_t csIndexLineMax = 4096;

// One line of at most max - 1 characters with its line end (the rest of a longer line is
// passed over); false at the end of the file.
bool read_line(std::FILE* f, std::string& line, std::size_t max) {
    // Characters beyond the limit are still consumed up to the line end, so the next call starts
    // on a fresh line; a cut line comes back without its '\n'.
    line.clear();
    int c = 0;
    while ((c = std::getc(f)) != EOF) {
        if (line.size() + 1 < max) {
            line += static_cast<char>(c);
        }
        if (c == '\n') {
            return true;
        }
    }
    // A last line without a line end still counts as a line; only a read that got nothing reports
    // the end of the file.
    return !line.empty();
}

char const* format_label(int format) {
    switch (format) {
    case et_text:
        return "TEXT";
    case et_binary:
        return "BINARY";
    case et_binary_dbl:
        return "BINARY_DBL";
    default:
        return "UNKNOWN";
    }
}

bool any_of(int code, std::initializer_list<int> codes) {
    for (int c : codes) {
        if (c == code) {
            return true;
        }
    }
    return false;
}

char const* text_or(char const* text, char const* otherwise) {
    return text != nullptr ? text : otherwise;
}

} // namespace

// Works backwards from the trailer "*$!<offset>" and two line ends that finish writes. For offset
// 1234 the '!' is the 7th byte from the end, well within the 20 bytes searched. The number is
// believed only if it points before the mark and the second line found there is the banner;
// otherwise the whole file counts as data and the result is its size. The stream is left at the
// returned offset.
std::int64_t find_existing_index(std::FILE* stream) {
    fseeko(stream, 0, SEEK_END);
    std::int64_t const size = ftello(stream);
    std::int64_t mark = -1;
    for (std::int64_t back = 1; back <= 20 && back <= size; ++back) {
        fseeko(stream, size - back, SEEK_SET);
        int const c = std::getc(stream);
        if (c == '!' || c == ',') {
            mark = size - back;
            break;
        }
    }
    std::int64_t offset = -1;
    if (mark >= 0) {
        // The getc that found the mark left the stream just behind it, so this reads the digits.
        std::string rest;
        read_line(stream, rest, 128);
        errno = 0;
        char* end = nullptr;
        long long const value = std::strtoll(rest.c_str(), &end, 10);
        if (end != rest.c_str() && errno == 0 && value >= 0 && value < mark) {
            std::string line;
            fseeko(stream, value, SEEK_SET);
            if (read_line(stream, line, csIndexLineMax) &&
                read_line(stream, line, csIndexLineMax) && line == csBanner) {
                offset = value;
            }
        }
    }
    if (offset < 0) {
        offset = size;
    }
    fseeko(stream, offset, SEEK_SET);
    return offset;
}

// An offset equal to the size means there is no old table, and the file is not touched. The final
// seek is needed because measuring the size moved the stream to the end.
std::int64_t RemoveExistingIndex(context& cx, char const* path, std::FILE* stream) {
    std::int64_t const offset = find_existing_index(stream);
    fseeko(stream, 0, SEEK_END);
    std::int64_t const size = ftello(stream);
    if (offset < size) {
        int const err = osprey_os_truncate_file(stream, offset);
        if (err != 0) {
            cx.print("  ERROR : Cannot cut the old index table off %s\n", path);
            cx.print("          %s\n\n", std::strerror(err));
            return -1;
        }
    }
    fseeko(stream, offset, SEEK_SET);
    return offset;
}

// Runs after success as well as failure: a finished plain session still has its temporary file
// open here. In the outside index mode temp_name_ stays empty, so the user's index file is closed
// but never deleted. Clearing index_file keeps the context from holding a closed stream.
index_session::~index_session() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    if (!temp_name_.empty()) {
        ::unlink(temp_name_.c_str());
    }
    cx_.index_file = nullptr;
}

bool index_session::begin(std::FILE* punch) {
    // Forgets the previous file's header context, so the first waveform of this file gets a header
    // block of its own.
    cx_.last_block = index_block{};
    if (cx_.indexvorla == 0) {
        // A name of our own beside the punch file: a fixed one would empty, then delete, a file
        // the user keeps there.
        std::string name = std::string(pf_->name) + ".pchindex.XXXXXX";
        // mkstemp replaces the X characters in place, so name holds the real file name afterwards.
        // The stream is opened for reading too, since finish reads the table back.
        int const fd = ::mkstemp(name.data());
        if (fd < 0 || (file_ = ::fdopen(fd, "w+b")) == nullptr) {
            // errno is saved before close and unlink can change it. The file must be removed here
            // because temp_name_ is not set yet and the destructor would not know of it.
            int const err = errno;
            if (fd >= 0) {
                ::close(fd);
                ::unlink(name.c_str());
            }
            cx_.print("  ERROR : Cannot create an index file beside %s\n", pf_->name);
            cx_.print("          %s\n\n", std::strerror(err));
            return false;
        }
        temp_name_ = name;
        std::fputs("*$$\n", file_);
        std::fputs(csBanner, file_);
        cx_.index_file = file_;
        return true;
    }
    char const* additions = std::getenv("VORLA_PUNCH_ADDITIONS");
    char const* index_name = std::getenv("VOLTAIC3_INDEX_FILENAME");
    if (additions == nullptr || index_name == nullptr || *index_name == '\0') {
        cx_.print("  ERROR : -indexvorla needs VORLA_PUNCH_ADDITIONS (the offset of the added "
                  "sections) and VOLTAIC3_INDEX_FILENAME (the index file) in the environment\n");
        return false;
    }
    // The whole variable must be one decimal number: "120x", an empty text or an overflowing value
    // is refused. An offset equal to the file size is accepted and leaves nothing to read.
    errno = 0;
    char* end = nullptr;
    long long const offset = std::strtoll(additions, &end, 10);
    fseeko(punch, 0, SEEK_END);
    std::int64_t const size = ftello(punch);
    if (end == additions || *end != '\0' || errno != 0 || offset < 0 || offset > size) {
        cx_.print("  ERROR : VORLA_PUNCH_ADDITIONS (%s) is not an offset in %s\n", additions,
                  pf_->name);
        return false;
    }
    file_ = std::fopen(index_name, "ab");
    if (file_ == nullptr) {
        int const err = errno;
        cx_.print("  ERROR : Cannot open file %s\n", index_name);
        cx_.print("          %s\n\n", std::strerror(err));
        return false;
    }
    fseeko(punch, offset, SEEK_SET);
    cx_.index_file = file_;
    return true;
}

// Call only after begin returned true, since file_ is used without a null test. The old table is
// cut off only here, so a run that stops during reading leaves the punch file as it was.
void index_session::finish() {
    if (cx_.indexvorla != 0) {
        // fclose writes out what is still buffered, so its result decides whether the entries
        // arrived. file_ is cleared before the throw, or the destructor would close it a second
        // time.
        int const failed = std::fclose(file_);
        file_ = nullptr;
        cx_.index_file = nullptr;
        if (failed != 0) {
            cx_.print("Problem appending index table to punch file.\n");
            throw fatal_exit();
        }
        return;
    }
    print_signal_totals(cx_);
    // print_wform_index adds one per waveform, and the test takes 1 as the value before the first
    // of them.
    if (cx_.pch_index <= 1) {
        cx_.print("  WARNING : File is empty. (index table not added)\n");
        return; // the destructor removes the index file
    }
    std::FILE* punch = std::fopen(pf_->name, "r+b");
    std::int64_t const at = punch != nullptr ? RemoveExistingIndex(cx_, pf_->name, punch) : -1;
    // The flush and seek turn the temporary stream from writing to reading. The chain stops at the
    // first failure, and a negative offset covers both a punch file that did not open and one that
    // could not be cut.
    bool ok = at >= 0 && std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0;
    if (ok) {
        cx_.file_end = at;
        fseeko(punch, 0, SEEK_END);
        char block[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, file_)) > 0) {
            ok = ok && std::fwrite(block, 1, n, punch) == n;
        }
        // fread returns 0 at the end and on an error alike, so only ferror shows whether the whole
        // table was copied.
        ok = ok && std::ferror(file_) == 0;
        // The trailer find_existing_index looks for: the offset must be the table's first byte,
        // and only line ends may follow the digits.
        ok = ok && std::fprintf(punch, "*$!%lld\n\n", static_cast<long long>(at)) > 0;
        ok = ok && std::fflush(punch) == 0;
    }
    // An offset of 0 or more also proves that punch is open; with a negative one no part of the
    // new table was written.
    if (!ok && at >= 0) {
        osprey_os_truncate_file(punch, at); // the data as they were, without a table
    }
    if (punch != nullptr && std::fclose(punch) != 0) {
        ok = false;
    }
    if (!ok) {
        cx_.print("Problem appending index table to punch file.\n");
        throw fatal_exit();
    }
}

void vprintIndexString(context& cx, std::FILE* stream, char const* format, ...) {
    char line[csIndexLineMax];
    va_list args;
    va_start(args, format);
    int const n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    // vsnprintf returns the length the full text would have had, so a result of 4096 or more means
    // that the buffer holds only the first 4095 characters.
    if (static_cast<std::size_t>(n) >= sizeof line) {
        cx.print(" WARNING : Index line of more than %d characters cut to its first %d\n",
                 static_cast<int>(sizeof line) - 1, static_cast<int>(sizeof line) - 1);
    }
    int count = 0;
    for (char const* p = line; *p != '\0'; ++p) {
        // Tested before a character is written, so a line of exactly 74 stays whole. The count
        // restarts at 3 for the "*$-" prefix, leaving 71 characters per continuation: 100
        // characters become 74 and then 26.
        if (count == csIndexLineWidth) {
            std::fputs("\n*$-", stream);
            count = 3;
        }
        std::fputc(*p, stream);
        ++count;
    }
    std::fputc('\n', stream);
}

// Chooses by analysis first, then by the name's first letters. In an AC analysis "VDB" gives DB
// and "VP" gives DEGREES, while in a transient both stay VOLTS; "I1" gives AMPS in either. A code
// outside et_ac to et_xf is reported but still gets VOLTS.
char* getYunits(context& cx, char const* name, int code) {
    if (name == nullptr) {
        cx.print("getYunits: signal name is NULL!\n");
        return nullptr;
    }
    char const first = name[0];
    // An empty name has no second character to read.
    char const second = first != '\0' ? name[1] : '\0';
    bool const ac = any_of(code, {et_ac, et_disto, et_noise, et_pac, et_pxf, et_pnoise, et_xf});
    bool const dc = any_of(code, {et_dc, et_tr, et_four, et_op, et_pss});
    char const* units = "VOLTS";
    if (code < et_ac || code > et_xf) {
        cx.print("getYunits: unknown analysis type (%d)\n", code);
    } else if (code == et_pz) {
        units = "";
    } else if (code == et_mr) {
        units = "MEASURE";
    } else if (ac || dc) {
        if (first == 'C') {
            units = "FARADS";
        } else if (ac && (first == 'E' || first == 'V') && second == 'D') {
            units = "DB";
        } else if (ac && (first == 'E' || first == 'V') && second == 'P') {
            units = "DEGREES";
        } else if (first == 'I') {
            units = "AMPS";
        } else if (first == 'J') {
            units = "AMP/M^2";
        } else if (first == 'P') {
            units = "WATTS";
        } else if (first == 'Q') {
            units = "COLOUMBS";
        }
    }
    return cx.mem.copy(units);
}

void print_wform_index(context& cx, RERUNform* rerun, MODIFYform* modify, Wform* w) {
    // Counted in both modes; finish relies on it to tell whether there is a table to append.
    ++cx.pch_index;
    int const code = w->type;
    bool const response =
        code == et_ac && (std::strcmp(w->name, "IDPZ") == 0 || std::strcmp(w->name, "IPPZ") == 0);
    // The defaults are stored before the comparison below, which needs both texts to be non-null.
    // The y units are only looked up for the entry and not stored in the waveform.
    if (w->xunits == nullptr) {
        w->xunits =
            cx.mem.copy(any_of(code, {et_ac, et_pac, et_pxf, et_pnoise, et_xf}) ? "frequency(Hz)"
                        : any_of(code, {et_tr, et_pss})                         ? "SECONDS"
                                                                                : "NULL");
    }
    if (w->xfunc == nullptr) {
        w->xfunc = cx.mem.copy(any_of(code, {et_ac, et_dc, et_xf}) ? "LINEAR" : "NULL");
    }
    char const* yunits = w->yunits != nullptr ? w->yunits : getYunits(cx, w->name, code);
    std::FILE* idx = cx.index_file;
    if (cx.indexvorla == 0) {
        index_block& last = cx.last_block;
        // Waveforms that share a context follow one header block. An IDPZ waveform in an AC
        // analysis opens a new block even when nothing differs, and an IPPZ after it with the same
        // context joins that block.
        bool const same = last.written && last.code == code && last.rerun == rerun->number &&
                          last.modify == modify->number &&
                          last.temperature == modify->temperature && last.format == w->format &&
                          last.xunits == w->xunits && last.xfunc == w->xfunc;
        if (!same || (code == et_ac && std::strcmp(w->name, "IDPZ") == 0)) {
            std::fputs("*$$\n", idx);
            std::fprintf(idx, "*$;ANTYPE = %s, RRN# = %d, MDF# = %d, ANTEMP = %7.3f, FORMAT = %s\n",
                         analysis_label(code), rerun->number, modify->number, modify->temperature,
                         format_label(w->format));
            std::fprintf(idx, "*$;RUNDATE = %s, RUNTIME = %s\n", text_or(cx.rundate, "NULL"),
                         text_or(cx.runtime, "NULL"));
            if (code != et_mr) {
                std::fprintf(idx, "*$;X_UNITS = %s, X_FUNC = %s\n", w->xunits, w->xfunc);
            }
            // Titles and entries go through the folding writer because their length is open; a
            // missing title leaves just the "*$~" mark.
            vprintIndexString(cx, idx, "*$~%s", text_or(rerun->title, ""));
            if (response) {
                std::fputs("*$$ FREQUENCY RESPONSE FROM POLES AND ZEROS\n", idx);
            }
            last = index_block{
                true,      code,      rerun->number, modify->number, modify->temperature,
                w->format, w->xunits, w->xfunc};
        }
    }
    // A waveform V1 at offset 5120 with 201 points in volts gives "*$:V1,5120,201,VOLTS".
    vprintIndexString(cx, idx, "*$:%s,%lld,%d,%s", w->name, static_cast<long long>(w->offset),
                      w->numpts, text_or(yunits, ""));
}

} // namespace punchcmp
