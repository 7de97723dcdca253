/*
 * Turns a punch file into a tree of reruns, modifies and results, and reports what was found.
 * readfile checks and opens the file, resets the line reader's shared state and lets
 * file_reader::read_all take the lines one turn at a time. Header lines set the current section,
 * rerun and modify. Statements and data lines then hang their results on that modify through the
 * readers in result_readers.cpp, which also raise the counters in the context. print_signal_totals
 * reports and clears those counters whenever a new modify begins, so the caller must call it once
 * more for the last one.
 */
#include "reader.h"

#include "fatal.h"
#include "index_table.h"
#include "listings.h"
#include "reader_impl.h"

#include "line_reader.h"
#include "pch/dp_buffer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace punchcmp {

using namespace pch_comparer;

RERUNform* dp_RERUNform_alloc(context& cx) {
    return cx.mem.make<RERUNform>();
}

// A modify made by ensure_rerun keeps this temperature, while section_header overwrites it with
// the one in the header.
MODIFYform* dp_MODIFYform_alloc(context& cx) {
    auto* m = cx.mem.make<MODIFYform>();
    m->temperature = -999.0;
    return m;
}

INDCform* dp_INDCform_alloc(context& cx) {
    return cx.mem.make<INDCform>();
}

PZform* dp_PZform_alloc(context& cx) {
    return cx.mem.make<PZform>();
}

// The extremes start inverted so that the first point replaces all four: x = 5 is below 1e30 and
// above -1e30, so it becomes both xmin and xmax. In index mode no point touches them and they stay
// as set here.
Wform* dp_Wform_alloc(context& cx) {
    auto* w = cx.mem.make<Wform>();
    w->format = et_text;
    w->xmin = 1e30;
    w->xmax = -1e30;
    w->ymin = 1e30;
    w->ymax = -1e30;
    return w;
}

TPsoln* dp_TPsoln_alloc(context& cx) {
    auto* t = cx.mem.make<TPsoln>();
    t->time = -1.0;
    t->type = -1;
    return t;
}

Isoln* dp_Isoln_alloc(context& cx) {
    auto* v = cx.mem.make<Isoln>();
    v->kind = et_node;
    v->type = -1;
    return v;
}

TRI* dp_TRI_alloc(context& cx) {
    return cx.mem.make<TRI>();
}

PF* dp_PF_alloc(context& cx, char const* path) {
    auto* pf = cx.mem.make<PF>();
    pf->name = cx.mem.copy(path);
    return pf;
}

// Only the leading number counts: "1.5abc" gives 1.5 without a message, "abc" gives 0 with one,
// and "1e999" gives infinity with the range message. errno is cleared first because strtod sets it
// on failure but does not reset it on success.
double dp_atof(context& cx, char const* text) {
    errno = 0;
    char* end = nullptr;
    double const value = std::strtod(text, &end);
    int const err = errno;
    if (end == text) {
        cx.print("*ERROR* Invalid number (%s)\n", text);
    } else if (err == ERANGE) {
        cx.print("*ERROR* Number (%s) out of range: too big or too small\n", text);
    } else if (err != 0) {
        cx.print("*ERROR* Cannot read number (%s)\n", text);
    }
    return value;
}

namespace {

// Rerun and modify numbers: as integers, without messages.
int to_int(char const* text) {
    long const v = std::strtol(text, nullptr, 10);
    // long may be wider than int, so a large number is held at the int limits instead of wrapping.
    // Text without digits gives 0.
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

bool is(char const* text, char const* word) {
    return std::strcmp(text, word) == 0;
}

struct section_name {
    char const* word;
    int code;
};

// The words accepted after "* ANALYSIS", compared exactly and in upper case. Fourier and
// distortion have no word of their own: header_line turns a TR section into et_four by its x
// units, and dp_read_wform turns an AC waveform into et_disto by its y units.
constexpr section_name csSections[] = {
    {"TR", et_tr},   {"DC", et_dc},         {"AC", et_ac},  {"XF", et_xf},   {"NOISE", et_noise},
    {"PZ", et_pz},   {"OP", et_op},         {"MR", et_mr},  {"PSS", et_pss}, {"PAC", et_pac},
    {"PXF", et_pxf}, {"PNOISE", et_pnoise}, {"STB", et_stb}};

// Opens a regular file; others (directories, pipes, devices) would read as empty or wait for a
// writer. Null with the reader's messages, and the result -2 (missing) or -3, on failure.
std::FILE* open_punch_file(context& cx, char const* path, bool write, int& result) {
    // O_NONBLOCK lets the open of a pipe return at once, so that the type check below can refuse
    // it. With write set, a file that may not be written fails here, before any reading starts.
    int fd = ::open(path, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    int err = errno;
    char const* why = nullptr;
    if (fd >= 0) {
        struct stat st {};
        // The check is made on the open descriptor, not on the path, so it concerns the very file
        // that will be read.
        if (::fstat(fd, &st) != 0) {
            err = errno;
        } else if (S_ISDIR(st.st_mode)) {
            err = EISDIR;
        } else if (!S_ISREG(st.st_mode)) {
            err = EINVAL;
            why = "Not a regular file";
        } else {
            err = 0;
        }
        if (err != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    std::FILE* f = nullptr;
    if (fd >= 0) {
        // The flag was needed for the open alone and is taken off again before stdio gets the
        // descriptor.
        int const flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        // From here the stream owns the descriptor and fclose releases both. If fdopen fails,
        // ownership has not passed and the descriptor must be closed by hand.
        f = ::fdopen(fd, write ? "r+b" : "rb");
        if (f == nullptr) {
            err = errno;
            ::close(fd);
        }
    }
    if (f == nullptr) {
        cx.print("  ERROR : Cannot open file %s\n", path);
        cx.print("          %s\n\n", why != nullptr ? why : std::strerror(err));
        result = err == ENOENT ? -2 : -3;
    }
    return f;
}

} // namespace

// Opens the file up to twice: in plain index mode first for writing, to learn where the table
// goes, then in all modes for reading. A failed open returns before any line is read and leaves pf
// without reruns.
int readfile(context& cx, PF* pf) {
    int result = 0;
    bool const plain_index = cx.pch_index != 0 && cx.indexvorla == 0;
    if (plain_index) {
        // The file must take the table; where it will begin is noted now, the old table is
        // cut off only when the new one is appended.
        std::FILE* rw = open_punch_file(cx, pf->name, true, result);
        if (rw == nullptr) {
            return result;
        }
        cx.file_end = find_existing_index(rw);
        std::fclose(rw);
    }
    std::FILE* f = open_punch_file(cx, pf->name, false, result);
    if (f == nullptr) {
        return result;
    }
    index_session index(cx, pf);
    // The closer object below does not exist yet, so a failed begin has to close the stream
    // itself.
    if (cx.pch_index != 0 && !index.begin(f)) {
        std::fclose(f);
        return -3;
    }
    // The format fields live in the context and the line reader keeps its state in globals, so
    // both are reset for each file. Without this the comparison file would inherit the format seen
    // in the reference file.
    cx.fsDataFormat = et_no_format;
    cx.fsFormatErr = 0;
    dp_skipcomments = 0;
    dp_BUFinit(f);
    int status = 0;
    {
        // The inner block makes the stream close before index.finish runs below. The closer also
        // works when a reader throws fatal_exit, so the stream is released on that path too.
        file_reader reader(cx, pf, f);
        struct closer {
            std::FILE* f;
            ~closer() { std::fclose(f); }
        } const close_at_end{f};
        status = reader.read_all();
    }
    // The mismatch flag wins over the format collected so far, which then describes only some of
    // the waveforms.
    pf->format = cx.fsFormatErr != 0 ? et_mixed_formats : cx.fsDataFormat;
    // After a structural error (-1) the index is not finished, although the records read so far
    // stay in pf.
    if (cx.pch_index != 0 && status == 0) {
        index.finish();
    }
    return status;
}

// In either index mode it returns at once and leaves the counters as they are. Otherwise each
// nonzero statement or signal count is printed and set to 0, so the next call reports only what
// came after.
void print_signal_totals(context& cx) {
    signal_counters& n = cx.counts;
    if (cx.indexvorla != 0 || cx.indexrdinp != 0) {
        return;
    }
    int* const categories[] = {
        &n.INOPcnt, &n.INTRcnt, &n.INPSScnt, &n.INDCcnt, &n.TRFORCEcnt, &n.PSSFORCEcnt, &n.OPcnt,
        &n.TRcnt,   &n.PSScnt,  &n.PACcnt,   &n.PXFcnt,  &n.PNOISEcnt,  &n.MRcnt,       &n.FOcnt,
        &n.DCcnt,   &n.ACcnt,   &n.NOcnt,    &n.DIcnt,   &n.XFcnt,      &n.PZcnt,       &n.STBcnt};
    // Must be settled before the loops below, which clear the counters as they print them.
    bool any = false;
    for (int const* c : categories) {
        any = any || *c != 0;
    }
    if (!any) {
        cx.print("  WARNING : No signals found in file...\n");
    }
    // count is a reference, so clearing it clears the counter in the context. values is a copy,
    // and its source needs no clearing here because dp_read_isoln restarts it. For a pair of .IN
    // DC statements one line is printed, with the number of values in the second.
    struct statement {
        int& count;
        int values;
        char const* label;
    } const statements[] = {{n.INOPcnt, n.INOPsigcnt, "OP"},
                            {n.INTRcnt, n.INTRsigcnt, "TR"},
                            {n.INPSScnt, n.INPSSsigcnt, "PSS"},
                            {n.INDCcnt, n.INDCsigcnt, "DC"}};
    for (auto const& s : statements) {
        if (s.count != 0) {
            cx.print("    Found .IN %s statement with %d signal(s)\n", s.label, s.values);
            s.count = 0;
        }
    }
    // The first number counts blocks since the last report, while the second is that of the latest
    // block, since dp_read_TPsoln restarts it for each one.
    if (n.TRFORCEcnt != 0) {
        cx.print("    Found %d TR .FORCE statement(s) with %d signal(s)\n", n.TRFORCEcnt,
                 n.TRFORCEsigcnt);
        n.TRFORCEcnt = 0;
    }
    if (n.PSSFORCEcnt != 0) {
        cx.print("    Found %d PSS .FORCE statement(s) with %d signal(s)\n", n.PSSFORCEcnt,
                 n.PSSFORCEsigcnt);
        n.PSSFORCEcnt = 0;
    }
    struct category {
        int& count;
        char const* label;
    } const rest[] = {{n.OPcnt, "OP"},      {n.TRcnt, "TR"},      {n.PSScnt, "PSS"},
                      {n.PACcnt, "PAC"},    {n.PXFcnt, "PXF"},    {n.PNOISEcnt, "PNOISE"},
                      {n.MRcnt, "MEASURE"}, {n.FOcnt, "Fourier"}, {n.DCcnt, "DC"},
                      {n.ACcnt, "AC"},      {n.NOcnt, "NOISE"},   {n.DIcnt, "DISTORTION"},
                      {n.XFcnt, "XF"},      {n.PZcnt, "PZ"},      {n.STBcnt, "STB"}};
    for (auto const& c : rest) {
        if (c.count != 0) {
            cx.print("    Found %d %s signal(s)\n", c.count, c.label);
            c.count = 0;
        }
    }
    cx.print("\n");
}

// Null is accepted, so callers need not test for absent units. Only the letters a to z change,
// whatever the locale.
void convert_toupper(char* text) {
    if (text == nullptr) {
        return;
    }
    std::size_t length = 0;
    for (char* p = text; *p != '\0'; ++p, ++length) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    // Runs after the loop so that a lower-case ending matches as well: "v(out).p" becomes
    // "V(OUT).P" and then "V(OUT)_P". The length test keeps the two indexes inside the text.
    if (length >= 2 && text[length - 2] == '.' && text[length - 1] == 'P') {
        text[length - 2] = '_';
    }
}

void convert_signal_names(PF* pf) {
    // Serves the plain value lists of a modify, and a null list simply does nothing.
    auto values = [](Isoln* list) {
        for (Isoln* v = list; v != nullptr; v = v->next) {
            convert_toupper(v->name);
            convert_toupper(v->yunits);
        }
    };
    for (RERUNform* r = pf->reruns; r != nullptr; r = r->next) {
        for (MODIFYform* m = r->modifies; m != nullptr; m = m->next) {
            values(m->inop);
            values(m->intr);
            values(m->inpss);
            if (m->indc != nullptr) {
                values(m->indc->first);
                values(m->indc->second);
            }
            for (TPsoln* t = m->tr_force != nullptr ? m->tr_force : m->pss_force; t != nullptr;
                 t = t->next) {
                values(t->values);
            }
            values(m->op);
            for (Wform* w = m->waveforms; w != nullptr; w = w->next) {
                convert_toupper(w->name);
                convert_toupper(w->xunits);
                convert_toupper(w->yunits);
            }
            for (PZform* p = m->pz; p != nullptr; p = p->next) {
                convert_toupper(p->iport);
                convert_toupper(p->oport);
            }
        }
    }
}

// ---- the walk over the lines ----

char const* file_reader::field() {
    return dp_nxfield(f_);
}

char const* file_reader::name() {
    return dp_nxsignal(f_);
}

std::string file_reader::units_text() {
    return units_field(f_);
}

// The end of the data counts as the end of a line, so loops that wait for a line's end also stop
// at the end of the file.
bool file_reader::ended() const {
    return dp_eolnflag != 0 || dp_eofflag != 0;
}

bool file_reader::data_ended() const {
    return dp_eofflag != 0;
}

// Does not look at ended(), so the count may run over a line's end. Callers rely on the fixed
// shape of the lines and test ended() afterwards where it matters.
void file_reader::skip_fields(int n) {
    for (int i = 0; i < n; ++i) {
        dp_nxfield(f_);
    }
}

// Reads nothing if the last field already ended the line. That keeps the following line untouched
// when a caller has just consumed the final field.
void file_reader::skip_to_line_end() {
    while (!ended()) {
        dp_nxfield(f_);
    }
}

// Text from field() or name() must pass through here, or into a std::string, before the next read
// overwrites the buffer. The copy lives in the arena, so nobody frees it.
char* file_reader::copy(std::string_view text) {
    return cx_.mem.copy(text);
}

double file_reader::number(char const* text) {
    return dp_atof(cx_, text);
}

// Keeps the longest name length met so far in the context, across calls and files.
void file_reader::note_name(char const* text) {
    std::size_t const length = std::strlen(text);
    if (length > cx_.glMaxSigLen) {
        cx_.glMaxSigLen = length;
    }
}

// cut_lines() is compared with the count at the last warning, so several cut lines within one turn
// give a single message, and a turn without new ones gives none.
void file_reader::warn_cut_lines() {
    std::uint64_t const cut = cut_lines();
    if (cut != cx_.cut_lines_reported) {
        cx_.print(" WARNING : Line of more than %d characters in punch file (%s) cut to its first "
                  "%d\n",
                  DP_BUFSIZE - 1, pf_->name, DP_BUFSIZE - 1);
        cx_.cut_lines_reported = cut;
    }
}

int file_reader::read_all() {
    while (dp_eofflag == 0) {
        // Every turn must move on: a turn that left the line reader where it was (a shape no
        // step expects) passes over the line.
        std::int64_t const at = ftello(f_);
        // Together with the file position, the buffer index and the end-of-line flag show whether
        // a turn moved. The flag has to be part of the test because header_line may do no more
        // than clear it, and that counts as progress.
        int const index = dp_BUFindex;
        int const eoln = dp_eolnflag;
        // The character is looked at but not consumed: it chooses the handler, which then reads
        // the "*" or "." itself as part of its first field.
        char const c = dp_nxchar();
        int result = 0;
        if (c == '\0') {
            dp_BUFreadLine(f_);
        } else if (c == '*') {
            result = header_line();
        } else if (c == '.') {
            control_statement();
        } else {
            result = data_line();
        }
        warn_cut_lines();
        if (result < 0) {
            return result;
        }
        if (dp_eofflag == 0 && ftello(f_) == at && dp_BUFindex == index && dp_eolnflag == eoln) {
            dp_BUFreadLine(f_);
        }
    }
    return 0;
}

int file_reader::header_line() {
    // The flag still stands from the previous line's last field. Left set, it would make ended()
    // true for this line before anything had been read from it.
    if (dp_eolnflag != 0) {
        dp_eolnflag = 0; // a fresh line: handled on the next turn
        return 0;
    }
    field();
    if (ended()) {
        dp_eolnflag = 0;
        return 0;
    }
    // Held as a std::string because the field() calls below reuse the buffer, and the keyword is
    // compared several more times after them.
    std::string const keyword = field();
    bool const keyword_ended = ended();
    // Marks the end of the results. Setting both flags stops read_all with 0 and makes ended()
    // true, so whatever follows in the file is not read as data.
    if (keyword == "---") {
        dp_eofflag = 1;
        dp_eolnflag = 1;
        return 0;
    }
    if (keyword == "ANALYSIS") {
        return keyword_ended ? 0 : section_header();
    }
    // Both values are kept pending for all waveforms of the section, and data_line copies them
    // into each one. section_header clears them, so they do not leak into the next section.
    if (keyword == "XUNITS" || keyword == "X_FUNCTION") {
        if (!keyword_ended) {
            char* value = copy(field());
            if (keyword == "X_FUNCTION") {
                xfunc_ = value;
            } else {
                xunits_ = value;
                // A TR section over a frequency axis holds Fourier results. Changing section_
                // makes the waveforms that follow count and compare as et_four, until the next
                // header sets the code anew.
                if (section_ == et_tr && (is(value, "FREQ") || is(value, "HERTZ"))) {
                    section_ = et_four;
                }
            }
            skip_to_line_end();
        }
        return 0;
    }
    if (keyword == "TITLE") {
        read_title();
        return 0;
    }
    if (keyword_ended) {
        return 0;
    }
    // Expects TPUNCH, TIME and a number in that order. The time waits in tpunch_ until data_line
    // gives it to the next pole-zero result.
    if (section_ == et_pz && keyword == "TRANSIENT") {
        if (is(field(), "TPUNCH") && !ended() && is(field(), "TIME") && !ended()) {
            tpunch_ = number(field());
        }
    }
    skip_to_line_end();
    return 0;
}

// The line after "* TITLE =" holds the title behind its first two characters ("* ").
void file_reader::read_title() {
    // After the last field of the "* TITLE" line the line reader already holds the next line in
    // dp_BUF, which is why the title is taken from the buffer directly.
    skip_to_line_end();
    if (data_ended()) {
        return;
    }
    std::size_t const length = std::strlen(dp_BUF);
    // "* amplifier" gives "amplifier", while a line of one character or none gives an empty title
    // instead of a pointer past its end.
    char const* text = dp_BUF + (length < 2 ? length : 2);
    if (rerun_ == nullptr) {
        cx_.print(" WARNING : Title before the first analysis header in punch file (%s), "
                  "ignored\n",
                  pf_->name);
    } else {
        rerun_->title = copy(text);
    }
    // Passes over the title line, which the walk would otherwise take for a header line, as it
    // begins with "*".
    dp_BUFreadLine(f_);
}

// Reads the header over its several lines, then either goes on with the current modify or starts a
// new one. A return of -1 ends the whole walk, so section_ may be set before the rest of the
// header has been checked.
int file_reader::section_header() {
    xunits_ = nullptr;
    xfunc_ = nullptr;
    std::string const analysis = field();
    int code = -1;
    for (auto const& s : csSections) {
        if (analysis == s.word) {
            code = s.code;
        }
    }
    if (code < 0) {
        cx_.print("ERROR : unknown analysis type in punch file (%s)\n", analysis.c_str());
        return -1;
    }
    section_ = code;
    skip_fields(2);
    std::string f = field();
    // The date and time are optional. When they are missing, f already holds the "*" that begins
    // the rerun part; when present, f is read again to reach it.
    if (f == "DATE") {
        cx_.rundate = copy(field());
        skip_fields(1);
        cx_.runtime = copy(field());
        f = field();
    }
    // syntax is carried along the chain, so after the first wrong word no further field is read
    // and the numbers keep their defaults until the error is reported.
    bool syntax = f == "*" && is(field(), "RERUN_NUMBER");
    int const rerun_number = syntax ? to_int(field()) : 0;
    syntax = syntax && is(field(), "TEMPERATURE");
    double const temperature = syntax ? number(field()) : 0.0;
    syntax = syntax && is(field(), "MODIFY");
    if (!syntax) {
        cx_.print("ERROR : nonstandard punch file syntax\n");
        return -1;
    }
    int const modify_number = to_int(field());
    skip_to_line_end();

    bool created = false;
    // Only the current rerun and modify are compared. Headers numbered 1/1, 1/1, 1/2, 2/1 give
    // rerun 1 with modifies 1 and 2, and rerun 2 with modify 1; the second 1/1 just adds another
    // section to the first modify. A number that comes back later gets a new record.
    if (rerun_ != nullptr && rerun_->number == rerun_number) {
        if (modify_ != nullptr && modify_->number == modify_number) {
            modify_->temperature = temperature;
            return 0;
        }
        MODIFYform* m = dp_MODIFYform_alloc(cx_);
        if (modify_ != nullptr) {
            modify_->next = m;
        } else {
            rerun_->modifies = m;
        }
        modify_ = m;
        created = true;
    } else {
        RERUNform* r = dp_RERUNform_alloc(cx_);
        r->number = rerun_number;
        if (rerun_ != nullptr) {
            rerun_->next = r;
        } else {
            pf_->reruns = r;
        }
        rerun_ = r;
        modify_ = dp_MODIFYform_alloc(cx_);
        r->modifies = modify_;
        created = true;
    }
    if (created) {
        modify_->number = modify_number;
        modify_->temperature = temperature;
        // The tails point into the previous modify. If they were kept, the first result of the new
        // one would be linked to the old lists.
        last_wform_ = nullptr;
        last_pz_ = nullptr;
        last_tr_force_ = nullptr;
        last_pss_force_ = nullptr;
        // The counters still hold the results of the modify before this one, so they are reported
        // before the new one is announced. For the first header of a file there is nothing to
        // report.
        if (reported_) {
            print_signal_totals(cx_);
        }
        reported_ = true;
        if (cx_.pch_index == 0) {
            cx_.print("  Reading rerun %d modify %d :\n", rerun_number, modify_number);
        }
    }
    return 0;
}

// Statements may come before the first header, and their values need a modify to hang on. The
// record keeps number 0 and the unknown temperature. section_ stays -1, so a data line here is
// still an error.
void file_reader::ensure_rerun() {
    if (rerun_ != nullptr) {
        return;
    }
    rerun_ = dp_RERUNform_alloc(cx_);
    pf_->reruns = rerun_;
    modify_ = dp_MODIFYform_alloc(cx_);
    rerun_->modifies = modify_;
}

// The result readers leave the position behind what they consumed, so each branch simply returns
// to the walk. A ".IN" that ends its line without a type falls through to the warning at the end.
void file_reader::control_statement() {
    ensure_rerun();
    std::string const statement = field();
    signal_counters& n = cx_.counts;
    if (statement == ".IN" && !ended()) {
        std::string const type = field();
        if (type == "TR") {
            // The list is assigned, not appended: a second .IN TR in the same modify takes the
            // place of the first. PSS and OP work the same way.
            modify_->intr = dp_read_isoln(et_intr);
            ++n.INTRcnt;
            if (cx_.debug & 1) {
                print_isoln(cx_, rerun_, modify_, modify_->intr, et_intr);
            }
        } else if (type == "PSS") {
            modify_->inpss = dp_read_isoln(et_inpss);
            ++n.INPSScnt;
            if (cx_.debug & 1) {
                print_isoln(cx_, rerun_, modify_, modify_->inpss, et_inpss);
            }
        } else if (type == "OP") {
            modify_->inop = dp_read_isoln(et_inop);
            ++n.INOPcnt;
            if (cx_.debug & 1) {
                print_isoln(cx_, rerun_, modify_, modify_->inop, et_inop);
            }
        } else if (type == "DC") {
            INDCform* indc = dp_INDCform_alloc(cx_);
            modify_->indc = indc;
            indc->first = dp_read_isoln(et_indc1);
            ++n.INDCcnt;
            // Comment lines may stand between the two DC statements and are passed over before the
            // second is looked for.
            while (!data_ended() && dp_nxchar() == '*') {
                dp_BUFreadLine(f_);
            }
            if (!data_ended()) {
                // The statement of the last point follows; anything else is left for the walk.
                dp_BUFmark(f_);
                bool const last = is(field(), ".IN") && !ended() && is(field(), "DC");
                if (last) {
                    indc->second = dp_read_isoln(et_indc2);
                    ++n.INDCcnt;
                } else {
                    // Puts back the fields read while looking, so that the walk sees the line from
                    // its start.
                    dp_BUFrestore(f_);
                }
            }
            if (cx_.debug & 1) {
                print_isoln(cx_, rerun_, modify_, indc->first, et_indc1);
                print_isoln(cx_, rerun_, modify_, indc->second, et_indc2);
            }
        } else {
            skip_to_line_end();
        }
        return;
    }
    if (statement == ".FORCE") {
        // Blocks outside a TR section all go to the pss_force list, and their type then tells a
        // PSS block (6) from one of another section.
        bool const tr = section_ == et_tr;
        TPsoln* block = dp_read_TPsoln(section_);
        // The reader has already printed its warning and passed over the line, so there is nothing
        // to link or count.
        if (block == nullptr) {
            return;
        }
        if (tr) {
            block->type = et_tr_force;
            (last_tr_force_ != nullptr ? last_tr_force_->next : modify_->tr_force) = block;
            last_tr_force_ = block;
            ++n.TRFORCEcnt;
        } else {
            block->type = section_ == et_pss ? et_pss_force : section_;
            (last_pss_force_ != nullptr ? last_pss_force_->next : modify_->pss_force) = block;
            last_pss_force_ = block;
            ++n.PSSFORCEcnt;
        }
        if (cx_.debug & 1) {
            print_tpsoln(cx_, rerun_, modify_, block);
        }
        return;
    }
    cx_.print(" WARNING : Unknown control statement in punch file (%s), ignored\n", pf_->name);
    skip_to_line_end();
}

// Any section other than -1 comes from a header that was read in full, so modify_ is set in all
// the cases below the first.
int file_reader::data_line() {
    switch (section_) {
    case -1:
        cx_.print("ERROR : illegal punch file format - unrecognized analysis type\n");
        cx_.print("        or missing/incomplete punch file header.\n");
        return -1;
    case et_op:
        // The new values are put in front of the list, so the current head goes in and the new
        // head comes back. Several turns in one section thus build a single list.
        modify_->op = dp_read_op(modify_->op);
        if (cx_.debug & 1) {
            print_isoln(cx_, rerun_, modify_, modify_->op, et_op);
        }
        return 0;
    case et_pz: {
        PZform* p = dp_read_pzform();
        // Counted even when the result turns out malformed and is dropped.
        ++cx_.counts.PZcnt;
        if (p != nullptr) {
            p->tpunch = tpunch_;
            // The force time belongs to one result. Cleared here, it leaves later ones at 0 unless
            // another TRANSIENT line comes.
            tpunch_ = 0.0;
            (last_pz_ != nullptr ? last_pz_->next : modify_->pz) = p;
            last_pz_ = p;
            if (cx_.debug & 1) {
                print_pzform(cx_, rerun_, modify_, p);
            }
        }
        return 0;
    }
    default: {
        // The result is never null: a section that cannot hold waveforms ends the run with
        // fatal_exit inside the reader.
        Wform* w = dp_read_wform(section_);
        (last_wform_ != nullptr ? last_wform_->next : modify_->waveforms) = w;
        last_wform_ = w;
        // Each waveform gets its own copy, because convert_signal_names changes unit texts in
        // place. The copies are made before the index and debug lines are printed.
        w->xunits = xunits_ != nullptr ? copy(xunits_) : nullptr;
        w->xfunc = xfunc_ != nullptr ? copy(xfunc_) : nullptr;
        if (cx_.pch_index != 0) {
            print_wform_index(cx_, rerun_, modify_, w);
        }
        if (cx_.debug & 1) {
            print_wform(cx_, rerun_, modify_, w);
        }
        return 0;
    }
    }
}

} // namespace punchcmp
