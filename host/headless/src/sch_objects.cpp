/*
 * Turns the values of records into the text of the dump and of the saved file, and holds the
 * longer bodies of the record classes. The dump methods build one line from the small formatters
 * and let the children add theirs one level deeper. The saved file shares quote_text and number
 * with the dump, so a change to either changes what the reader must accept. Snapping and the
 * connecting end of a pin are worked out here too, in 64 bits and clamped back to 32.
 */
#include "sch_objects.h"

#include <charconv>
#include <cstdio>

namespace host::headless {

// Prints coord / 10000 without rounding: for -500 the whole part is 0 and the rest 500, padded to
// "0500" and trimmed to "05", which gives "-0.05".
std::string sch_mils(std::int64_t coord) {
    std::int64_t const a = coord < 0 ? -coord : coord;
    std::string text = (coord < 0 ? "-" : "") + std::to_string(a / 10000);
    if (std::int64_t frac = a % 10000; frac != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(frac));
        std::string f = digits;
        while (!f.empty() && f.back() == '0') {
            f.pop_back();
        }
        text += "." + f;
    }
    return text;
}

namespace detail {

std::int32_t snapped(std::int32_t v, std::int32_t grid) {
    // Also keeps a zero grid out of the division below.
    if (grid <= 0) {
        return v;
    }
    std::int64_t const g = grid;
    std::int64_t const a = v < 0 ? -std::int64_t{v} : std::int64_t{v};
    // Works on the absolute value: -15 on a grid of 10 gives (15 + 5) / 10 * 10 = 20, then -20.
    std::int64_t const n = (a + g / 2) / g * g;
    return clamp32(v < 0 ? -n : n);
}

std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // A plain char may be signed; bytes from 0x80 would then count as control characters,
        // whereas they are to pass unchanged.
        auto const u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string point(sdk::TLocation l) {
    return "(" + sch_mils(l.X) + "," + sch_mils(l.Y) + ")";
}

std::string color(sdk::TColor c) {
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(c));
    return text;
}

std::string yes_no(bool v) {
    return v ? "yes" : "no";
}

std::string size_name(sdk::TSize s) {
    switch (s) {
    case sdk::TSize::eSmall:
        return "small";
    case sdk::TSize::eMedium:
        return "medium";
    case sdk::TSize::eLarge:
        return "large";
    default:
        return "zero";
    }
}

std::string number(double v) {
    char text[64];
    auto const r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

void sch_power_object::dump(sch_dump& d, int indent) const {
    static char const* const styles[] = {"circle",       "arrow",         "bar",  "wave",
                                         "power-ground", "signal-ground", "earth"};
    auto const s = static_cast<std::size_t>(style_);
    // A style beyond the table is shown as circle.
    d.line(indent, "power " + quote_text(text_) + text_fields(d) +
                       " style=" + (s < std::size(styles) ? styles[s] : "circle") +
                       " show-net-name=" + yes_no(show_));
}

sdk::TLocation sch_pin::end() const {
    switch (orientation_) {
    case 0:
        return shifted(location_, length_, 0);
    case 1:
        return shifted(location_, 0, length_);
    case 2:
        // Widened before the sign changes, as the lowest 32-bit value has no positive counterpart.
        return shifted(location_, -std::int64_t{length_}, 0);
    case 3:
        return shifted(location_, 0, -std::int64_t{length_});
    default:
        return location_;
    }
}

void sch_pin::dump(sch_dump& d, int indent) const {
    d.line(indent, "pin " + quote_text(designator_) + " name=" + quote_text(name_) + " at " +
                       point(location_) + " end " + point(end()) + " length=" + sch_mils(length_) +
                       " orientation=" + std::to_string(orientation_) +
                       " show-name=" + yes_no(show_name_) +
                       " show-designator=" + yes_no(show_designator_) + " color=" + color(color_));
    children_.dump(d, indent + 1);
}

void sch_component::dump(sch_dump& d, int indent) const {
    d.line(indent,
           "component " + quote_text(lib_reference_) + " designator=" + quote_text(designator_) +
               (designator_hidden_ ? " hidden" : " shown") + " at " + point(location_) +
               " orientation=" + std::to_string(orientation_) +
               " library=" + quote_text(library_path_) + " comment=" + quote_text(comment_) +
               " colors=" + color(designator_color_) + "," + color(comment_color_));
    for (auto const& [name, text] : parameters_) {
        d.line(indent + 1, "parameter " + quote_text(name) + " " + quote_text(text));
    }
    children_.dump(d, indent + 1);
}

} // namespace detail
} // namespace host::headless
