// The readers of each kind of result: the values of ".IN" statements and ".FORCE" blocks,
// operating-point values, waveforms (text and binary) and pole-zero results.
#include "fatal.h"
#include "reader.h"
#include "reader_impl.h"

#include "line_reader.h"
#include "pch/dp_buffer.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace punchcmp {

using namespace pch_comparer;

namespace {

bool is(char const* text, char const* word) {
    return std::strcmp(text, word) == 0;
}

// The value counter of an ".IN" statement's kind (the two DC statements share one).
int& value_counter(signal_counters& n, int code) {
    switch (code) {
    case et_inop:
        return n.INOPsigcnt;
    case et_intr:
        return n.INTRsigcnt;
    case et_inpss:
        return n.INPSSsigcnt;
    // Both et_indc1 and et_indc2 arrive here, so the second DC statement restarts the count of the
    // first.
    default:
        return n.INDCsigcnt;
    }
}

// The waveform counter of a section code, or null for a code no waveform belongs to.
int* waveform_counter(signal_counters& n, int code) {
    switch (code) {
    case et_ac:
        return &n.ACcnt;
    case et_noise:
        return &n.NOcnt;
    case et_dc:
        return &n.DCcnt;
    case et_tr:
        return &n.TRcnt;
    case et_four:
        return &n.FOcnt;
    case et_mr:
        return &n.MRcnt;
    case et_pss:
        return &n.PSScnt;
    case et_pac:
        return &n.PACcnt;
    case et_pxf:
        return &n.PXFcnt;
    case et_pnoise:
        return &n.PNOISEcnt;
    case et_xf:
        return &n.XFcnt;
    case et_stb:
        return &n.STBcnt;
    // Includes et_disto, which no section has as its code: distortion waveforms arrive as AC and
    // are moved to their own counter in dp_read_wform.
    default:
        return nullptr;
    }
}

} // namespace

double file_reader::binary_value(int format) {
    return BINrdFLT(f_, format);
}

int file_reader::data_format() {
    // Takes the rest of the line straight from the buffer. Reading the word with field() would
    // make the line reader go on to the next line and swallow the binary data as text.
    std::string word = dp_BUF + dp_BUFindex;
    // Drops trailing blanks and a carriage return. If the word is all blanks, find_last_not_of
    // gives npos, npos + 1 is 0, and the whole text is erased.
    word.erase(word.find_last_not_of(" \t\r") + 1);
    if (word == "BINARY") {
        return et_binary;
    }
    if (word == "BINARY_DBL") {
        return et_binary_dbl;
    }
    cx_.print("ERROR : nonstandard punch file syntax - unknown data format (%s)\n", word.c_str());
    throw fatal_exit();
}

// The file's data format: text waveforms beside 4-byte binary ones make it binary (such files
// are written), while 8-byte data beside any other format make it inconsistent.
void file_reader::note_format(int format) {
    int& seen = cx_.fsDataFormat;
    if (seen == et_no_format || seen == format) {
        seen = format;
    } else if (seen == et_binary_dbl || format == et_binary_dbl) {
        // seen keeps its value, since readfile looks at the error flag first.
        cx_.fsFormatErr = 1;
    } else {
        seen = et_binary; // text and binary
    }
}

void file_reader::finish_binary_data() {
    // The flag was set by the end marker within the values, not by the line reader, and has to be
    // cleared before the next line is read.
    dp_eolnflag = 0;
    if (data_ended()) {
        return;
    }
    // Behind the values come any number of NULs and blanks, then one other character, then the
    // newline. Anything else means that the position in the file is lost, and the data are treated
    // as ended.
    int c = std::getc(f_);
    while (c == '\0' || c == ' ') {
        c = std::getc(f_);
    }
    if (c != EOF && std::getc(f_) == '\n') {
        dp_BUFreadLine(f_);
        return;
    }
    dp_eofflag = 1;
    dp_eolnflag = 1;
}

// The values of a statement or block to the end of its logical line: names with their values,
// kinds set by keywords (NODE, INTERNAL; in a .FORCE block also IND and CAP, and there a keyword
// naming the kind in force is a value's name). An INTERNAL value's name joins the device and
// the node with ",".
Isoln* file_reader::read_values(int type, int& counter, bool block) {
    Isoln* first = nullptr;
    Isoln* last = nullptr;
    // Starting a block at 0 lets its first NODE count as a keyword. With et_node here, that word
    // would equal the kind in force and be taken for a value's name.
    int kind = block ? 0 : et_node; // in a block, none in force yet
    for (;;) {
        std::string n = name();
        int const keyword = n == "NODE"           ? et_node
                            : n == "INTERNAL"     ? et_internal
                            : block && n == "IND" ? et_inductor
                            : block && n == "CAP" ? et_capacitor
                                                  : 0;
        // In a block, the fields NODE a 1 NODE 2 give a node "a" with value 1 and a node called
        // "NODE" with value 2. In an .IN statement the second NODE would be a keyword again.
        if (keyword != 0 && !(block && keyword == kind)) {
            kind = keyword;
            if (ended()) {
                break;
            }
            continue;
        }
        // A name that ends the line has no value behind it and is dropped.
        if (ended()) {
            break;
        }
        // Values that come before any keyword in a block are nodes.
        int const value_kind = kind != 0 ? kind : et_node;
        if (value_kind == et_internal) {
            // The fields q1 and c give the name "q1,c". If the line ends with the second part, no
            // value follows and nothing is stored.
            n += ',';
            n += name();
            if (ended()) {
                break;
            }
        }
        Isoln* v = dp_Isoln_alloc(cx_);
        v->name = copy(n);
        v->kind = value_kind;
        v->type = type;
        v->value = number(field());
        note_name(v->name);
        ++counter;
        (last != nullptr ? last->next : first) = v;
        last = v;
        // Tested after the value is stored, because the last value of the line ends it and still
        // counts.
        if (ended()) {
            break;
        }
    }
    return first;
}

// Reads the values of one .IN statement and returns them in file order, or null when the line ends
// before the first. The counter restarts here, so it tells the size of the latest statement.
Isoln* file_reader::dp_read_isoln(int code) {
    int& counter = value_counter(cx_.counts, code);
    counter = 0;
    field(); // "NODE"
    // A comment may follow the first word, and its eight fields are passed over to reach the
    // names.
    if (dp_nxchar() == '*') {
        skip_fields(8);
    }
    if (ended()) {
        return nullptr;
    }
    return read_values(code, counter, false);
}

// Reads one .FORCE block: a comment with its time, perhaps a RERUN part, perhaps a second comment
// with another time, then the values. Null means that the first comment did not have the expected
// shape. A block without values is still returned, and the caller counts it.
TPsoln* file_reader::dp_read_TPsoln(int section) {
    int& counter = section == et_tr ? cx_.counts.TRFORCEsigcnt : cx_.counts.PSSFORCEsigcnt;
    counter = 0;
    TPsoln* block = dp_TPsoln_alloc(cx_);
    bool shaped = dp_nxchar() == '*';
    if (shaped) {
        skip_fields(5);
        shaped = !ended() && is(field(), "TIME") && !ended();
    }
    if (!shaped) {
        cx_.print("WARNING : nonstandard punch file syntax in .force results - skipping\n");
        skip_to_line_end();
        return nullptr;
    }
    block->time = number(field());
    if (!ended()) {
        // The RERUN part is optional, so the fields are read on trial. If the second is not RERUN,
        // the reader goes back and they are read again as the second comment or the first values.
        dp_BUFmark(f_);
        field();
        bool const rerun = !ended() && is(field(), "RERUN");
        if (rerun) {
            skip_fields(2);
        } else {
            dp_BUFrestore(f_);
        }
    }
    if (dp_nxchar() == '*') {
        field();
        if (ended()) {
            return block;
        }
        field();
        block->time2 = number(field());
        skip_fields(2);
    }
    if (ended()) {
        return block;
    }
    // Force values carry type -1, since they belong to no .IN statement; the kind of block is kept
    // in the TPsoln.
    block->values = read_values(-1, counter, true);
    return block;
}

// Reads values until a line ends the data or the next one begins with "*", putting each in front
// of head. The order is therefore newest first, and with nothing read head comes back unchanged.
Isoln* file_reader::dp_read_op(Isoln* head) {
    // Declared outside the loop, so a DATA word seen at one value also holds for the later ones
    // that have none.
    int format = et_text;
    for (;;) {
        Isoln* v = dp_Isoln_alloc(cx_);
        v->name = copy(name());
        note_name(v->name);
        if (ended()) {
            break; // a name alone has no value
        }
        std::string f = field();
        if (f == "YUNITS" && !ended()) {
            v->yunits = copy(units_text());
            // If the units ended the line, f is left empty; another field() would take text from
            // the next line.
            f = ended() ? std::string() : std::string(field());
        }
        if (f == "DATA") {
            format = data_format();
        }
        bool have = false;
        if (format != et_text) {
            // Each value is stored as a pair whose first half is read and dropped. If that read
            // meets the end marker, there is no value.
            binary_value(format); // the abscissa
            if (dp_eolnflag == 0) {
                v->value = binary_value(format);
                have = !data_ended();
            }
            int c = 0;
            // Whatever remains up to the newline is passed over in the stream itself, as the line
            // reader's buffer does not hold the binary part.
            while ((c = std::getc(f_)) != EOF && c != '\n') {
            }
            if (c == EOF) {
                dp_eofflag = 1;
                dp_eolnflag = 1;
            } else if (!data_ended()) {
                dp_BUFreadLine(f_);
            }
        } else if (!ended()) {
            // f already holds the abscissa, which is not kept, so the value is the field after it:
            // for the fields out, 0 and 3.3 the value is 3.3.
            v->value = number(field());
            have = true;
        }
        // A record without a value is not linked or counted, though its name has already been
        // noted for the width.
        if (have) {
            v->next = head;
            head = v;
            ++cx_.counts.OPcnt;
        }
        if (ended() || dp_nxchar() == '*') {
            break;
        }
    }
    // An end marker may have left the flag set, and the walk would take it for the end of a text
    // line.
    if (format != et_text) {
        dp_eolnflag = 0;
    }
    return head;
}

// Reads a waveform in three steps: its name, the optional delay and units, then the points as text
// or binary. It either returns a record, possibly without points, or throws.
Wform* file_reader::dp_read_wform(int section) {
    Wform* w = dp_Wform_alloc(cx_);
    w->type = section;
    // Has to be taken before the name is read, since reading may move on to another line.
    w->offset = line_start(f_);
    w->name = copy(dp_nxString(f_));
    note_name(w->name);
    int* counter = waveform_counter(cx_.counts, section);
    if (counter == nullptr) {
        cx_.print("ERROR in dp_read_wform, unknown or unexpected analysis type\n\n");
        throw fatal_exit();
    }
    ++*counter;

    // F: the field examined; have_f false once the waveform's line has ended without data.
    std::string f = name();
    bool have_f = true;
    bool f_ended = ended();
    // Goes on only within the waveform's line. If f was its last field, have_f becomes false and
    // nothing is read, which keeps the next line for the walk.
    auto next = [&]() {
        have_f = !f_ended;
        f = have_f ? std::string(field()) : std::string();
        f_ended = ended();
    };
    auto units = [&]() {
        if (!f_ended) {
            w->yunits = copy(units_text());
            f_ended = ended();
        }
        next();
    };
    auto delay = [&]() {
        // F is "PWL" and DELAY follows: the delay, then perhaps the units.
        field();
        if (!ended()) {
            w->tshift = number(field());
        }
        f_ended = ended();
        next();
        if (have_f && f == "YUNITS") {
            units();
        }
    };
    if (section == et_tr || section == et_mr || section == et_pss) {
        if (f == "PWL" && !f_ended) {
            dp_BUFmark(f_);
            bool const is_delay = is(field(), "DELAY");
            // Goes back in both cases: delay() expects to read the word DELAY itself.
            dp_BUFrestore(f_);
            if (is_delay) {
                delay();
            }
        } else if (f == "YUNITS") {
            units();
        } else if (f != "DATA" && !f_ended) {
            // Two node names and then the PWL form.
            dp_BUFmark(f_);
            name();
            bool const pwl = !ended() && is(field(), "PWL") && !ended();
            // For the fields n1, n2, PWL, DELAY and 1e-9, f is n1 and the rest is looked at on
            // trial. If the form matches, the reader goes back and steps over n2 and PWL, so that
            // delay() starts at DELAY as in the short form.
            if (pwl && is(field(), "DELAY")) {
                dp_BUFrestore(f_);
                name();
                field(); // "PWL"
                f_ended = false;
                delay();
            } else {
                dp_BUFrestore(f_);
            }
        }
    } else if (f == "YUNITS") {
        units();
        // Noise and distortion results can stand in an AC section and are told apart by their
        // units. The count made above is moved along with the type, so that the totals agree with
        // the records.
        if (section == et_ac && w->yunits != nullptr) {
            char const* u = w->yunits;
            if (is(u, "V/SQRT(HZ)")) {
                w->type = et_noise;
                --cx_.counts.ACcnt;
                ++cx_.counts.NOcnt;
            } else if (is(u, "HD2") || is(u, "HD3") || is(u, "SIM2") || is(u, "DIM2") ||
                       is(u, "DIM3")) {
                w->type = et_disto;
                --cx_.counts.ACcnt;
                ++cx_.counts.DIcnt;
            }
        }
    }

    if (have_f && f == "DATA") {
        w->format = data_format();
    }
    note_format(w->format);
    bool const keep = cx_.pch_index == 0;
    // The buffer in the context is shared by all waveforms, so it is emptied here and the points
    // are copied out at the end.
    std::vector<PT>& points = cx_.scratch_points;
    points.clear();
    auto add = [&](double x, double y) {
        // numpts is an int; at its limit add refuses the point and both reading loops stop instead
        // of overflowing.
        if (w->numpts == INT_MAX) {
            return false;
        }
        ++w->numpts;
        // Index mode counts the points but keeps neither them nor the extremes. A NaN fails all
        // four comparisons and so leaves the extremes alone.
        if (keep) {
            w->xmin = x < w->xmin ? x : w->xmin;
            w->xmax = x > w->xmax ? x : w->xmax;
            w->ymin = y < w->ymin ? y : w->ymin;
            w->ymax = y > w->ymax ? y : w->ymax;
            points.push_back(PT{x, y});
        }
        return true;
    };
    if (w->format == et_text) {
        if (have_f) {
            // f was read while looking for the options, and is the first x.
            double x = number(f.c_str());
            bool line_ended = f_ended;
            while (!line_ended) {
                char const* y_text = field();
                // The flag is saved with each field, and an x that ends the line leaves the loop
                // without a point: 0 1 1 2 2 gives (0,1) and (1,2), and the last 2 is dropped.
                line_ended = ended();
                if (!add(x, number(y_text)) || line_ended) {
                    break;
                }
                char const* x_text = field();
                line_ended = ended();
                x = number(x_text);
            }
        }
    } else {
        for (;;) {
            double const x = binary_value(w->format);
            // The end marker stands where the next x would be, so the value just read is not part
            // of a point.
            if (dp_eolnflag != 0) {
                break;
            }
            double const y = binary_value(w->format);
            if (data_ended() || !add(x, y) || dp_eolnflag != 0) {
                break;
            }
            // One extra byte follows each group of ten points. It is passed over after points 10,
            // 20, 30 and so on, or the next x would be read one byte off.
            if (w->numpts % 10 == 0) {
                std::getc(f_);
            }
        }
        finish_binary_data();
    }
    if (keep) {
        w->points = cx_.mem.copy(points.data(), points.size());
    }
    return w;
}

// Reads the two ports, the value and four lists in a fixed order. shaped starts true and never
// returns to true once false, so after the first mismatch the remaining steps read nothing and the
// code goes straight to the recovery at the end.
PZform* file_reader::dp_read_pzform() {
    PZform* p = dp_PZform_alloc(cx_);
    // The ports are whole lines, so they are taken from the buffer instead of field by field.
    p->iport = copy(dp_BUF);
    dp_BUFreadLine(f_);
    p->oport = copy(dp_BUF);
    dp_BUFreadLine(f_);
    bool shaped = !data_ended();
    auto expect = [&](char const* word) {
        shaped = shaped && !data_ended() && is(field(), word);
        return shaped;
    };
    if (shaped) {
        std::string const type = field();
        shaped = type == "V" || type == "I";
        p->pztype = type == "V" ? 1 : 2;
        if (shaped) {
            p->pzval = number(field());
        }
    }
    // "* SIGNIFICANT POLES" and its list, or "* NO SIGNIFICANT POLES"; the same for zeros.
    auto significant = [&](char const* roots, TRI*& list) {
        if (!shaped) {
            return;
        }
        field(); // "*"
        std::string const word = field();
        if (word == "SIGNIFICANT") {
            if (expect(roots)) {
                list = dp_read_TRI_list();
            }
        } else if (word == "NO") {
            // Passes over the two words behind "NO"; the list stays null.
            skip_fields(2);
        } else {
            shaped = false;
        }
    };
    // "* FOLLOWING POLES ARE CANCELLED BY ZEROS (...)", perhaps a "#" heading, and its list.
    auto cancelled = [&](char const* roots, TRI*& list) {
        if (!shaped) {
            return;
        }
        field(); // "*"
        std::string const word = field();
        if (word == "FOLLOWING") {
            if (expect(roots)) {
                skip_fields(5);
                // The field may already be the first number of the list, so it is read on trial
                // and given back unless it begins with "#".
                dp_BUFmark(f_);
                if (field()[0] != '#') {
                    dp_BUFrestore(f_);
                }
                list = dp_read_TRI_list();
            }
        } else if (word == "NO") {
            skip_fields(2);
        } else {
            shaped = false;
        }
    };
    significant("POLES", p->sig_poles);
    significant("ZEROS", p->sig_zeros);
    cancelled("POLES", p->canc_poles);
    cancelled("ZEROS", p->canc_zeros);
    if (shaped) {
        field(); // "*"
        expect("END");
    }
    if (shaped) {
        // Passes over what is left of the END line, so that the walk starts on a fresh one.
        dp_BUFreadLine(f_);
        return p;
    }
    cx_.print("WARNING : nonstandard punch file syntax in pole-zero results - skipping\n");
    // On to the next section header that follows a line whose last field does not begin with
    // "V"; the walk then reads that header.
    while (!data_ended()) {
        std::string last;
        do {
            last = field();
        } while (!ended());
        if (data_ended()) {
            break;
        }
        if (dp_nxchar() == '*' && last[0] != 'V') {
            // The header is only looked at and then given back, since section_header has to read
            // it from its beginning. For an empty last field, last[0] is the terminating NUL,
            // which differs from "V".
            dp_BUFmark(f_);
            field();
            bool const header = !ended() && is(field(), "ANALYSIS");
            dp_BUFrestore(f_);
            if (header) {
                break;
            }
        }
    }
    return nullptr;
}

// Reads groups of three numbers until a "*" or the end of the data, without regard to line ends:
// six numbers give two entries. Returns null when a "*" comes at once.
TRI* file_reader::dp_read_TRI_list() {
    TRI* first = nullptr;
    TRI* last = nullptr;
    while (!data_ended() && dp_nxchar() != '*') {
        TRI* t = dp_TRI_alloc(cx_);
        t->magnitude = number(field());
        t->phase = number(field());
        t->q = number(field());
        (last != nullptr ? last->next : first) = t;
        last = t;
    }
    return first;
}

} // namespace punchcmp
