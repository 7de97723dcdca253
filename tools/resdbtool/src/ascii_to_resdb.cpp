/*
 * Turns a line-based text of simulation results into a resdbapi repository, either at a directory
 * or as an object handed to the caller. read_ascii passes the stream through line_reader to
 * importer, whose state decides how a line is read: headers become set properties, signal list
 * entries become results, and value lines gather in one open point that is stored when the next
 * Xvalue or the end arrives. The "Analysis" line has to come first, because it creates the set
 * that the later steps write to. Signals have to be listed before their values, which are matched
 * by listed identifier or name. The directory form builds beside the target and renames into
 * place, so a failed import leaves a repository already there as it was.
 */
#include "ascii_to_resdb.h"

#include <resdbapi/exceptions.h>
#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/result.h>
#include <resdbapi/result_point.h>
#include <resdbapi/set.h>
#include <resdbapi/structure.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

namespace resdbtool {

namespace fs = std::filesystem;
namespace names = resdbapi::names;
namespace props = resdbapi::names::properties;
namespace members = resdbapi::names::members;

ascii_error::ascii_error(std::string const& source, std::uint64_t line, std::string const& what)
    : std::runtime_error("resdbtool::ascii_error: " + source +
                         (line != 0 ? ":" + std::to_string(line) : std::string()) + ": " + what) {}

namespace {

std::string s(std::string_view v) {
    return std::string(v);
}

// The result is a view into the caller's text and is valid only while that text lives. A text of
// blanks alone gives an empty view.
std::string_view trim(std::string_view v) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!v.empty() && blank(v.front())) {
        v.remove_prefix(1);
    }
    while (!v.empty() && blank(v.back())) {
        v.remove_suffix(1);
    }
    return v;
}

// The first word of a line.
std::string_view first_word(std::string_view line) {
    line = trim(line);
    auto const end = line.find_first_of(" \t");
    // Without a blank inside, the whole trimmed line is the word; an empty line gives an empty
    // word.
    return end == std::string_view::npos ? line : line.substr(0, end);
}

// A whole text that is a number of the classic C notation (nan and inf included).
bool to_number(std::string_view text, double& value) {
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    std::string const t(text);
    // strtod would skip leading white space and succeed, so such a text is refused beforehand.
    if (t.empty() || std::isspace(static_cast<unsigned char>(t.front()))) {
        return false;
    }
    // The programs never set a locale, so this reads the C notation. A value beyond the double
    // range reads as infinite and a tiny one as read (subnormal or zero): both are numbers.
    char* end = nullptr;
    double const v = std::strtod(t.c_str(), &end);
    // The number has to reach the very end of the text: "1.5" passes, while "1.5V" stops at the
    // "V" and is refused. On refusal the caller's value stays unchanged.
    if (end != t.c_str() + t.size()) {
        return false;
    }
    value = v;
    return true;
}

// The property name of a header name as the repository's writer names them: lower case,
// blanks as underscores; the writer's "Sweep Variable" is the sweep's name.
std::string property_name(std::string_view header) {
    std::string name(header);
    for (char& c : name) {
        // The cast to unsigned char is required: tolower is undefined for a negative char, which
        // bytes above 127 can be.
        c = c == ' ' || c == '\t' ? '_'
                                  : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name == "sweep_variable") {
        return s(props::sweep_name);
    }
    return name;
}

// What a value line's annotation says about its signal: the kind of signal and how its display
// name is made from the device and result names.
enum class et_form { node_voltage, node_charge, pin_current, device_value, as_named };

// One row of csKinds. The views refer to string literals, so a pointer to a row stays valid for
// the whole run.
struct kind_info {
    std::string_view annotation;
    std::string_view signal_type;
    et_form form;
    // Empty when the annotation implies no unit; describe then writes a units property only if
    // units_for_all asks for it.
    std::string_view units;
    bool text = false; // a text value, no number
};

// The real and complex spellings of a quantity share one signal type and form. Whether a value is
// complex is not read from this table: point_line decides it from how the value is written.
constexpr kind_info csKinds[] = {
    {"node voltage", "Node_Voltage", et_form::node_voltage, "volts"},
    {"complex node voltage", "Node_Voltage", et_form::node_voltage, "volts"},
    {"node charge", "Node_Charge", et_form::node_charge, "coulombs"},
    {"device pin current", "Device_PinCurrent", et_form::pin_current, "amps"},
    {"device complex pin current", "Device_PinCurrent", et_form::pin_current, "amps"},
    {"device double parameter", "Device_Variable", et_form::device_value, ""},
    {"device int parameter", "Device_Variable", et_form::device_value, ""},
    {"device string parameter", "Device_Variable", et_form::device_value, "", true},
    {"device complex parameter", "Device_Variable", et_form::device_value, ""},
    {"analysis result", "Analysis_Result", et_form::as_named, ""},
    {"complex analysis result", "Analysis_Result", et_form::as_named, ""},
    {"measure", "MeasurePoint", et_form::as_named, ""},
    {"complex measure", "MeasurePoint", et_form::as_named, ""},
};

// The match is exact and case-sensitive. Null covers an unknown annotation as well as an absent
// one, and neither is an error: the result then gets no signal type and keeps the names that
// signal gave it.
kind_info const* kind_of(std::string_view annotation) {
    for (auto const& k : csKinds) {
        if (k.annotation == annotation) {
            return &k;
        }
    }
    return nullptr;
}

// One value line: "[(<id>) ]<name> = <value>[ (<annotation>)]", the value a number or
// "(<re>,<im>)".
struct value_line {
    std::string id; // "4.1", or empty
    std::string name;
    std::string value; // as written, without the annotation
    std::string annotation;
};

// Example: "(4.1) V1 = 2.5 (node voltage)" gives id "4.1", name "V1", value "2.5" and annotation
// "node voltage". A false return means the line does not have this shape; out may then be partly
// filled and must not be used.
bool parse_value_line(std::string_view line, value_line& out) {
    line = trim(line);
    out = value_line{};
    if (!line.empty() && line.front() == '(') {
        auto const close = line.find(')');
        auto const inner =
            close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
        // Only digits and dots make an identifier, so a name that itself opens with a parenthesis,
        // as in "(a+b) = 1", stays whole.
        bool const numeric = !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
        });
        if (numeric && close + 1 < line.size() && line[close + 1] == ' ') {
            out.id = std::string(inner);
            line = trim(line.substr(close + 1));
        }
    }
    // The blanks belong to the separator, so a name may hold a bare "=". Since the line is
    // trimmed, "x = " with nothing behind it has become "x =" and is refused here.
    auto const eq = line.find(" = ");
    if (eq == std::string_view::npos) {
        return false;
    }
    out.name = std::string(trim(line.substr(0, eq)));
    std::string_view rest = trim(line.substr(eq + 3));
    if (out.name.empty() || rest.empty()) {
        return false;
    }
    std::size_t value_end = 0;
    // A complex value ends at its closing parenthesis and not at the first blank, so "(1, 2)" is
    // kept in one piece.
    if (rest.front() == '(') {
        value_end = rest.find(')');
        if (value_end == std::string_view::npos) {
            return false;
        }
        ++value_end;
    } else {
        value_end = rest.find(' ');
        if (value_end == std::string_view::npos) {
            value_end = rest.size();
        }
    }
    std::string_view tail = trim(rest.substr(value_end));
    if (!tail.empty() && tail.front() == '(' && tail.back() == ')') {
        out.annotation = std::string(tail.substr(1, tail.size() - 2));
        out.value = std::string(trim(rest.substr(0, value_end)));
    } else {
        // No annotation: the rest is the value (a text value holds blanks).
        out.value = std::string(rest);
    }
    return true;
}

// A bounded line reader: lines end at "\n" (a "\r" before it is dropped); a line longer than
// csMaxLineBytes is an error.
class line_reader {
public:
    line_reader(std::istream& in, std::string const& source) : in_(in), source_(source) {}

    // Works on the stream buffer directly and returns false only when no byte is left. An empty
    // line therefore still returns true, and a last line without "\n" is delivered like the
    // others.
    bool next(std::string& line) {
        line.clear();
        std::streambuf* buffer = in_.rdbuf();
        if (buffer == nullptr) {
            return false;
        }
        bool any = false;
        for (int c = buffer->sbumpc(); c != std::char_traits<char>::eof(); c = buffer->sbumpc()) {
            any = true;
            if (c == '\n') {
                break;
            }
            // Testing before the byte is added bounds the memory used even if no "\n" ever comes.
            // A line of exactly csMaxLineBytes passes, and a trailing "\r" counts towards the
            // limit. number_ counts finished lines, so the current one is number_ + 1.
            if (line.size() >= csMaxLineBytes) {
                throw ascii_error(source_, number_ + 1,
                                  "line longer than " + std::to_string(csMaxLineBytes) + " bytes");
            }
            line.push_back(static_cast<char>(c));
        }
        if (!any) {
            return false;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ++number_;
        return true;
    }
    [[nodiscard]] std::uint64_t number() const { return number_; }

private:
    std::istream& in_;
    // Held by reference: the string given to the constructor has to outlive the reader.
    std::string const& source_;
    std::uint64_t number_ = 0;
};

// The import of one text: a state machine over its lines.
class importer {
public:
    importer(std::string const& source, resdbapi::repository& repo, ascii_import_options const& o)
        : source_(source), repo_(repo), options_(o) {}

    void run(std::istream& in) {
        line_reader lines(in, source_);
        std::string line;
        // Reading stops once the end marker has set the state to done, so whatever follows it in
        // the stream is not looked at.
        while (state_ != et_state::done && lines.next(line)) {
            line_ = lines.number();
            take(line);
        }
        if (set_ == nullptr) {
            throw ascii_error(source_, 0, "no \"Analysis\" line: not an ASCII results text");
        }
        // A text that ends early still keeps what it held.
        finish();
    }

private:
    enum class et_state {
        first_header, // name = value up to Start_analysis
        header,       // an analysis header block up to Signal_list_begin
        signal_list,  // up to Signal_list_end
        after_list,   // a further header block, the operating point, or the points
        op_results,   // the operating point's values, not imported
        points,       // Xvalue and value lines
        done
    };

    [[noreturn]] void fail(std::string const& what) const {
        throw ascii_error(source_, line_, what);
    }

    // Handles one line according to the current state. Blank lines are skipped in every state, so
    // they can stand anywhere without ending a block.
    void take(std::string const& raw) {
        std::string_view const line = trim(raw);
        if (line.empty()) {
            return;
        }
        std::string_view const word = first_word(line);
        switch (state_) {
        case et_state::first_header:
            if (word == "Start_analysis") {
                // This check guarantees that set_ is not null in the states reached from here;
                // header, signal and point_line use it without testing again.
                if (set_ == nullptr) {
                    fail("\"Start_analysis\" before the \"Analysis\" line");
                }
                state_ = et_state::header;
                return;
            }
            first_header(line);
            return;
        case et_state::header:
            if (header_block(line)) {
                return;
            }
            if (word == "Signal_list_begin") {
                state_ = et_state::signal_list;
                return;
            }
            header(line);
            return;
        case et_state::signal_list:
            if (word == "Signal_list_end") {
                state_ = et_state::after_list;
                // The flag covers one signal list only. Without this reset, a later list that has
                // no header line of its own would be skipped too.
                in_op_block_ = false;
                return;
            }
            signal(line);
            return;
        case et_state::after_list:
            // A text can hold several header blocks, for example the operating point's and then
            // the analysis's; each one leads back to the header state and its own signal list.
            if (header_block(line)) {
                state_ = et_state::header;
                return;
            }
            if (line == "Begin operating point results") {
                state_ = et_state::op_results;
                return;
            }
            if (line == "Begin analysis results") {
                state_ = et_state::points;
                return;
            }
            // The "Begin analysis results" line is optional. Any other line is taken as the first
            // line of the points and handled at once, since it would otherwise be lost.
            state_ = et_state::points;
            point_line(line, word);
            return;
        case et_state::op_results:
            if (line == "End operating point results") {
                // Back to after_list, because the analysis's points or a further header block can
                // still follow.
                state_ = et_state::after_list;
            }
            return;
        case et_state::points:
            point_line(line, word);
            return;
        case et_state::done:
            return;
        }
    }

    // "Begin header information for ...": the operating point's block (its signals are not the
    // analysis's) or the analysis's own.
    bool header_block(std::string_view line) {
        if (line == "Begin header information for operating point") {
            in_op_block_ = true;
            return true;
        }
        if (line == "Begin header information for analysis") {
            in_op_block_ = false;
            return true;
        }
        return false;
    }

    // Splits at the first "=", so "a = b = c" gives "a" and "b = c". The value may be empty, the
    // name may not. Both views point into the caller's line and have to be copied to be kept.
    std::pair<std::string_view, std::string_view> name_value(std::string_view line) const {
        auto const eq = line.find('=');
        if (eq == std::string_view::npos) {
            // The line is cut to 80 characters because it may be as long as csMaxLineBytes.
            fail("expected a header line \"<name> = <value>\": " + std::string(line.substr(0, 80)));
        }
        std::string_view const name = trim(line.substr(0, eq));
        if (name.empty()) {
            fail("a header line without a name");
        }
        return {name, trim(line.substr(eq + 1))};
    }

    void first_header(std::string_view line) {
        auto const [name, value] = name_value(line);
        if (name == "Analysis") {
            if (set_ != nullptr) {
                fail("a second \"Analysis\" line");
            }
            start_set(std::string(value));
            return;
        }
        if (set_ == nullptr) {
            fail("\"" + std::string(name) + "\" before the \"Analysis\" line");
        }
        if (name == "Simulator") {
            set_->tool = std::string(value);
            set_->set_property(s(props::simulator_name), std::string(value));
            return;
        }
        set_->set_property(property_name(name), std::string(value));
    }

    void header(std::string_view line) {
        auto const [name, value] = name_value(line);
        set_->set_property(property_name(name), std::string(value));
    }

    void start_set(std::string const& analysis) {
        if (analysis.empty()) {
            fail("an \"Analysis\" line without a name");
        }
        // The repository hands out a reference and the importer keeps its address, so the
        // repository has to outlive the import.
        set_ = &repo_.create_set(analysis);
        set_->type = analysis;
        set_->set_property(s(props::analysis_type), analysis);
        // Zero means no limit was asked for, and the set's own value stays; a larger limit is
        // capped at csMaxResultsPerDataFile.
        if (options_.limit != 0) {
            set_->results_per_data_file = std::min(options_.limit, csMaxResultsPerDataFile);
        }
        set_->create_structure(s(names::structures::xvals))
            .add_double_member(s(members::sweep_point));
        // One layout serves both kinds of value: a real one uses val_double, a complex one the
        // real and imaginary pair. The value_type property of the result tells which applies.
        resdbapi::structure& y = set_->create_structure(s(names::structures::yvals));
        y.add_double_member(s(members::val_double));
        y.add_double_member(s(members::val_complex_real));
        y.add_double_member(s(members::val_complex_imag));
        set_->sweep_structure = s(names::structures::xvals);
        // These two containers are filled again for each point and each value, so the structures
        // are defined first and the containers made once.
        point_.sweep = set_->create_structure_container(s(names::structures::xvals));
        value_ = set_->create_structure_container(s(names::structures::yvals));
    }

    // "name  (result_id=(4.1))", or a bare name.
    void signal(std::string_view line) {
        if (in_op_block_) {
            return; // the operating point's list: its values are not imported
        }
        std::string name(line);
        std::string id;
        auto const at = line.rfind("(result_id=");
        if (at != std::string_view::npos && line.back() == ')') {
            // "(result_id=" has 11 characters, and the 12 also takes off the final ")". For "V1
            // (result_id=(4.1))", at is 4 and the length 21, so this takes 5 characters from
            // position 15, "(4.1)"; the inner parentheses go next and the id is "4.1".
            std::string_view inner = line.substr(at + 11, line.size() - at - 12);
            if (inner.size() >= 2 && inner.front() == '(' && inner.back() == ')') {
                inner = inner.substr(1, inner.size() - 2);
            }
            id = std::string(inner);
            name = std::string(trim(line.substr(0, at)));
        }
        if (name.empty()) {
            fail("a signal without a name");
        }
        resdbapi::result& r = set_->create_result(name, s(names::structures::yvals));
        // A result that already has a value_type got its defaults before, so they are not written
        // over it a second time.
        if (typed_.count(r.get_id()) == 0 && !r.has_property(s(props::value_type))) {
            r.set_property(s(props::name), name);
            r.set_property(s(props::result_name), name);
            // A default for signals that get no numeric value line; describe replaces it at the
            // first one.
            r.set_property(s(props::value_type), std::string("double"));
            if (options_.units_for_all) {
                r.set_property(s(props::units), std::string());
            }
        }
        results_[r.get_id()] = &r; // results never move once created
        if (!id.empty()) {
            by_id_[id] = r.get_id();
        }
    }

    void point_line(std::string_view line, std::string_view word) {
        if (word == "Analysis_end" || word == "Stop_analysis") {
            state_ = et_state::done;
            return;
        }
        if (line == "Begin analysis results" || line == "End analysis results") {
            return;
        }
        if (word == "Xvalue") {
            // The whole name is compared as well as the first word, so "Xvalue foo = 1" is refused
            // instead of being read as a sweep value.
            auto const [name, value] = name_value(line);
            double x = 0;
            if (name != "Xvalue" || !to_number(value, x)) {
                fail("an \"Xvalue\" line without a number");
            }
            // Has to come before the sweep value is changed: point_ still holds the previous
            // point, which is complete only now that the next one begins.
            flush_point();
            point_.sweep.set_value(s(members::sweep_point), x);
            // Without this, a signal that has no line at the new sweep value would keep its value
            // from the point before.
            point_.values.clear();
            point_open_ = true;
            return;
        }
        value_line v;
        if (!parse_value_line(line, v)) {
            fail("expected \"Xvalue = <x>\" or \"<signal> = <value>\": " +
                 std::string(line.substr(0, 80)));
        }
        // Looked up before the annotation is considered, so even a text value must name a listed
        // signal.
        resdbapi::id const rid = lookup(v);
        kind_info const* kind = kind_of(v.annotation);
        // Returning ahead of the test for an open point lets text values stand before the first
        // "Xvalue".
        if (kind != nullptr && kind->text) {
            return; // a text value has no number to keep
        }
        if (!point_open_) {
            fail("a value before the first \"Xvalue\"");
        }
        bool complex = false;
        double re = 0;
        double im = 0;
        // The written form decides: "(1,2)" is a pair, "1" a plain number. Both parts of a pair
        // have to be numbers, even where the imaginary one is then dropped.
        if (v.value.size() >= 2 && v.value.front() == '(' && v.value.back() == ')') {
            std::string_view const inner = std::string_view(v.value).substr(1, v.value.size() - 2);
            auto const comma = inner.find(',');
            if (comma == std::string_view::npos || !to_number(trim(inner.substr(0, comma)), re) ||
                !to_number(trim(inner.substr(comma + 1)), im)) {
                fail("not a complex number: " + v.value);
            }
            // The writer gives charges as complex numbers of no imaginary part.
            complex = kind == nullptr || kind->form != et_form::node_charge;
        } else if (!to_number(v.value, re)) {
            fail("not a number: " + v.value.substr(0, 80));
        }
        // Called before the value is stored, so a signal that switches between real and complex
        // stops the import before the mixed value enters the point.
        describe(rid, v, kind, complex);
        if (complex) {
            value_.set_value(s(members::val_complex_real), re);
            value_.set_value(s(members::val_complex_imag), im);
        } else {
            value_.set_value(s(members::val_double), re);
        }
        // A second line for the same signal within one point replaces the first.
        point_.values[rid] = value_;
    }

    // The result a value line names: by its identifier when the signal list gave them, else
    // by name.
    resdbapi::id lookup(value_line const& v) const {
        // An identifier that the signal list did not give is no error by itself; the search goes
        // on by name.
        if (!v.id.empty()) {
            auto const found = by_id_.find(v.id);
            if (found != by_id_.end()) {
                return found->second;
            }
        }
        auto const& ids = set_->get_result_ids();
        auto const found = ids.find(v.name);
        if (found == ids.end()) {
            // An unknown signal is reported as the library's invalid_id and not as ascii_error, so
            // callers have to expect both.
            throw resdbapi::invalid_id(v.name);
        }
        return found->second;
    }

    // The properties the converters read, from the first value line of a result: its kind,
    // and the device and result names its display name is made of.
    void describe(resdbapi::id rid, value_line const& v, kind_info const* kind, bool complex) {
        auto const seen = typed_.find(rid);
        // typed_ remembers for each result whether its first value was complex. Later values are
        // only checked against that, which keeps the properties from being written anew at every
        // point.
        if (seen != typed_.end()) {
            if (seen->second != complex) {
                fail("the values of " + v.name + " change between real and complex");
            }
            return;
        }
        typed_.emplace(rid, complex);
        resdbapi::result& r = result_of(rid);
        r.set_property(s(props::value_type), std::string(complex ? "complex" : "double"));
        if (kind == nullptr) {
            return;
        }
        std::string const& shown = r.get_name();
        r.set_property(s(props::signal_type), s(kind->signal_type));
        if (!kind->units.empty() || options_.units_for_all) {
            r.set_property(s(props::units), s(kind->units));
        }
        // Takes a one-letter prefix off the name: "V1" with 'V' gives the name "1", the prefix "V"
        // and the result name "V(1)". A name that is only the letter, or starts with another one,
        // keeps what signal stored.
        auto prefixed = [&](char prefix, char const* text) {
            if (shown.size() > 1 && shown.front() == prefix) {
                std::string const name = shown.substr(1);
                r.set_property(s(props::signame_prefix), std::string(1, prefix));
                r.set_property(s(props::name), name);
                r.set_property(s(props::result_name), std::string(text) + "(" + name + ")");
                return true;
            }
            return false;
        };
        // Splits at the first comma, so "Q1,c" gives device "Q1" and name "c". A text without a
        // comma, or with nothing before it, changes no property.
        auto device_and_name = [&](std::string const& text) {
            auto const comma = text.find(',');
            if (comma == std::string::npos || comma == 0) {
                return false;
            }
            r.set_property(s(props::device), text.substr(0, comma));
            r.set_property(s(props::name), text.substr(comma + 1));
            return true;
        };
        switch (kind->form) {
        case et_form::node_voltage:
            prefixed('V', "V");
            break;
        case et_form::node_charge:
            prefixed('Q', "Q");
            break;
        case et_form::pin_current:
            // Example: "IQ1,c" is stored as device "Q1", name "c", prefix "I" and result name
            // "I(Q1,c)". If the rest does not split into device and name, the prefix and result
            // name are left alone too.
            if (shown.size() > 1 && shown.front() == 'I' && device_and_name(shown.substr(1))) {
                r.set_property(s(props::signame_prefix), std::string("I"));
                r.set_property(s(props::result_name), "I(" + shown.substr(1) + ")");
            }
            break;
        case et_form::device_value:
            // The result name set by signal stays the full "device,name" text here; only device
            // and name are set apart.
            device_and_name(shown);
            break;
        case et_form::as_named:
            break;
        }
    }

    resdbapi::result& result_of(resdbapi::id rid) {
        // results_ holds only what signal added, so an id the set knows from elsewhere is refused.
        auto const found = results_.find(rid);
        if (found == results_.end()) {
            throw resdbapi::invalid_id(rid);
        }
        return *found->second;
    }

    void flush_point() {
        // Does nothing unless an "Xvalue" has opened a point, so finish can call it for a text
        // without points.
        if (point_open_) {
            set_->add_result_point(point_);
            point_open_ = false;
        }
    }

    void finish() {
        // The last point has no "Xvalue" after it to trigger its storage, so it is added here,
        // before the set is closed.
        flush_point();
        set_->finish();
    }

    // Source and repository are held by reference and must outlive the importer; the options are
    // copied.
    std::string const& source_;
    resdbapi::repository& repo_;
    ascii_import_options const options_;
    et_state state_ = et_state::first_header;
    // Stays 0 until the first line is read, then names the line that fail reports.
    std::uint64_t line_ = 0;
    resdbapi::set* set_ = nullptr;
    bool in_op_block_ = false;
    bool point_open_ = false;
    resdbapi::result_point point_;
    resdbapi::structure value_;
    std::map<std::string, resdbapi::id> by_id_;
    std::map<resdbapi::id, bool> typed_; // results described: complex or not
    std::map<resdbapi::id, resdbapi::result*> results_;
};

// The text, opened for reading: a regular file only (a FIFO would block, a directory reads as
// nothing).
std::ifstream open_text(std::string const& path) {
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file is accepted.
    auto const st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        throw std::runtime_error("Cannot read ASCII file " + path + ": no such file");
    }
    if (!fs::is_regular_file(st)) {
        throw std::runtime_error("Cannot read ASCII file " + path + ": not a regular file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read ASCII file " + path + ": " + std::strerror(errno));
    }
    return in;
}

} // namespace

void read_ascii(std::istream& in, std::string const& source, resdbapi::repository& repo,
                ascii_import_options const& options) {
    importer(source, repo, options).run(in);
}

// Uses symlink_status on purpose: a symbolic link, even to a real repository, does not count as
// one. A missing path gives false without an exception.
bool is_repository(std::string const& dir) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(dir, ec)) &&
           fs::is_regular_file(fs::symlink_status(fs::path(dir) / csRepositoryMarker, ec));
}

int ascii_to_resdb(std::string const& ascii_path, std::string const& dir, std::uint64_t& limit) {
    // Zero is refused because the importer takes it to mean that no limit was given.
    if (limit == 0) {
        throw std::invalid_argument("The data file limit must be at least 1");
    }
    // limit is also an output: the caller sees the capped value that was really used.
    limit = std::min(limit, csMaxResultsPerDataFile);
    // Opened before anything is done at the target, so an unreadable input changes nothing there.
    std::ifstream in = open_text(ascii_path);

    // Only a missing path or one of our repositories is replaced: anything else there is the
    // user's and stays as it is.
    std::error_code ec;
    fs::path target = fs::path(dir).lexically_normal();
    if (!target.has_filename() && target.has_parent_path()) {
        target = target.parent_path(); // "out/" is "out"
    }
    std::string const leaf = target.filename().string();
    // The link itself is examined, so even a dangling symbolic link counts as existing and, not
    // being a repository, is refused.
    bool const exists = fs::exists(fs::symlink_status(target, ec));
    // An empty, "." or ".." leaf names no entry that could be renamed; "/" ends up here with an
    // empty leaf.
    if (leaf.empty() || leaf == "." || leaf == ".." ||
        (exists && !is_repository(target.string()))) {
        throw std::runtime_error("Refusing to replace " + dir +
                                 ": it is not a results repository (no " + csRepositoryMarker +
                                 " file in it)");
    }

    // Built under a temporary name beside the target, moved into place when complete.
    std::string const tag = ".tmp" + std::to_string(::getpid());
    // Sharing the target's parent keeps both names on one file system, which rename needs. For
    // "runs/out" and process 42 this is "runs/.out.tmp42", and the old repository moves to
    // "runs/.out.tmp42.old".
    fs::path const building = target.parent_path() / ("." + leaf + tag);
    fs::path const aside = target.parent_path() / ("." + leaf + tag + ".old");
    fs::remove_all(building, ec);
    // The repository object lives inside this block, so it is destroyed before its directory is
    // renamed or, on failure, removed.
    try {
        resdbapi::repository repo(building.string());
        std::ofstream(building / csRepositoryMarker).close();
        // An ofstream that cannot create its file does not throw by default, so the marker is
        // checked on disk. Without it, a later run would refuse to replace this directory.
        if (!fs::is_regular_file(building / csRepositoryMarker)) {
            throw std::runtime_error("Cannot write the repository marker in " + building.string());
        }
        ascii_import_options options;
        options.limit = limit;
        options.units_for_all = true;
        read_ascii(in, ascii_path, repo, options);
    } catch (...) {
        fs::remove_all(building, ec);
        throw;
    }
    // rename cannot put a directory over one that is not empty, so the old repository first steps
    // aside and is deleted only once the new one is in place.
    if (exists) {
        fs::rename(target, aside);
        try {
            fs::rename(building, target);
        } catch (...) {
            // Puts the old repository back. The error code keeps a failure here from throwing and
            // hiding the exception being passed on.
            fs::rename(aside, target, ec);
            fs::remove_all(building, ec);
            throw;
        }
        // The new repository is already in place, so a failure to delete the old one is ignored.
        fs::remove_all(aside, ec);
    } else {
        try {
            fs::rename(building, target);
        } catch (...) {
            fs::remove_all(building, ec);
            throw;
        }
    }

    // Opened afresh from its final place, read only, so what is used here is the stored result and
    // not the importer's objects.
    resdbapi::repository listing(dir, resdbapi::repository::et_access::read_only);
    listing.debug("");
    return 0;
}

// No target directory, marker or rename is involved: if the import throws, the unfinished
// repository is destroyed with its unique_ptr, and otherwise the caller owns it.
std::unique_ptr<resdbapi::repository> ascii_to_resdb(std::string const& ascii_path) {
    std::ifstream in = open_text(ascii_path);
    auto repo = std::make_unique<resdbapi::repository>();
    read_ascii(in, ascii_path, *repo, ascii_import_options{});
    return repo;
}

} // namespace resdbtool
