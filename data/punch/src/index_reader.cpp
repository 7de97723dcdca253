// The index table of a punch file read into memory, and the header queries over it.
#include "pch_state.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace pch {

namespace {

bool starts_with(std::string const& s, char const* prefix) {
    return s.rfind(prefix, 0) == 0;
}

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

// Only blanks are cut; tabs and other white space stay.
std::string trim(std::string const& s) {
    std::size_t const b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
        return {};
    }
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Values outside the 32-bit range are clamped instead of wrapping: "3000000000" gives 2147483647.
// Text without leading digits gives 0.
std::int32_t to_int32(std::string const& s) {
    long long const v = std::strtoll(s.c_str(), nullptr, 10);
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(v);
}

} // namespace

// Keeps the line end, so a caller can tell a complete line from a last one cut off by the end of
// the file. False means that nothing at all was left to read.
bool read_raw_line(std::FILE* f, std::string& line) {
    line.clear();
    int c = 0;
    while ((c = getc_unlocked(f)) != EOF) {
        if (c == '\n') {
            line += '\n';
            return true;
        }
        // Characters beyond csMaxLine are dropped but still consumed, so the next call starts at
        // the next real line and not in the middle of this one.
        if (line.size() < csMaxLine) {
            line += static_cast<char>(c);
        }
    }
    return !line.empty();
}

namespace {

// Reads the index table line by line; fields may run on over "*$-" continuation lines.
struct cursor {
    std::FILE* f = nullptr;
    std::string line; // current physical line without its line end
    // Position 0 doubles as the sign that the previous logical line has ended and this line is
    // still unread. A parser that starts on a line therefore sets pos to 3, past its marker,
    // before it asks for fields.
    std::size_t pos = 0;
    std::uint64_t lines = 0; // lines read so far, to guarantee progress
    bool eof = false;

    void set(std::string raw) {
        if (!raw.empty() && raw.back() == '\n') {
            raw.pop_back();
        }
        line = std::move(raw);
        pos = 0;
        ++lines;
    }
    bool next() {
        std::string raw;
        if (!read_raw_line(f, raw)) {
            line.clear();
            pos = 0;
            eof = true;
            // The end of the file counts as progress too. The emptied line then has no marker
            // character, which makes the loop in read_index_table stop with an error.
            ++lines;
            return false;
        }
        set(std::move(raw));
        return true;
    }
    bool at_line_start() const { return pos == 0; }

    // The next field: separators are skipped, characters collected up to the next separator.
    // At the end of a physical line the field goes on over a "*$-" line; any other line ends it
    // and becomes the current line, read from its start.
    std::string field(char const* seps) {
        // Collects over physical lines: "AB" at the end of one line and "*$-CD EF" on the next
        // give "ABCD" with a blank as separator. Leading separators are skipped because out is
        // still empty there, so a run of them never yields an empty field.
        std::string out;
        for (;;) {
            if (pos >= line.size()) {
                if (eof) {
                    return out;
                }
                bool got = false;
                // Blank lines are passed over, so one lying between a line and its continuation
                // does not break the field.
                do {
                    got = next();
                } while (got && line.empty());
                if (got && starts_with(line, "*$-")) {
                    // Skips the "*$-" marker; without this its characters would become part of the
                    // field.
                    pos = 3;
                    continue;
                }
                return out;
            }
            char const c = line[pos];
            // strchr also finds the terminator of seps, so a zero byte in the line has to be
            // excluded first or it would count as a separator.
            if (c != '\0' && std::strchr(seps, c) != nullptr) {
                ++pos;
                if (!out.empty()) {
                    return out;
                }
                continue;
            }
            out += c;
            ++pos;
        }
    }
    // As field, but empty once the logical line has ended.
    std::string next_field(char const* seps) {
        // Once field has run into the next line, pos is 0. Calling field again would then take
        // text of that new line for a missing field of the old one.
        return at_line_start() ? std::string() : field(seps);
    }
    // The rest of the logical line, blanks inside kept, over "*$-" lines; empty once the
    // logical line has ended. The line after it becomes the current line, as after field.
    std::string rest() {
        if (at_line_start()) {
            return {};
        }
        std::string out;
        for (;;) {
            if (pos >= line.size()) {
                if (eof) {
                    break;
                }
                bool got = false;
                do {
                    got = next();
                } while (got && line.empty());
                if (got && starts_with(line, "*$-")) {
                    pos = 3;
                    continue;
                }
                break;
            }
            // Unlike field, nothing ends the text here but the logical line itself; blanks at both
            // ends are cut on return.
            out += line[pos++];
        }
        return trim(out);
    }
    // Moves on only if the parser is still inside its line. If field has already read ahead,
    // another next would lose an unread line.
    void finish_line() {
        if (!at_line_start()) {
            next();
        }
    }
};

struct keyword {
    char const* word;
    int code;
};

// Words are matched without regard to case. A Fourier analysis can be listed as FOUR or as TR with
// a frequency axis, which parse_header turns into code 7.
constexpr keyword csReadKeywords[] = {
    {"AC", 1}, {"NOISE", 3}, {"PZ", 4},   {"DC", 5},   {"TR", 6},      {"FOUR", 7}, {"OP", 8},
    {"MR", 9}, {"PSS", 10},  {"PAC", 11}, {"PXF", 12}, {"PNOISE", 13}, {"XF", 14},  {"STB", 15}};

int read_keyword(std::string const& word) {
    for (auto const& k : csReadKeywords) {
        if (iequals(word, k.word)) {
            return k.code;
        }
    }
    // No analysis has code 0, so it serves as the mark of an unknown word.
    return 0;
}

constexpr char const* csHeaderSeps = " ,=";

// This triple identifies an analysis when repeated headers are merged; title, temperature and
// units play no part.
bool same_run(analysis_entry const& a, analysis_entry const& b) {
    return a.code == b.code && a.rerun == b.rerun && a.modify == b.modify;
}

// An analysis header line ("*$;"); returns false on a header error (messages printed).
bool parse_header(cursor& c, punch_entry& entry, int& current) {
    analysis_entry a;
    // The fields come in a fixed order and those before FORMAT may be missing: f holds the next
    // unread name, and a test that fails leaves it for the following one. "RRN#=2 FORMAT=TEXT"
    // thus skips the type, modify and temperature steps.
    c.pos = 3;
    std::string f = c.field(csHeaderSeps);
    if (iequals(f, "ANTYPE")) {
        std::string const word = c.next_field(csHeaderSeps);
        a.code = read_keyword(word);
        if (a.code == 0) {
            message("ERROR: Unrecognized analysis type %s\n", word.c_str());
            set_error("unrecognized analysis type in index table");
            return false;
        }
        f = c.next_field(csHeaderSeps);
    }
    if (iequals(f, "RRN#")) {
        a.rerun = to_int32(c.next_field(csHeaderSeps));
        f = c.next_field(csHeaderSeps);
    }
    if (iequals(f, "MDF#")) {
        a.modify = to_int32(c.next_field(csHeaderSeps));
        f = c.next_field(csHeaderSeps);
    }
    if (iequals(f, "ANTEMP")) {
        a.temp = std::strtod(c.next_field(csHeaderSeps).c_str(), nullptr);
        f = c.next_field(csHeaderSeps);
    }
    if (!iequals(f, "FORMAT")) {
        message("ERROR: Unrecognized index table header format.\n");
        return false;
    }
    std::string const format = c.next_field(csHeaderSeps);
    // The encoding belongs to the whole file, so the last header that sets it wins. A header with
    // modify -1 leaves it alone, and so does an unknown format word.
    if (a.modify != -1) {
        if (iequals(format, "TEXT")) {
            entry.encoding = PCHAPI_TEXT;
        } else if (iequals(format, "BINARY")) {
            entry.encoding = PCHAPI_BINARY;
        } else if (iequals(format, "BINARY_DBL")) {
            entry.encoding = PCHAPI_BINARY_DBL;
        }
    }
    c.finish_line();

    if (starts_with(c.line, "*$;RUNDATE")) {
        // The cursor is at position 0 and '*', '$' and ';' are no separators, so this call
        // consumes "*$;RUNDATE" as a single field. If the line ends there, the cursor has moved on
        // and the date stays absent.
        c.field(csHeaderSeps);
        if (!c.at_line_start()) {
            a.run_date = c.field(csHeaderSeps);
        }
        if (iequals(c.next_field(csHeaderSeps), "RUNTIME") && !c.at_line_start()) {
            a.run_time = c.field(csHeaderSeps);
        }
        c.finish_line();
    }
    if (starts_with(c.line, "*$;X_UNITS")) {
        c.field(csHeaderSeps);
        std::string const units = c.next_field(csHeaderSeps);
        // The word NULL stands for absent units, which lets the defaults further down apply.
        if (!units.empty() && units != "NULL") {
            a.x_units = units;
        }
        if (iequals(c.next_field(csHeaderSeps), "X_FUNC")) {
            std::string const function = c.next_field(csHeaderSeps);
            if (!function.empty() && function != "NULL") {
                a.x_function = function;
            }
        }
        c.finish_line();
        // A transient listed with a frequency axis is a Fourier result: TR with X_UNITS=HERTZ
        // becomes code 7. This has to happen before the comparison with earlier analyses, which
        // looks at the code.
        if (a.code == 6 && a.x_units &&
            (iequals(*a.x_units, "FREQ") || iequals(*a.x_units, "HERTZ"))) {
            a.code = 7;
        }
    }
    if (!a.x_function) {
        a.x_function = "LINEAR";
    }
    if (!a.x_units) {
        // Codes outside these groups, such as 5 (DC), keep absent x units, since no default is
        // chosen for them.
        if (a.code == 1 || a.code == 3 || (a.code >= 11 && a.code <= 15)) {
            a.x_units = "HERTZ";
        } else if (a.code == 6 || a.code == 10) {
            a.x_units = "SECONDS";
        } else if (a.code == 9) {
            a.x_units = "MODIFY #";
        }
    } else if (iequals(*a.x_units, "FREQ")) {
        a.x_units = "HERTZ";
    }

    // The title line is compulsory and must be the current, unread line; a header line not fully
    // consumed fails here as well.
    if (!c.at_line_start() || !starts_with(c.line, "*$~")) {
        message("ERROR: Title missing in index table header.\n");
        return false;
    }
    std::string title = c.line.substr(3);
    // The loop stops on the first line after the title, which leaves the cursor where
    // read_index_table expects the next entry.
    while (c.next() && starts_with(c.line, "*$-")) {
        title += c.line.substr(3);
    }
    a.title = title;

    auto& list = entry.analyses;
    std::size_t const n = list.size();
    // A repeated header for the run just read opens no new analysis: its signals are added to the
    // earlier one, whose title and other header values stay.
    if (n >= 1 && same_run(list[n - 1], a)) {
        current = static_cast<int>(n - 1);
    } else if (n >= 2 &&
               ((a.code == 7 && list[n - 1].code == 6) || (a.code == 6 && list[n - 1].code == 7)) &&
               same_run(list[n - 2], a)) {
        // A transient and its Fourier results written alternately stay two analyses.
        current = static_cast<int>(n - 2);
    } else {
        list.push_back(std::move(a));
        current = static_cast<int>(list.size() - 1);
    }
    return true;
}

// A signal entry line ("*$@", or the legacy "*$:" and "*$,").
void parse_entry(cursor& c, analysis_entry& a) {
    char const kind = c.line[2];
    std::string name;
    opt_text alias;
    opt_text units;
    std::string offset;
    std::string points;
    if (kind == '@') {
        c.pos = 3;
        // Fields are told apart by their place alone: name, alias, offset, point count, units.
        // Trailing ones may be missing; a missing alias or units stays absent, a missing number
        // becomes 0.
        name = c.field(" ");
        if (std::string const v = c.next_field(" "); !v.empty()) {
            alias = v;
        }
        offset = c.next_field(" ");
        points = c.next_field(" ");
        // The units end the entry and may hold blanks ("REAL V").
        if (std::string const v = c.rest(); !v.empty()) {
            units = v;
        }
        c.finish_line();
    } else {
        // Names may hold commas: the position and count fields are the last ones of the line.
        std::string text = c.line.substr(3);
        // This reads ahead to the first line that is no continuation, so this branch needs no
        // finish_line.
        while (c.next() && starts_with(c.line, "*$-")) {
            text += c.line.substr(3);
        }
        // Cuts the text after the last comma off the end. For "V(A,B),1024,50" the calls give
        // points "50" and offset "1024", and "V(A,B)" is left as the name. When no comma remains,
        // the whole text is taken.
        auto take_last = [&text]() {
            std::size_t const p = text.rfind(',');
            std::string last = p == std::string::npos ? text : text.substr(p + 1);
            text = p == std::string::npos ? std::string() : text.substr(0, p);
            return trim(last);
        };
        // Only the ":" form carries units, as its very last field, so they must be taken before
        // the point count.
        if (kind == ':') {
            if (std::string const v = take_last(); !v.empty()) {
                units = v;
            }
        }
        points = take_last();
        offset = take_last();
        name = trim(text);
    }
    // Names are stored in upper case because find computes the bucket from an upper-case name, and
    // name_bucket depends on case.
    a.add_signal(to_upper(name), alias, std::strtoull(offset.c_str(), nullptr, 10),
                 to_int32(points), units);
}

} // namespace

// The result lies from 0 to csHashBuckets - 1. add_signal and find must both use it on the
// upper-case name, or a stored signal cannot be found.
int name_bucket(std::string const& upper_name) {
    // Unsigned arithmetic with the wrap-around of the signed original.
    std::uint32_t h = 0;
    for (unsigned char const c : upper_name) {
        // An arithmetic shift right by one, done on unsigned values: the top bit is kept as the
        // sign.
        std::uint32_t const shifted = (h >> 1) | (h & 0x80000000u);
        std::uint32_t const t = (shifted ^ h) + static_cast<std::uint32_t>(c) * 314159u;
        // For the name "A" the first round adds 65 * 314159 = 20420335 to 0; that is below the
        // limit tested next, so it is kept.
        h += t;
        auto const sh = static_cast<std::int32_t>(h);
        // Folds large positive values by subtracting 1073741789 once or twice: 2147483647 leaves r
        // = 1073741858, still too large, so h becomes 2147483647 - 2147483578 = 69. Negative
        // values are not folded.
        if (sh > 1073741788) {
            std::int32_t const r = sh - 1073741789;
            h = static_cast<std::uint32_t>(
                r < 1073741789 ? r : static_cast<std::int32_t>(h - 2147483578u));
        }
    }
    int const bucket = static_cast<std::int32_t>(h) % csHashBuckets;
    // A negative h gives a negative remainder, which is shifted into the valid range here.
    return bucket < 0 ? bucket + csHashBuckets : bucket;
}

void analysis_entry::add_signal(std::string name, opt_text alias, std::uint64_t offset,
                                std::int32_t npts, opt_text units) {
    int const bucket = name_bucket(name);
    // Each bucket is a linked list kept in indices: heads holds its newest signal and chain[i] the
    // one before signal i, with -1 as the end. If signals 0 and 3 share a bucket, the head is 3,
    // chain[3] is 0 and chain[0] is -1. The old head must be pushed to chain before it is
    // replaced.
    auto const [head, fresh] = heads.try_emplace(bucket, -1);
    chain.push_back(head->second);
    head->second = num_sigs();
    // The vectors are parallel: one index names the same signal in each, so every call must add
    // exactly one element to each of them.
    names.push_back(std::move(name));
    aliases.push_back(std::move(alias));
    offsets.push_back(offset);
    points.push_back(npts);
    yunits.push_back(std::move(units));
}

// Returns the signal's index, or -1 if there is none. The chain runs from newest to oldest, so of
// two signals with the same name the later one is found.
std::int32_t analysis_entry::find(std::string const& upper_name) const {
    auto const head = heads.find(name_bucket(upper_name));
    if (head == heads.end()) {
        return -1;
    }
    for (std::int32_t i = head->second; i >= 0; i = chain[static_cast<std::size_t>(i)]) {
        // Different names can share a bucket, so the name itself has to be compared. The
        // comparison ignores case, but the bucket does not: the argument must already be upper
        // case.
        if (strcasecmp(names[static_cast<std::size_t>(i)].c_str(), upper_name.c_str()) == 0) {
            return i;
        }
    }
    return -1;
}

int locate_index_table(punch_entry& entry, std::string& line) {
    auto& s = state();
    std::FILE* f = entry.fp;
    fseeko(f, 0, SEEK_END);
    off_t const size = ftello(f);
    int found = 0;
    off_t at = -1;
    // Looks backwards for the mark in front of the table's offset, at most 20 bytes from the end.
    // In a file ending in "!4096" and a line end, back = 1 meets the line end, 2 to 5 the digits
    // and 6 the '!'. Testing back against size keeps the position from going below 0 in short
    // files.
    for (off_t back = 1; back <= 20 && back <= size; ++back) {
        fseeko(f, size - back, SEEK_SET);
        int const c = getc_unlocked(f);
        if (c == '!' || c == ',') {
            found = c;
            at = size - back;
            break;
        }
    }
    if (found == 0) {
        // With calledfrom_rdinp set, the messages are left out; the error text and the result are
        // the same.
        if (!s.calledfrom_rdinp) {
            message("ERROR: Specified punch file does not contain a punch index table.\n");
            message("       Run add_punchindex command on this punch file and try again.\n");
        }
        set_error("Missing index table");
        return -2;
    }
    if (found == ',') {
        set_error("bad/obsolete index table");
        return -4;
    }
    auto corrupted = [&]() {
        std::fprintf(stderr, "ERROR: Specified punch file contains corrupted punch index table.\n");
        set_error("bad or corrupted index table");
        return -4;
    };
    std::string digits;
    // Reading the mark has left the stream just behind it, so the digits follow without another
    // seek.
    for (int c = getc_unlocked(f); c >= '0' && c <= '9' && digits.size() < 20;
         c = getc_unlocked(f)) {
        digits += static_cast<char>(c);
    }
    std::uint64_t const offset = std::strtoull(digits.c_str(), nullptr, 10);
    // The table must start before its own end mark. This also rejects numbers too large for 64
    // bits, which strtoull turns into its maximum.
    if (digits.empty() || offset >= static_cast<std::uint64_t>(at)) {
        return corrupted();
    }
    entry.table_offset = offset;
    fseeko(f, static_cast<off_t>(offset), SEEK_SET);
    std::string first;
    // The first line at the offset may hold anything, but the second must be exactly the heading
    // with its line end. A wrong offset or a cut-off file is normally noticed here.
    if (!read_raw_line(f, first) || !read_raw_line(f, line) ||
        line != std::string(csIndexHeading) + "\n") {
        return corrupted();
    }
    // One line after the heading is dropped and the one after it is handed back in line, as the
    // first that read_index_table interprets.
    read_raw_line(f, line);
    read_raw_line(f, line);
    return 0;
}

int read_index_table(int id, punch_entry& entry) {
    auto& s = state();
    double const started = (s.debug & 1) ? processor_seconds() : 0.0;
    std::string raw;
    int const located = locate_index_table(entry, raw);
    if (located != 0) {
        set_error("bad index table");
        return located;
    }
    // Set once the table has been located; the entries may still turn out to be bad.
    entry.has_index = true;
    cursor c;
    c.f = entry.fp;
    // locate_index_table has already read the first line, so it is handed to the cursor, and the
    // stream stands at the line after it.
    c.set(raw);
    int current = -1;
    int result = 0;
    for (;;) {
        std::uint64_t const before = c.lines;
        // Lines shorter than three characters have no kind and end the loop as an unrecognized
        // format. The same happens at the end of the file, so a table without its closing '!' line
        // gives -4.
        char const kind = c.line.size() >= 3 ? c.line[2] : '\0';
        if (kind == '!') {
            break;
        }
        if (kind == '$') {
            c.next();
        } else if (kind == ';') {
            if (!parse_header(c, entry, current)) {
                set_error("error reading index table headers");
                result = -4;
                break;
            }
        } else if ((kind == '@' || kind == ':' || kind == ',') && current >= 0) {
            parse_entry(c, entry.analyses[current]);
        } else {
            message("ERROR: Unrecognized index table format.\n");
            set_error("unrecognized index table format");
            result = -4;
            break;
        }
        // The parsers normally leave the cursor on the next unread line. If nothing was read, this
        // step forces progress, as the loop would otherwise see the same line forever.
        if (c.lines == before) {
            c.next();
        }
    }
    if (result == 0) {
        // Collects where the signals' data begin, over all analyses. Offsets 500, 100 and 500 with
        // the table at 900 give 100, 500, 900: sorting comes first because unique only drops equal
        // neighbours, and the table's offset is added last to close the list.
        auto& starts = entry.block_starts;
        for (auto const& a : entry.analyses) {
            starts.insert(starts.end(), a.offsets.begin(), a.offsets.end());
        }
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
        starts.push_back(entry.table_offset);
    }
    if (s.debug & 1) {
        std::fprintf(stderr, "\nTime to read index table (Id=%d): %7.2f seconds\n\n", id,
                     processor_seconds() - started);
    }
    return result;
}

char const* analysis_keyword(int code) {
    // Code 7 shares the word TR with code 6. parse_header tells the two apart again by the x
    // units, so a Fourier analysis listed as TR needs FREQ or HERTZ there. The order of the words
    // must follow the PCHAPI analysis codes.
    static char const* const words[] = {"UNKNOWN", "AC",     "DISTO", "NOISE", "PZ",  "DC",
                                        "TR",      "TR",     "OP",    "MR",    "PSS", "PAC",
                                        "PXF",     "PNOISE", "XF",    "STB"};
    return (code >= 1 && code <= 15) ? words[code] : "UNKNOWN";
}

char const* analysis_print_name(int code) {
    // Differs from analysis_keyword in codes 7 and 9, which get names of their own here: FOURIER
    // and MEASURE.
    static char const* const names[] = {"UNKNOWN", "AC",      "DISTO", "NOISE",   "PZ",  "DC",
                                        "TR",      "FOURIER", "OP",    "MEASURE", "PSS", "PAC",
                                        "PXF",     "PNOISE",  "XF",    "STB"};
    return (code >= 1 && code <= 15) ? names[code] : "UNKNOWN";
}

namespace {

// Filters of a variadic query: type, rerun and modify, ended by PCHAPI_END.
filter read_filters(va_list args) {
    filter f;
    // Reading stops at the first PCHAPI_END, since fetching an argument that was not passed is
    // undefined; filters not reached keep their initial state. The arguments 6, PCHAPI_ALL, 2
    // select code 6, any rerun and modify 2.
    int const type = va_arg(args, int);
    if (type == PCHAPI_END) {
        return f;
    }
    f.use_type = type != PCHAPI_ALL;
    f.type = type;
    int const rerun = va_arg(args, int);
    if (rerun == PCHAPI_END) {
        return f;
    }
    f.use_rerun = rerun != PCHAPI_ALL;
    f.rerun = rerun;
    int const modify = va_arg(args, int);
    if (modify == PCHAPI_END) {
        return f;
    }
    f.use_modify = modify != PCHAPI_ALL;
    f.modify = modify;
    return f;
}

char** new_list(std::vector<opt_text> const& texts) {
    // The extra zeroed element is the terminator. An empty input still gives a list, holding only
    // that NULL, so a null result means that no memory was left.
    auto** list = static_cast<char**>(std::calloc(texts.size() + 1, sizeof(char*)));
    if (list == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        list[i] = new_string(texts[i]);
    }
    return list;
}

sPunchInfo* new_info(analysis_entry const& a) {
    // Zeroed memory leaves the fields not set below, such as analysisComment, as NULL.
    auto* info = static_cast<sPunchInfo*>(std::calloc(1, sizeof(sPunchInfo)));
    if (info == nullptr) {
        return nullptr;
    }
    // new_list takes optional texts, while names are always present, hence the converted copy.
    std::vector<opt_text> names(a.names.begin(), a.names.end());
    info->sigNames = new_list(names);
    info->sigAliases = new_list(a.aliases);
    info->sigYunits = new_list(a.yunits);
    info->analysis = a.code;
    info->rerun = a.rerun;
    info->modify = a.modify;
    info->numSigs = a.num_sigs();
    info->temp = a.temp;
    info->xUnits = new_string(a.x_units);
    info->xFunction = new_string(a.x_function);
    info->runDate = new_string(a.run_date);
    info->runTime = new_string(a.run_time);
    info->title = new_string(a.title);
    return info;
}

// The analysis type is not compared: if a run holds several analyses, the first in file order
// answers for all of them.
analysis_entry const* find_run(punch_entry const& entry, int rerun, int modify) {
    for (auto const& a : entry.analyses) {
        if (a.rerun == rerun && a.modify == modify) {
            return &a;
        }
    }
    return nullptr;
}

char** sig_list(int id, int type, int rerun, int modify, bool aliases) {
    auto& s = state();
    char const* const fn = aliases ? "pchGetSigList2" : "pchGetSigList";
    punch_entry* entry = lookup(id);
    if (entry == nullptr) {
        set_error("bad argument to function");
        return nullptr;
    }
    // The result is one plain list that could not show which analysis a name came from, so
    // wildcards are refused.
    if (type == PCHAPI_ALL || rerun == PCHAPI_ALL || modify == PCHAPI_ALL) {
        message("%s: PCHAPI_ALL argument not allowed.  Must specify explicit\n", fn);
        message("               analysisType, rerun, and modify numbers.\n");
        set_error("bad argument to function");
        return nullptr;
    }
    double const started = (s.debug & 1) ? processor_seconds() : 0.0;
    char** list = nullptr;
    int count = 0;
    for (auto const& a : entry->analyses) {
        if (a.code == type && a.rerun == rerun && a.modify == modify) {
            std::vector<opt_text> texts;
            for (std::size_t i = 0; i < a.names.size(); ++i) {
                // Legacy entries carry no alias: their name stands in for it.
                texts.emplace_back(aliases ? a.aliases[i].value_or(a.names[i]) : a.names[i]);
            }
            list = new_list(texts);
            count = static_cast<int>(texts.size());
            // Only the first matching analysis is used.
            break;
        }
    }
    // An analysis that matches but has no signals gives an empty list, not this error.
    if (list == nullptr) {
        set_error("no signals found matching specifications");
    }
    if (s.debug & 1) {
        std::fprintf(stderr, "\n%s time (Id=%d): %7.2f seconds (%d signal(s))\n\n", fn, id,
                     processor_seconds() - started, count);
    }
    return list;
}

} // namespace

} // namespace pch

using namespace pch;

extern "C" {

sPunchInfo** pchGetInfo(int id, ...) {
    PCH_GUARD;
    auto& s = state();
    punch_entry* entry = lookup(id);
    if (entry == nullptr) {
        set_error("bad argument to function");
        return nullptr;
    }
    va_list args;
    va_start(args, id);
    filter const f = read_filters(args);
    // The filters are read completely before anything can return, so va_end is reached on every
    // path after va_start.
    va_end(args);
    double const started = (s.debug & 1) ? processor_seconds() : 0.0;
    std::vector<sPunchInfo*> found;
    for (auto const& a : entry->analyses) {
        if (f.matches(a)) {
            found.push_back(new_info(a));
            // With all_fixed, the first match ends the search, and later analyses are not looked
            // at.
            if (f.all_fixed()) {
                break;
            }
        }
    }
    // If nothing matches, the caller gets a list holding only the terminator; NULL is left for a
    // bad id or lack of memory.
    auto** list = static_cast<sPunchInfo**>(std::calloc(found.size() + 1, sizeof(sPunchInfo*)));
    if (list != nullptr) {
        std::copy(found.begin(), found.end(), list);
    }
    if (s.debug & 1) {
        std::fprintf(stderr, "\npchGetInfo time (Id=%d): %7.2f seconds (%d structure(s))\n\n", id,
                     processor_seconds() - started, static_cast<int>(found.size()));
    }
    return list;
}

// Counts how often the rerun number rises above all earlier ones: 1, 1, 2, 3, 2 gives 3. This
// equals the number of different reruns as long as new ones appear in ascending order from 1.
int pchGetNumReruns(int id) {
    PCH_GUARD;
    punch_entry* entry = lookup(id);
    if (entry == nullptr) {
        set_error("bad argument to function");
        return -1;
    }
    int count = 0;
    int maximum = 0;
    for (auto const& a : entry->analyses) {
        if (a.rerun > maximum) {
            ++count;
            maximum = a.rerun;
        }
    }
    return count;
}

// Works like pchGetNumReruns, except that a modify of -1 counts once and ends the count: 1, 2, -1
// gives 3.
int pchGetNumModifies(int id) {
    PCH_GUARD;
    punch_entry* entry = lookup(id);
    if (entry == nullptr) {
        set_error("bad argument to function");
        return -1;
    }
    int count = 0;
    int maximum = 0;
    for (auto const& a : entry->analyses) {
        if (a.modify > maximum) {
            ++count;
            maximum = a.modify;
        } else if (a.modify == -1) {
            ++count;
            break;
        }
    }
    return count;
}

// The two failures have different values: -1.0 for a bad id and -999.0 when no analysis has this
// rerun and modify.
double pchGetTemp(int id, int rerun, int modify) {
    PCH_GUARD;
    punch_entry* entry = lookup(id);
    if (entry == nullptr) {
        set_error("bad argument to function");
        return -1.0;
    }
    if (analysis_entry const* a = find_run(*entry, rerun, modify)) {
        return a->temp;
    }
    set_error("temperature not found");
    return -999.0;
}

char* pchGetTitle(int id, int rerun, int modify) {
    PCH_GUARD;
    punch_entry* entry = lookup(id);
    if (entry == nullptr) {
        set_error("bad argument to function");
        return nullptr;
    }
    if (analysis_entry const* a = find_run(*entry, rerun, modify)) {
        // An absent title comes back as a new empty string, so that NULL can stand for a failure.
        return new_string(a->title.value_or(""));
    }
    set_error("title not found");
    return nullptr;
}

// A signal present in several analyses is counted once for each of them.
int pchGetTotalNumSigs(int id) {
    PCH_GUARD;
    punch_entry* entry = lookup(id);
    if (entry == nullptr) {
        set_error("bad argument to function");
        return -1;
    }
    int total = 0;
    for (auto const& a : entry->analyses) {
        total += a.num_sigs();
    }
    return total;
}

char** pchGetSigList(int id, int analysisType, int rerun, int modify) {
    PCH_GUARD;
    return sig_list(id, analysisType, rerun, modify, false);
}

// Returns aliases in the same order as the names of pchGetSigList, so the two lists match entry by
// entry.
char** pchGetSigList2(int id, int analysisType, int rerun, int modify) {
    PCH_GUARD;
    return sig_list(id, analysisType, rerun, modify, true);
}

} // extern "C"
