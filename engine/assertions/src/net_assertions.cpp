/*
 * Reads net-assertion rules from text lines and makes min/max voltage assertions for nets from
 * them. read_file feeds lines to read_line, which stores limits by pattern, a default range, and
 * one level and one duration for the whole set; create_assert then searches the rules for a net,
 * falls back to the default range and builds the assertion. Patterns are compiled as their line is
 * read and kept beside the limits. Finish reading before making assertions: level and duration are
 * taken as they stand at that moment, whatever the order of the lines.
 */
#include "voltaic/assertions/net_assertions.h"

#include "voltaic/assertions/assert_factory.h"
#include "voltaic/assertions/assert_minmax.h"

#include "net_patterns.h"

#include <voltaic/base/global_objects.h>

#include <granite/util/string.h>
#include <osprey/mem_info.h>
#include <osprey/os/os.h>
#include <osprey/platform/dynamic_library.h>
#include <osprey/utils/string.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#ifndef VOLTAIC_NET_PATTERNS_COMPANION
#error "VOLTAIC_NET_PATTERNS_COMPANION must name the net-pattern companion library's file"
#endif

namespace voltaic::output {

namespace {

// Split at every blank: two blanks in a row give an empty token, a trailing blank an empty
// last token; a tab is part of a token.
std::vector<std::string> tokens_of(std::string const& line) {
    // Starts with one empty token, so the result is never empty and read_line may take tokens[0]
    // unchecked.
    std::vector<std::string> tokens(1);
    for (char c : line) {
        if (c == ' ') {
            tokens.emplace_back();
        } else {
            tokens.back() += c;
        }
    }
    return tokens;
}

// The white space of the "C" locale's space class.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// PCRE, in the companion library.
net_patterns::calls const& pcre_calls() {
    return osprey::platform::companion_table<net_patterns::calls>(
        VOLTAIC_NET_PATTERNS_COMPANION, net_patterns::csCompanionEntry,
        "Net-assertion patterns need the companion library");
}

// A Perl pattern compiled to be searched regardless of letter case; std::invalid_argument
// when PCRE refuses it.
std::shared_ptr<net_patterns::compiled const> compile_pattern(std::string const& pattern) {
    net_patterns::calls const& pcre = pcre_calls();
    // The deleter carries the companion's own release call, so the pattern is freed by the library
    // that made it, whoever drops the last reference.
    return {pcre.compile(pattern), [release = pcre.release](net_patterns::compiled const* p) {
                release(const_cast<net_patterns::compiled*>(p));
            }};
}

std::string line_text(std::size_t number) {
    return std::to_string(number);
}

} // namespace

net_assertions::~net_assertions() = default;

void net_assertions::clear() {
    rules.clear();
    patterns.clear();
    level = "warn";
    duration = 0.0;
    // default_min and default_max keep their old numbers; this flag is what stops create_assert
    // from using them.
    has_default = false;
    active = false;
}

bool net_assertions::read_file(std::string const& path) {
    std::string content;
    std::string why;
    if (osprey::os::read_regular_file(path, content, &why) != osprey::os::evReadDone) {
        voltaic::glError.do_named_packet("ASSERT-18", path, why);
        return false;
    }
    std::istringstream in(std::move(content));
    std::string line;
    bool ok = true;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (line.size() > csMaxLine) {
            voltaic::glError.do_named_packet("ASSERT-26", path, line_text(number));
            ok = false;
            continue;
        }
        // read_line stands on the left so that it still runs after a failure: later lines are read
        // and their errors reported too.
        ok = read_line(line, path, number) && ok;
    }
    return ok;
}

bool net_assertions::read_line(std::string const& raw, std::string const& source,
                               std::size_t number) {
    std::size_t start = 0;
    while (start < raw.size() && is_space(raw[start])) {
        ++start;
    }
    // Only leading white space is dropped. A trailing blank counts: "level: warn " splits into
    // three tokens and fails the test for two.
    std::string const line = raw.substr(start);
    if (line.empty() || line[0] == '#') {
        return true;
    }
    auto const tokens = tokens_of(line);
    std::string const& keyword = tokens[0];
    std::size_t const count = tokens.size();
    // A number with an optional scale suffix; one that is not a number fails the line.
    bool numbers_ok = true;
    auto number_of = [&](std::string const& text) {
        try {
            return granite::util::string::to_double(text);
        } catch (std::runtime_error const&) {
            // Only the first bad number of a line is reported; the callers test numbers_ok after
            // converting, so nothing is stored from such a line.
            if (numbers_ok) {
                voltaic::glError.do_named_packet("ASSERT-23", source, line_text(number),
                                                 osprey::utils::string::quote_for_message(text));
            }
            numbers_ok = false;
            return 0.0;
        }
    };
    // Decides alone for keywords not handled below: with a second token they pass without a
    // message.
    bool valid = count >= 2;
    if (keyword == "rule:") {
        valid = count == 4;
        if (valid) {
            double const low = number_of(tokens[2]);
            double const high = number_of(tokens[3]);
            if (!numbers_ok) {
                return false;
            }
            std::shared_ptr<net_patterns::compiled const> compiled;
            try {
                // Compiled before either map is touched, so a refused pattern leaves no
                // half-entered rule.
                compiled = compile_pattern(tokens[1]);
            } catch (std::invalid_argument const& e) {
                voltaic::glError.do_named_packet(
                    "ASSERT-24", source, line_text(number),
                    osprey::utils::string::quote_for_message(tokens[1]), std::string(e.what()));
                return false;
            }
            // The pattern text is the key: a repeated pattern replaces the earlier limits.
            rules[tokens[1]] = {low, high};
            patterns[tokens[1]] = std::move(compiled);
            // Set by rules and defaults alone; a level or duration without them makes no
            // assertions.
            active = true;
        }
    } else if (keyword == "default:") {
        valid = count == 3;
        if (valid) {
            double const low = number_of(tokens[1]);
            double const high = number_of(tokens[2]);
            if (!numbers_ok) {
                return false;
            }
            default_min = low;
            default_max = high;
            has_default = true;
            active = true;
        }
    } else if (keyword == "level:") {
        valid = count == 2;
        if (valid) {
            // A throwaway assertion judges the keyword; one it refuses leaves the earlier level in
            // force, and the line still counts as read.
            assert_minmax probe;
            if (probe.set_level(tokens[1])) {
                level = tokens[1];
            } else {
                voltaic::glWarning.do_named_packet(
                    "ASSERT-25", source, line_text(number),
                    osprey::utils::string::quote_for_message(tokens[1]), level);
            }
        }
    } else if (keyword == "duration:") {
        valid = count == 2;
        if (valid) {
            double const d = number_of(tokens[1]);
            if (!numbers_ok) {
                return false;
            }
            duration = d;
        }
    }
    // A wrong token count is printed but does not fail the line, unlike a bad number or a refused
    // pattern.
    if (!valid) {
        std::cerr << "ERROR: invalid rule: " << osprey::utils::string::quote_for_message(line)
                  << "\n";
    }
    return true;
}

// Gives null when neither a rule nor a default applies; otherwise the caller owns the result. A
// pattern put in by hand that PCRE refuses throws std::invalid_argument from here.
assert_minmax* net_assertions::create_assert(std::string const& net) const {
    if (!active) {
        return nullptr;
    }
    std::pair<double, double> range;
    std::string name;
    std::string message;
    // With a default range alone, the companion library is not asked for.
    net_patterns::calls const* pcre = rules.empty() ? nullptr : &pcre_calls();
    for (auto const& [pattern, limits] : rules) {
        // A rule put in by hand, not read from a line, compiles here for this net alone.
        auto const kept = patterns.find(pattern);
        std::shared_ptr<net_patterns::compiled const> const compiled =
            kept != patterns.end() ? kept->second : compile_pattern(pattern);
        if (pcre->found(compiled.get(), net)) {
            range = limits;
            name = "NET_ASSERTION_REGEX(" + pattern + ")";
            message = "Net assertion regex(" + pattern + ")";
            // The first match in the order of rules wins; later patterns are not tried.
            break;
        }
    }
    // A match sets a name with a fixed prefix, so an empty name means that no rule matched.
    if (name.empty()) {
        if (!has_default) {
            return nullptr;
        }
        range = {default_min, default_max};
        name = "NET_ASSERTION_DEFAULT";
        message = "Net assertion default";
    }
    auto a = std::make_unique<assert_minmax>();
    a->assert_name = name;
    a->scope = measure_scope(measure_scope::evNet, net);
    a->set_name(a->scope.build_unique_measure_name(name));
    a->signal.name = net;
    a->signal.member.clear();
    a->signal.kind = evNodeVoltage;
    // The limits pass through the factory's widening, so the triggers may differ from the numbers
    // in the rule.
    a->trigger_min = assert_factory::widen_lower(range.first);
    a->trigger_max = assert_factory::widen_upper(range.second);
    a->trigger_duration = duration;
    a->trigger_message = message;
    static_cast<void>(a->set_level(level)); // a keyword: read_line keeps no other
    a->set_units("volts");
    return a.release();
}

void net_assertions::extract_mem_usage(osprey::mem_info& info) const {
    constexpr std::uint64_t csMapNode = 48; // a map entry's bookkeeping
    std::uint64_t bytes = sizeof(*this) + level.capacity();
    for (auto const& [pattern, range] : rules) {
        bytes += pattern.capacity() + sizeof(pattern) + sizeof(range) + csMapNode;
    }
    info.add_size(bytes);
}

} // namespace voltaic::output
