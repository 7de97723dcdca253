#include "voltaic/assertions/net_assertions.h"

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

// Whether a Perl pattern is found anywhere in the text, regardless of letter case (PCRE, in
// the companion library).
bool pattern_found(std::string const& pattern, std::string const& text) {
    return osprey::platform::companion_table<net_patterns::calls>(
               VOLTAIC_NET_PATTERNS_COMPANION, net_patterns::csCompanionEntry,
               "Net-assertion patterns need the companion library")
        .found(pattern, text);
}

} // namespace

net_assertions::~net_assertions() = default;

void net_assertions::clear() {
    rules.clear();
    level = "warn";
    duration = 0.0;
    has_default = false;
    active = false;
}

void net_assertions::read_file(std::string const& path) {
    std::string content;
    std::string why;
    if (osprey::os::read_regular_file(path, content, &why) != osprey::os::evReadDone) {
        // A rule file that is not read guards nothing: the run says so rather than pass as
        // guarded.
        voltaic::glWarning.do_named_packet("ASSERT-18", path, why);
        return;
    }
    std::istringstream in(std::move(content));
    std::string line;
    while (std::getline(in, line)) {
        read_line(line);
    }
}

void net_assertions::read_line(std::string const& raw) {
    std::size_t start = 0;
    while (start < raw.size() && is_space(raw[start])) {
        ++start;
    }
    std::string const line = raw.substr(start);
    if (line.empty() || line[0] == '#') {
        return;
    }
    auto const tokens = tokens_of(line);
    std::string const& keyword = tokens[0];
    std::size_t const count = tokens.size();
    using granite::util::string::to_double;
    bool valid = count >= 2;
    if (keyword == "rule:") {
        valid = count == 4;
        if (valid) {
            rules[tokens[1]] = {to_double(tokens[2]), to_double(tokens[3])};
            active = true;
        }
    } else if (keyword == "default:") {
        valid = count == 3;
        if (valid) {
            default_min = to_double(tokens[1]);
            default_max = to_double(tokens[2]);
            has_default = true;
            active = true;
        }
    } else if (keyword == "level:") {
        valid = count == 2;
        if (valid) {
            level = tokens[1];
        }
    } else if (keyword == "duration:") {
        valid = count == 2;
        if (valid) {
            duration = to_double(tokens[1]);
        }
    }
    if (!valid) {
        std::cerr << "ERROR: invalid rule: " << osprey::utils::string::quote_for_message(line)
                  << "\n";
    }
}

assert_minmax* net_assertions::create_assert(std::string const& net) const {
    if (!active) {
        return nullptr;
    }
    std::pair<double, double> range;
    std::string name;
    std::string message;
    for (auto const& [pattern, limits] : rules) {
        if (pattern_found(pattern, net)) {
            range = limits;
            name = "NET_ASSERTION_REGEX(" + pattern + ")";
            message = "Net assertion regex(" + pattern + ")";
            break;
        }
    }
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
    a->trigger_min = range.first * csMinFactor;
    a->trigger_max = range.second * csMaxFactor;
    a->trigger_duration = duration;
    a->trigger_message = message;
    static_cast<void>(a->set_level(level)); // an unknown keyword leaves "info", silently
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
