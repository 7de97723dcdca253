// The module reader of the HDL file record: a token scanner over one module statement that
// finds the header, the port declarations, the net, discipline and parameter declarations,
// and passes over the constructs that may hold such words in another sense.
#include "granite/circuit/hierarchical/hdl_file.h"

#include "granite/circuit/hierarchical/errors.h"

#include "hdl_text.h"

#include <granite/params/expression.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace granite::circuit::hierarchy {

namespace {

// A declared name with its range, if any.
struct name_descriptor {
    std::string name;
    // Set only for a range with a colon; a single index does not make a bus.
    bool bus = false;
    std::string first; // bound texts, unevaluated
    std::string second;
};

// Joins a name and its range text: "d" with "[7:0]" gives a bus named d with bounds "7" and "0",
// while "a" with "[3]" gives the plain name "a[3]". The range must start with its bracket, as the
// first character is dropped unread.
name_descriptor parse_name(std::string pending, std::string const& range) {
    name_descriptor d;
    if (!range.empty() && range.find('[') != std::string::npos) {
        std::string const inner = range.substr(1, range.find(']') - 1);
        if (auto const colon = inner.find(':'); colon != std::string::npos) {
            d.bus = true;
            d.first = inner.substr(0, colon);
            d.second = inner.substr(colon + 1);
        } else {
            pending += range; // a bit-select port keeps its index in the name
        }
    }
    d.name = hdl_text::unescape(pending);
    return d;
}

// Accepts the text only when all of it is a number that fits; an empty text, "W-1" or an
// overflowing value gives nothing.
std::optional<std::uint64_t> unsigned_decimal(std::string const& text) {
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Unlike unsigned_decimal this allows a minus sign, and it throws on anything that is not wholly
// an integer in range.
std::int64_t to_signed(std::string const& text) {
    std::int64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("granite::circuit::hierarchy::hdl_file: parameter range bound "
                                    "is not an integer: \"" +
                                    text + "\"");
    }
    return value;
}

// One module statement's tokens and the record being filled.
class module_scanner {
public:
    // The file, keyword and macros are held by reference and must outlive the scanner; only the
    // tokens are its own.
    module_scanner(hdl_file const& file, std::vector<std::string> tokens,
                   std::string const& keyword, hdl_macros const& macros)
        : file_(file), t_(std::move(tokens)), keyword_(keyword), macros_(macros) {
        record_.file = file.path;
        record_.file_key = file.key;
        record_.digital = file.digital;
    }

    hdl_module scan() {
        // The tests run in sequence on the current token. A declaration reader stops on its ";" or
        // at the end, where the later tests fail, and the increment at the bottom steps past it.
        while (i_ < t_.size()) {
            if (at(keyword_)) {
                header();
            }
            if (at("output") || at("input") || at("inout")) {
                direction_declaration();
            }
            if (at("reg") || at("wire")) {
                net_declaration();
            }
            // Discipline names are not fixed words; they are whatever the file's disciplines table
            // holds.
            if (i_ < t_.size() && file_.disciplines.count(t_[i_]) != 0) {
                discipline_declaration();
            }
            if (at("parameter") && keyword_ != "connectmodule") {
                parameter_declaration();
            }
            for (char const* block :
                 {"function", "task", "case", "specify", "table", "attribute", "primitive"}) {
                if (at(block)) {
                    // The closing word is built from the opening one, "function" giving
                    // "endfunction". If it is missing, the rest of the tokens is passed over.
                    skip_to(std::string("end") + block);
                }
            }
            // The contents of a quoted string are skipped so that a word such as input inside it
            // does not start a declaration.
            if (at("\"")) {
                ++i_;
                skip_to("\"");
            }
            ++i_;
        }
        return std::move(record_);
    }

private:
    // False past the last token, so callers can compare without a bounds check of their own.
    [[nodiscard]] bool at(std::string const& word) const {
        return i_ < t_.size() && t_[i_] == word;
    }
    [[nodiscard]] bool at_end() const { return i_ >= t_.size(); }
    // Indexes unchecked: the caller must have ruled out at_end first.
    [[nodiscard]] std::string const& token() const { return t_[i_]; }
    // Stops on the word, not after it, or at the end when the word does not occur.
    void skip_to(std::string const& word) {
        while (i_ < t_.size() && t_[i_] != word) {
            ++i_;
        }
    }

    // Range texts; each leaves the position on the range's last token.
    std::string header_range() {
        std::string range;
        for (; i_ < t_.size(); ++i_) {
            range += t_[i_];
            if (t_[i_].ends_with("]")) {
                break;
            }
        }
        return range;
    }

    // Handles a name written against its range: "[7:0]d" is split into range "[7:0]" and pending
    // "d". With a blank between them the range ends in its bracket and pending is left as it was.
    std::string declaration_range(std::string& pending) {
        std::string range;
        for (; i_ < t_.size(); ++i_) {
            range += t_[i_];
            if (t_[i_].find(']') != std::string::npos) {
                break;
            }
        }
        if (!range.ends_with("]")) {
            auto const close = range.find(']');
            if (close != std::string::npos) {
                // Runs of "]" count as one cut: the piece after the first run is the name.
                std::string const rest = range.substr(range.find_first_not_of(']', close));
                pending = rest.substr(0, rest.find(']'));
                range = range.substr(0, close) + "]";
            }
        }
        return range;
    }

    std::string parameter_range() {
        std::string range;
        for (; i_ < t_.size(); ++i_) {
            range += hdl_text::unescape(t_[i_]);
            if (t_[i_].ends_with("]")) {
                break;
            }
        }
        // The outer brackets are stripped, "[7:0]" becoming "7:0"; a text of brackets alone gives
        // an empty string.
        auto const first = range.find_first_not_of("[]");
        auto const last = range.find_last_not_of("[]");
        return first == std::string::npos ? std::string() : range.substr(first, last - first + 1);
    }

    void set_bus(hdl_pin& pin, name_descriptor const& d) const {
        // A declaration without a range leaves earlier bounds alone, so "wire d;" does not undo
        // "input [7:0] d;".
        if (!d.bus) {
            return;
        }
        std::string first = d.first;
        std::string second = d.second;
        // Macros must be replaced before the text becomes an expression: with W defined as 8,
        // "`W-1" is stored as "8-1". Names of module parameters remain and are evaluated later
        // against a scope.
        macros_.resolve_macros(first);
        macros_.resolve_macros(second);
        pin.bus_left = granite::expression(first);
        pin.bus_right = granite::expression(second);
        pin.bus = 1;
    }

    static void set_direction(hdl_pin& pin, std::string const& direction) {
        if (direction == "input") {
            pin.direction = hdl_pin::evInput;
        } else if (direction == "output") {
            pin.direction = hdl_pin::evOutput;
        } else if (direction == "inout") {
            pin.direction = hdl_pin::evInout;
        }
    }

    void apply_direction(name_descriptor const& d, std::string const& direction) {
        // A port listed under the plain name takes both direction and range; the search over
        // single bits below is only for names with no such pin.
        if (auto found = record_.pins.find(d.name); found != record_.pins.end()) {
            set_direction(found->second, direction);
            set_bus(found->second, d);
            return;
        }
        if (!d.bus) {
            return;
        }
        auto const a = unsigned_decimal(d.first);
        auto const b = unsigned_decimal(d.second);
        // Only literal bounds can be compared with the indices in the port names; a range holding
        // an expression is passed over here.
        if (!a || !b) {
            return;
        }
        // Ports listed bit by bit (a[0], a[1]): the existing pins in the range, found by
        // name, so that a wide range costs nothing.
        std::uint64_t const low = std::min(*a, *b);
        std::uint64_t const high = std::max(*a, *b);
        std::string const prefix = d.name + "[";
        // The map is sorted, so the names beginning with "a[" lie together. For "input [1:0] a;"
        // the walk finds "a[0]" and "a[1]" and sets both, but leaves "a[2]".
        for (auto where = record_.pins.lower_bound(prefix);
             where != record_.pins.end() && where->first.starts_with(prefix); ++where) {
            std::string const& port = where->first;
            if (!port.ends_with("]")) {
                continue;
            }
            auto const index = hdl_text::canonical_unsigned(
                port.substr(prefix.size(), port.size() - prefix.size() - 1));
            if (index && *index >= low && *index <= high) {
                set_direction(where->second, direction);
            }
        }
    }

    // "module name ( ports ) ;"
    void header() {
        ++i_;
        if (at_end()) {
            return;
        }
        record_.name = token();
        // The first module read from the file supplies this name; later ones find it already set.
        if (file_.aliased_module.empty()) {
            file_.aliased_module = record_.name;
        }
        ++i_;
        // "module top;" has no port list, so there is nothing to collect.
        if (!at(";")) {
            skip_to("(");
            ++i_;
            std::string pending;
            std::string range;
            std::string direction;
            auto finish = [&] {
                name_descriptor const d = parse_name(hdl_text::unescape(pending), range);
                // The pin must exist before the direction is applied, since apply_direction looks
                // it up in the record.
                record_.add_pin(d.name);
                if (!direction.empty()) {
                    apply_direction(d, direction);
                }
            };
            while (!at_end() && !at(")")) {
                if (at(",")) {
                    finish();
                    pending.clear();
                    range.clear();
                    direction.clear();
                } else if (token().starts_with("[")) {
                    range = header_range();
                } else if (pending == "input" || pending == "output" || pending == "inout") {
                    direction = pending;
                    pending = token();
                } else {
                    pending += token();
                }
                ++i_;
            }
            // No comma follows the last port, so it is finished here; an empty list leaves pending
            // empty and adds no pin.
            if (!pending.empty()) {
                finish();
            }
        }
        skip_to(";");
    }

    // The names of a declaration up to ";", each handed to on_name with the last range seen.
    template <class OnName> void declaration_names(OnName on_name, bool skip_braces) {
        std::string pending;
        std::string range;
        while (!at_end() && !at(";")) {
            if (at(",")) {
                // The range is deliberately not cleared with the name: in "input [7:0] a, b;" both
                // a and b get [7:0].
                on_name(parse_name(pending, range));
                pending.clear();
            } else if (token().starts_with("[")) {
                range = declaration_range(pending);
            } else if (skip_braces && token().starts_with("{")) {
                // Commas inside braces must not end a name, so the whole group is passed over up
                // to the token that closes it.
                while (!at_end() && !token().ends_with("}")) {
                    ++i_;
                }
            } else {
                // Each token replaces the one before, so a qualifier such as signed gives way to
                // the name that follows it.
                pending = token();
            }
            // A range or brace group without its closing token may already have reached the end.
            if (!at_end()) {
                ++i_;
            }
        }
        if (!pending.empty()) {
            on_name(parse_name(pending, range));
        }
    }

    void direction_declaration() {
        std::string const direction = token();
        ++i_;
        if (at("reg") || at("wire")) {
            ++i_;
        }
        declaration_names([&](name_descriptor const& d) { apply_direction(d, direction); }, false);
    }

    void net_declaration() {
        ++i_;
        declaration_names(
            [&](name_descriptor const& d) {
                // Nets that are not ports are ignored; for a port only the range is taken, and its
                // direction stays.
                if (auto found = record_.pins.find(d.name); found != record_.pins.end()) {
                    set_bus(found->second, d);
                }
            },
            true);
    }

    void discipline_declaration() {
        std::string const discipline = token();
        // The entry exists, because scan enters here only after finding the token in the table.
        std::string const domain = file_.disciplines.at(discipline);
        ++i_;
        declaration_names(
            [&](name_descriptor const& d) {
                if (auto found = record_.pins.find(d.name); found != record_.pins.end()) {
                    found->second.discipline = discipline;
                    found->second.domain = domain;
                    set_bus(found->second, d);
                }
            },
            false);
    }

    // A bound of a parameter range: digits stay, anything else is evaluated.
    std::int64_t range_bound(std::string const& text) const {
        std::string resolved = text;
        macros_.resolve_macros(resolved);
        if (!resolved.empty() && resolved.find_first_not_of("0123456789") != std::string::npos) {
            granite::expression const value(resolved);
            granite::expression_value const* result = value.eval(0);
            double const number = result->is_real() ? result->get_double() : 0.0;
            std::array<char, 64> printed{};
            // Seventeen significant digits reproduce a double exactly, so integers below 1e17 are
            // printed in full, without an exponent.
            std::snprintf(printed.data(), printed.size(), "%.*g", 17, number);
            resolved = printed.data();
        }
        return to_signed(resolved);
    }

    void parameter_range_bounds(hdl_parameter& p, std::pair<std::int64_t, std::int64_t> bounds) {
        p.first_bound = bounds.first;
        p.second_bound = bounds.second;
        p.ranged = 1;
    }

    // "7:0" is cut into "7" and "0", and a run of colons counts as one. A range with a single
    // bound has no second piece, so at(1) throws std::out_of_range. The position stays on the
    // range's last token, which callers step over.
    std::pair<std::int64_t, std::int64_t> collect_parameter_range() {
        std::string const range = parameter_range();
        std::vector<std::string> pieces;
        for (std::size_t at_piece = 0; at_piece < range.size();) {
            auto const colon = range.find(':', at_piece);
            pieces.push_back(range.substr(at_piece, colon - at_piece));
            if (colon == std::string::npos) {
                break;
            }
            at_piece = range.find_first_not_of(':', colon);
            if (at_piece == std::string::npos) {
                break;
            }
        }
        return {range_bound(pieces.at(0)), range_bound(pieces.at(1))};
    }

    // Skips to the "," or ";" ending one declared name, taking a braced list as its values
    // and, when allowed, the token after "=".
    void parameter_values(hdl_parameter& p, bool take_assignment) {
        // Stops on the separator without consuming it, so that the caller can tell another name
        // from the end of the statement.
        while (!at_end() && !at(",") && !at(";")) {
            if (at("{")) {
                ++i_;
                while (!at_end() && !at("}")) {
                    if (!at(",")) {
                        p.values.push_back(token());
                    }
                    ++i_;
                }
            } else if (take_assignment && at("=") && p.ranged == 0) {
                ++i_;
                if (at_end() || at(",") || at(";")) {
                    break;
                }
                p.values.push_back(token());
            }
            if (!at_end()) {
                ++i_;
            }
        }
    }

    void parameter_declaration() {
        // Two layouts are read. With a leading range, as in "parameter [3:0] A = 1, B = 2;", all
        // names share the bounds. Otherwise an optional type comes first and each name may be
        // followed by its own range.
        ++i_;
        std::string type;
        if (at("signed")) {
            type = "signed";
            ++i_;
        }
        if (!at_end() && token().starts_with("[")) {
            auto const bounds = collect_parameter_range();
            ++i_;
            while (!at_end() && !at(";")) {
                // Still on the name here: parameter_values steps over it as an ordinary token,
                // whereas the loop further down advances itself in order to look for a range.
                hdl_parameter& p = record_.parameters[token()];
                p.name = token();
                p.type = type;
                parameter_range_bounds(p, bounds);
                parameter_values(p, false);
                if (at(",")) {
                    ++i_;
                }
            }
            return;
        }
        for (char const* word : {"real", "integer", "string", "time", "realtime"}) {
            if (at(word)) {
                // A type word replaces an earlier "signed"; without one the type stays "signed" or
                // empty.
                type = hdl_text::unescape(token());
                ++i_;
                break;
            }
        }
        while (!at_end() && !at(";")) {
            hdl_parameter& p = record_.parameters[token()];
            p.name = token();
            p.type = type;
            ++i_;
            if (!at_end() && token().starts_with("[")) {
                // The range has to be read before the values, because parameter_values consults
                // ranged when it meets "=".
                parameter_range_bounds(p, collect_parameter_range());
                ++i_;
            }
            parameter_values(p, true);
            if (at(",")) {
                ++i_;
            }
        }
    }

    hdl_file const& file_;
    std::vector<std::string> t_;
    std::string const& keyword_;
    hdl_macros const& macros_;
    std::size_t i_ = 0;
    hdl_module record_;
};

} // namespace

// Prepares the text in place, cuts it into tokens, scans them and files the record under the
// module's name. The insertion comes last, so a scan that throws leaves target unchanged.
void hdl_file::extract_module_from_source(std::string const& file_name, std::string& text,
                                          std::string const& keyword, module_table& target,
                                          hdl_macros const& macros_in_force) const {
    massage_block(text, macros_in_force);
    module_scanner scanner(*this, hdl_text::split(text, ",;()={}\"["), keyword, macros_in_force);
    hdl_module record = scanner.scan();
    // Copied out first, because the record is moved from in the next statement while the error
    // still needs the name.
    std::string const name = record.name;
    // An existing entry is not overwritten: emplace inserts nothing for a name already in the
    // table, and the duplicate is reported by the exception.
    if (!target.emplace(name, std::move(record)).second) {
        throw duplicate_hdl_module_in_file(name, file_name);
    }
}

} // namespace granite::circuit::hierarchy
