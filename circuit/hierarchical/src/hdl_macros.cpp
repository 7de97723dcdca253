/*
 * Expands backquoted macro invocations in HDL text until nothing more changes. Two tables share
 * the macro name as key: bodies holds the text and a flag for a parameter list, arguments holds
 * the parameter names. set_macro and remove_macro maintain them. resolve_macros reads both and
 * hands plain macros to replace_invocations and the others to replace_first_call, pass after pass.
 * A pass count and a size limit end expansions that would go on growing.
 */
#include "granite/circuit/hierarchical/hdl_macros.h"

#include "channels.h"

#include <osprey/regex.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <stdexcept>

namespace granite::circuit::hierarchy {

namespace {

std::string trim(std::string const& text) {
    // The cast matters because std::isspace is undefined for a negative char other than EOF, which
    // bytes above 127 can be.
    auto const is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), is_space);
    // For text of blanks alone, first reaches the end and last the beginning, so the test below
    // yields an empty string instead of an inverted range.
    auto last = std::find_if_not(text.rbegin(), text.rend(), is_space).base();
    return first < last ? std::string(first, last) : std::string();
}

bool is_identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
}

// Where an invocation of the name starts at position at (a backquote, the name, and no
// identifier character right after it).
bool invocation_at(std::string const& text, std::size_t at, std::string const& invocation) {
    // The position one past the name is read only after the comparison succeeded, so it is at most
    // text.size().
    std::size_t const end = at + invocation.size();
    return text.compare(at, invocation.size(), invocation) == 0 &&
           (end == text.size() || !is_identifier_char(text[end]));
}

// Every invocation, left to right, non-overlapping; the inserted body is not searched again.
void replace_invocations(std::string& text, std::string const& invocation,
                         std::string const& body) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(invocation); at != std::string::npos;
         at = text.find(invocation, at)) {
        // A longer name that merely begins with this one is left alone: with `W defined as 8,
        // "`W+`WIDTH" becomes "8+`WIDTH".
        if (!invocation_at(text, at, invocation)) {
            ++at;
            continue;
        }
        out.append(text, copied, at - copied).append(body);
        at += invocation.size();
        copied = at;
    }
    // An invocation is at least a backquote long, so copied is still 0 only when nothing matched,
    // and the text is then left untouched.
    if (copied != 0) {
        out.append(text, copied, std::string::npos);
        text = std::move(out);
    }
}

// Plain replacement of every occurrence; an empty needle replaces nothing.
void replace_all(std::string& text, std::string const& needle, std::string const& with) {
    if (needle.empty()) {
        return;
    }
    std::string out;
    std::size_t copied = 0;
    // The search runs over the old text while the result is built apart, so a replacement that
    // contains the needle is not replaced again: "a" with "a+a" turns "a*2" into "a+a*2" and
    // stops.
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        out.append(text, copied, at - copied).append(with);
        copied = at + needle.size();
    }
    if (copied != 0) {
        out.append(text, copied, std::string::npos);
        text = std::move(out);
    }
}

// Every character that is not a letter or digit escaped, so the name matches as written.
std::string quoted(std::string const& name) {
    std::string out;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The first invocation with a fitting argument list: the arguments go into a copy of the
// body and every identical copy of the invocation is replaced by it.
void replace_first_call(std::string& text, std::string const& name, std::string const& body,
                        std::vector<std::string> const& parameters) {
    // One capture group is built per parameter, with the blanks around it left outside. Two
    // parameters need exactly one comma between the groups, since a group cannot hold a comma
    // itself.
    std::string pattern = "`" + quoted(name) + "\\(";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        pattern += (i == 0 ? "" : ",") + std::string(R"(\s*([^,]*?)\s*)");
    }
    pattern += "\\)";
    osprey::regex::pattern const call(pattern);
    std::vector<std::string> match;
    if (!call.search(text, match)) {
        return;
    }
    // With body "a+b" and parameters a and b, "`ADD(1, 2)" gives match[1] "1" and match[2] "2",
    // and each "`ADD(1, 2)" in the text becomes "1+2". A call with other arguments, such as
    // "`ADD(3, 4)", waits for a later pass.
    std::string const invocation = match[0];
    std::string filled = body;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        replace_all(filled, parameters[i], match[i + 1]);
    }
    replace_all(text, invocation, filled);
}

} // namespace

void hdl_macros::set_macro(std::string const& name, std::string const& body) {
    // "MAX(a, b)" is stored under "MAX" with parameters "a" and "b"; a name lacking either
    // parenthesis is stored whole as a plain macro.
    auto const open = name.find('(');
    auto const close = name.find(')');
    if (open == std::string::npos || close == std::string::npos) {
        // An argument list from an earlier definition stays in arguments; the false flag is what
        // makes resolve_macros and get_args disregard it.
        bodies[name] = {body, false};
        return;
    }
    std::string const macro = name.substr(0, open);
    bodies[macro] = {body, true};
    std::string const list =
        close > open ? trim(name.substr(open + 1, close - open - 1)) : std::string();
    static osprey::regex::pattern const fsSeparator(R"(\s*,\s*)");
    std::vector<std::string> parameters = fsSeparator.split(list);
    if (!parameters.empty() && parameters.back().empty()) {
        parameters.pop_back(); // nothing follows a trailing comma
    }
    arguments[macro] = std::move(parameters);
}

void hdl_macros::remove_macro(std::string const& name) {
    // The name is cut as in set_macro, so "MAX(a, b)" and "MAX" both remove the same macro.
    bool const listed = name.find('(') != std::string::npos && name.find(')') != std::string::npos;
    std::string const macro = listed ? name.substr(0, name.find('(')) : name;
    bodies.erase(macro);
    arguments.erase(macro);
}

void hdl_macros::resolve_macros(std::string& text) const {
    if (text.find('`') == std::string::npos) {
        return;
    }
    // Longer names first, then by name, so that the outcome does not hang on hash order.
    std::vector<std::string const*> order;
    // Pointers to the keys suffice, because this const method does not change bodies while they
    // are in use.
    for (auto const& entry : bodies) {
        order.push_back(&entry.first);
    }
    std::sort(order.begin(), order.end(), [](std::string const* a, std::string const* b) {
        return a->size() != b->size() ? a->size() > b->size() : *a < *b;
    });
    // Short texts may grow to 1048576 characters; from 16384 characters on, 64 times the starting
    // length is the larger bound.
    std::size_t const size_limit = std::max<std::size_t>(64 * text.size(), 1U << 20);

    // Reports each macro that is still invoked, once, and leaves the text partly expanded as it
    // stands.
    auto give_up = [&] {
        std::string still;
        for (std::string const* name : order) {
            std::string const invocation = "`" + *name;
            for (auto at = text.find(invocation); at != std::string::npos;
                 at = text.find(invocation, at + 1)) {
                if (invocation_at(text, at, invocation)) {
                    still += (still.empty() ? "" : ", ") + *name;
                    break;
                }
            }
        }
        channels::error().do_named_packet("HCO-30", still);
    };

    std::string before;
    for (int pass = 0;; ++pass) {
        // An unchanged pass means the remaining backquotes belong to no known macro or to calls
        // that do not fit, so another pass would do nothing. On the first round before is empty
        // and cannot equal a text that holds a backquote.
        if (text == before || text.find('`') == std::string::npos) {
            return;
        }
        if (pass == csMaxPasses) {
            give_up();
            return;
        }
        before = text;
        for (std::string const* name : order) {
            auto const& [body, has_parameters] = bodies.at(*name);
            // A cheap test that spares most macros the regular expression. It may also hit a
            // longer name, which the replacement functions then sort out.
            if (text.find("`" + *name) == std::string::npos) {
                continue;
            }
            if (!has_parameters) {
                replace_invocations(text, "`" + *name, body);
            } else {
                auto const found = arguments.find(*name);
                static std::vector<std::string> const fsNone;
                replace_first_call(text, *name, body,
                                   found == arguments.end() ? fsNone : found->second);
            }
            // Checked after each macro rather than each pass, since bodies that invoke one another
            // several times can multiply the text within a single pass.
            if (text.size() > size_limit) {
                give_up();
                return;
            }
        }
    }
}

std::vector<std::string> const& hdl_macros::get_args(std::string const& name) const {
    auto const found = arguments.find(name);
    auto const body = bodies.find(name);
    // The flag is tested as well as the list, because a macro redefined without parameters may
    // still have its former list. A macro defined with an empty list passes and returns an empty
    // vector.
    if (found == arguments.end() || body == bodies.end() || !body->second.second) {
        throw std::out_of_range("granite::circuit::hierarchy::hdl_macros: macro \"" + name +
                                "\" has no parameter list");
    }
    return found->second;
}

std::uint64_t hdl_macros::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [name, entry] : bodies) {
        // An estimate: string capacities plus a flat allowance per entry, not the allocator's true
        // figure.
        bytes += name.capacity() + entry.first.capacity() + 32;
    }
    for (auto const& [name, parameters] : arguments) {
        bytes += name.capacity() + 32;
        for (auto const& parameter : parameters) {
            bytes += parameter.capacity() + sizeof(void*);
        }
    }
    return bytes;
}

std::ostream& operator<<(std::ostream& os, hdl_macros const& macros) {
    os << "hdl_macros(\n";
    for (auto const& [name, entry] : macros.bodies) {
        os << "    " << name;
        // A macro defined with an empty list still prints its parentheses, which tells it from a
        // plain one.
        if (entry.second) {
            os << " (";
            auto const found = macros.arguments.find(name);
            if (found != macros.arguments.end()) {
                for (std::size_t i = 0; i < found->second.size(); ++i) {
                    os << (i == 0 ? "" : ",") << found->second[i];
                }
            }
            os << ")";
        }
        os << " = " << entry.first << "\n";
    }
    return os << ")";
}

} // namespace granite::circuit::hierarchy
