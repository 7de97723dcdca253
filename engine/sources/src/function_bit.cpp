/*
 * Implements sources that play a string of bits as a voltage or current, with exponential edges in
 * one class and straight ramps in the other. The bits come from a pattern or a file and are kept
 * as zeros and ones; a failed read leaves them empty, which the other methods test for. A level is
 * found by locating the bit at a given time and comparing it with its neighbours. Edge times that
 * were not given are filled in by get_breakpoints, so that must run before eval and get_dvdt.
 */
#include "voltaic/sources/function_bit.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "waveform_time.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/scope.h>
#include <voltaic/base/input_file.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace voltaic::devices {

// ---- the readers of the function base -----------------------------------------------------

void function::read_bit_pattern(std::string const& pattern, std::vector<std::uint64_t>& bits) {
    // One wrong character discards the whole pattern: "01x1" leaves no bits, and init_function
    // takes the empty list as a failed creation.
    for (char c : pattern) {
        if (c != '0' && c != '1') {
            bits.clear();
            glError.do_named_packet("FUNCTION-8", pattern);
            return;
        }
        bits.push_back(c == '1' ? 1U : 0U);
    }
}

// The first character that is neither blank nor in a '*' comment line must be '$'. After it,
// digits are bits, while blanks, '$' and '&' are skipped, so the lines "$ 01" and "10 &" give 0,
// 1, 1, 0. Every failure reports an error and adds no bits.
void function::read_bit_file(std::string const& file_name, std::vector<std::uint64_t>& bits) {
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined is treated like a missing
    // one.
    if (!std::filesystem::exists(file_name, ec) || ec) {
        glError.do_named_packet("FUNCTION-5", file_name);
        return;
    }
    std::string content;
    if (!read_input_file(file_name, content, glError, "FUNCTION-6", "FUNCTION-35")) {
        return;
    }
    std::istringstream in(std::move(content));
    char first = '\0';
    bool bad = false;
    std::string line;
    while (!bad && std::getline(in, line)) {
        auto const begin = line.find_first_not_of(" \t\n\r\f\v");
        // Skipping blank lines here also ensures that text is not empty when its first character
        // is read below.
        if (begin == std::string::npos) {
            continue;
        }
        auto const end = line.find_last_not_of(" \t\n\r\f\v");
        std::string const text = line.substr(begin, end - begin + 1);
        if (text[0] == '*') {
            continue;
        }
        std::size_t from = 0;
        // The marker is consumed here whatever it is and judged after the loop, so a leading digit
        // does not slip in as a bit.
        if (first == '\0') {
            first = text[0];
            from = 1;
        }
        for (std::size_t k = from; k < text.size(); ++k) {
            char const c = text[k];
            if (c == '0' || c == '1') {
                bits.push_back(c == '1' ? 1U : 0U);
            } else if (c != '\t' && c != '\n' && c != '\r' && c != ' ' && c != '$' && c != '&') {
                // The flag is needed besides the break, which leaves only the inner loop; the
                // outer one stops on its condition.
                bad = true;
                break;
            }
        }
    }
    // Also catches a file with nothing but blanks and comments, where first is still the null
    // character.
    if (first != '$') {
        bits.clear();
        glError.do_named_packet("FUNCTION-10", std::string("$"), file_name);
    }
    if (bad) {
        bits.clear();
        glError.do_named_packet("FUNCTION-6", file_name);
    }
}

// A relative name is tried under csSourceDirectory first. If nothing exists there, the name is
// returned unchanged and so is taken relative to the working directory.
std::string function::resolve_source_file(std::string const& name) {
    std::filesystem::path const given(name);
    if (given.is_absolute() || csSourceDirectory.empty()) {
        return name;
    }
    std::error_code ec;
    auto const under = std::filesystem::path(csSourceDirectory) / given;
    return std::filesystem::exists(under, ec) ? under.string() : name;
}

// ---- common part --------------------------------------------------------------------------

function_bit::function_bit(et_type kind, char const* function_name, char const* rise_name,
                           char const* fall_name)
    : function(kind), function_name_(function_name), rise_name_(rise_name), fall_name_(fall_name) {}

// A file takes precedence over a pattern if both are given. Unusable bits end the reading at once,
// but when neither source is given the reading goes on, so that other missing parameters are
// reported as well.
void function_bit::init_function(granite::scope const& scope) {
    bool const has_file = scope.find_entry("file") != nullptr;
    if (has_file || scope.find_entry("pattern") != nullptr) {
        if (has_file) {
            read_bit_file(resolve_source_file(scope.get_string("file")), bits);
        } else {
            read_bit_pattern(scope.get_string("pattern"), bits);
        }
        if (bits.empty()) {
            status |= evCreateFailed;
            return;
        }
    } else {
        glError.do_named_packet("FUNCTION-7", std::string(function_name_));
        status |= evCreateFailed;
    }
    // The levels of a current source are written i0 and i1.
    auto level = [&](char const* name, char const* alias, double& value, std::uint32_t bit) {
        if (scope.find_entry(name) == nullptr && scope.find_entry(alias) != nullptr) {
            read_param(scope, alias, function_name_, value, true);
            present |= bit;
        } else if (read_param(scope, name, function_name_, value, true)) {
            present |= bit;
        }
    };
    level("v0", "i0", v0, evV0);
    level("v1", "i1", v1, evV1);
    if (read_param(scope, "td01", function_name_, td01, false))
        present |= evTd01;
    if (read_param(scope, "td10", function_name_, td10, false))
        present |= evTd10;
    // The edge names come from the constructor, since the exponential kind calls them tau01 and
    // tau10 and the ramp kind tr01 and tf10.
    if (read_param(scope, rise_name_, function_name_, edge01, false))
        present |= evEdge01;
    if (read_param(scope, fall_name_, function_name_, edge10, false))
        present |= evEdge10;
    read_param(scope, "td", function_name_, td, false);
    read_param(scope, "bittime", function_name_, bittime, true);
    double nonperiodic = 0.0;
    if (read_param(scope, "nonperiodic", function_name_, nonperiodic, false)) {
        // Only the exact value 1 stops the repetition; any other number leaves the pattern
        // periodic.
        periodic = nonperiodic != 1.0;
    }
}

double function_bit::get_delay() {
    return td;
}
double function_bit::get_max() {
    return std::fabs(v1);
}

bool function_bit::check_error(std::string const& device_name,
                               granite::language::et_id /*dialect*/) {
    // The bit time is a divisor in position and the advance of the breakpoint loops, so it must be
    // above zero.
    if (bittime > 0.0) {
        return false;
    }
    glError.do_named_packet("FUNCTION-31", device_name, std::string("BITTIME"), bittime);
    return true;
}

std::size_t function_bit::get_func_mem_size() const {
    return bits.capacity() * sizeof(std::uint64_t) + owner_name.capacity();
}

// The bit after the last is the first one in a periodic pattern and the last one again otherwise.
// For 0 1 1 the final bit is thus followed by 0, a falling edge, or by 1, no edge. The list must
// not be empty.
std::uint64_t function_bit::next_bit(std::size_t i) const {
    if (i + 1 < bits.size()) {
        return bits[i + 1];
    }
    return periodic ? bits[0] : bits.back();
}

// Uses the print step for an edge time that was not given. The present bits stay as they are, so a
// later call with another print step replaces the value again.
void function_bit::complete_edges(double print_step) {
    if ((present & evEdge01) == 0)
        edge01 = print_step;
    if ((present & evEdge10) == 0)
        edge10 = print_step;
}

namespace {

// Whole bits elapsed at x >= 0, and the time into the current bit.
struct bit_position {
    std::uint64_t k;
    double u;
};

// For x = 7 and a bit time of 2 this gives k = 3 and u = 1. A negative x would make the cast to an
// unsigned type undefined, so callers deal with times before the delay first.
bit_position position(double x, double t_bit) {
    auto const k = static_cast<std::uint64_t>(std::floor(x / t_bit));
    return {k, x - t_bit * static_cast<double>(k)};
}

} // namespace

// ---- ebit ---------------------------------------------------------------------------------

function* function_ebit::create_function(granite::circuit::expansion::function const& record,
                                         granite::circuit::flattened& /*circuit*/) {
    return new function_ebit(record);
}

function_ebit::function_ebit() : function_bit(evEbit, "EBIT", "tau01", "tau10") {}

function_ebit::function_ebit(granite::circuit::expansion::function const& record)
    : function_ebit() {
    init_function(record.parameters);
}

// Walks the pattern once, or over and over until the stop time if periodic, and adds two points
// per change of level: the start of the edge and one time constant later.
void function_ebit::get_breakpoints(analysis::breakpoints& list, device_input const& input,
                                    granite::circuit::id const& owner) {
    add_once(list, owner, td - input.time_shift);
    complete_edges(input.print_step);
    // Without this test a periodic pattern might never advance towards the stop time and the loop
    // would not end.
    if (bits.empty() || !(bittime > 0.0)) {
        return;
    }
    double c = td - input.time_shift;
    std::uint64_t previous = bits[0];
    // In the first pass bit 0 has no predecessor, so comparing starts at bit 1. Later passes start
    // at bit 0 and compare it with the last bit, which covers the edge where the pattern wraps
    // round.
    std::size_t first = 1;
    for (;;) {
        for (std::size_t i = first; i < bits.size(); ++i) {
            std::uint64_t const b = bits[i];
            if (b == previous) {
                c += bittime;
            } else {
                double const delay = b == 1 ? td01 : td10;
                double const tau = b == 1 ? edge01 : edge10;
                add_once(list, owner, c + delay);
                add_once(list, owner, c + delay + tau);
                // Moves on by one bit time when delay and tau fit into it: a bit time of 10 with
                // delay 2 and tau 3 adds 2 + 3 + 5.
                c += delay + tau + std::max(0.0, bittime - delay - tau);
            }
            previous = b;
        }
        first = 0;
        if (!periodic || c >= input.stop_time) {
            break;
        }
    }
}

// Holds the first bit's level before the delay and, without repetition, the last bit's level after
// the end. In between, a change to the next bit is played inside the current bit, after td01 or
// td10.
double function_ebit::eval(double time) {
    if (bits.empty()) {
        return v0;
    }
    double const x = time - td;
    if (x < 0.0) {
        return bits[0] == 1 ? v1 : v0;
    }
    auto const n = bits.size();
    if (!periodic && x >= static_cast<double>(n) * bittime) {
        return bits.back() == 1 ? v1 : v0;
    }
    auto const [k, u] = position(x, bittime);
    std::size_t const i = k % n;
    std::uint64_t const current = bits[i];
    std::uint64_t const next = next_bit(i);
    if (current == next) {
        return current == 1 ? v1 : v0;
    }
    if (current == 1) {
        // Exponential approach to the other level: from 5 to 0 with edge10 = 1, one time unit
        // after the delay the value is about 1.84.
        return u <= td10 ? v1 : v1 + (v0 - v1) * (1.0 - std::exp((td10 - u) / edge10));
    }
    return u <= td01 ? v0 : v0 + (v1 - v0) * (1.0 - std::exp((td01 - u) / edge01));
}

// Derivative of the expressions in eval, with the same case distinctions, so a change to one has
// to be made in the other. Constant stretches give 0.
double function_ebit::get_dvdt(double t, double /*h*/) {
    if (bits.empty()) {
        return 0.0;
    }
    double const x = t - td;
    auto const n = bits.size();
    if (x < 0.0 || (!periodic && x >= static_cast<double>(n) * bittime)) {
        return 0.0;
    }
    auto const [k, u] = position(x, bittime);
    std::size_t const i = k % n;
    std::uint64_t const current = bits[i];
    if (current == next_bit(i)) {
        return 0.0;
    }
    if (current == 1) {
        return u <= td10 ? 0.0 : (v0 - v1) / edge10 * std::exp((td10 - u) / edge10);
    }
    return u <= td01 ? 0.0 : (v1 - v0) / edge01 * std::exp((td01 - u) / edge01);
}

std::size_t function_ebit::get_self_size() const {
    return sizeof(*this);
}

// ---- pbit ---------------------------------------------------------------------------------

function* function_pbit::create_function(granite::circuit::expansion::function const& record,
                                         granite::circuit::flattened& /*circuit*/) {
    return new function_pbit(record);
}

function_pbit::function_pbit() : function_bit(evPbit, "PBIT", "tr01", "tf10") {}

function_pbit::function_pbit(granite::circuit::expansion::function const& record)
    : function_pbit() {
    init_function(record.parameters);
}

// Records the dialect as a side effect, so it has to run before eval and get_breakpoints for the
// centred edges to be used.
bool function_pbit::check_error(std::string const& device_name, granite::language::et_id dialect) {
    if (dialect == granite::language::evIdSpectre) {
        spectre_mode = 1;
    }
    return function_bit::check_error(device_name, dialect);
}

// Line through two points, which also leaves its slope in the member for get_dvdt. From 0 at t0 =
// 1 to 5 at t1 = 3, u = 2 gives 2.5 with slope 2.5. The two times must differ.
double function_pbit::ramp(double u, double t0, double y0, double t1, double y1) {
    slope = (y1 - y0) / (t1 - t0);
    return y0 + slope * (u - t0);
}

double function_pbit::eval(double time) {
    // Cleared first, because the constant branches return without calling ramp and would otherwise
    // leave an earlier slope behind.
    slope = 0.0;
    if (bits.empty()) {
        return v0;
    }
    double const x = time - td;
    if (x <= 0.0) {
        return bits[0] == 1 ? v1 : v0;
    }
    if (!periodic && x >= static_cast<double>(bits.size()) * bittime) {
        return bits.back() == 1 ? v1 : v0;
    }
    return eval_single_bit(x);
}

double function_pbit::eval_single_bit(double x) {
    auto const [k, u] = position(x, bittime);
    std::size_t i = k % bits.size();
    // Works together with eval_single_bit_spectre, which reads u = 0 as the end of the bit it is
    // given.
    if (spectre_mode != 0 && u == 0.0 && i > 0) {
        --i; // a boundary belongs to the end of the bit before it
    }
    // Bit 0 is its own predecessor, so it starts without an edge; get_breakpoints uses the same
    // rule and the two must agree.
    std::uint64_t const previous = i == 0 ? bits[0] : bits[i - 1];
    std::uint64_t const current = bits[i];
    std::uint64_t const next = next_bit(i);
    return spectre_mode != 0 ? eval_single_bit_spectre(u, previous, current, next)
                             : eval_single_bit_voltaic(u, current, next);
}

// Here the edge lies wholly after the start of the current bit: the old level is held for the
// delay, then a ramp leads to the next bit's level. The ramp is reached only strictly between its
// two ends, so an edge time of zero becomes a jump and not a division by zero.
double function_pbit::eval_single_bit_voltaic(double u, std::uint64_t current, std::uint64_t next) {
    if (current == next) {
        return current == 1 ? v1 : v0;
    }
    if (current == 1) {
        if (u <= td10)
            return v1;
        if (u >= td10 + edge10)
            return v0;
        return ramp(u, td10, v1, td10 + edge10, v0);
    }
    if (u <= td01)
        return v0;
    if (u >= td01 + edge01)
        return v1;
    return ramp(u, td01, v0, td01 + edge01, v1);
}

// Here edges are centred on the bit boundaries and the delays td01 and td10 play no part. Half of
// each ramp falls in the bit before the boundary and half in the bit after. With T = 10 and edge01
// = 2, a rise runs from u = 9 to u = 1 of the next bit and is midway between the levels at the
// boundary.
double function_pbit::eval_single_bit_spectre(double u, std::uint64_t previous,
                                              std::uint64_t current, std::uint64_t next) {
    if (u == 0.0) {
        u = bittime;
    }
    double const T = bittime;
    double const hr = edge01 / 2;
    double const hf = edge10 / 2;
    // Packs the three bits into one number: previous 0, current 1, next 0 gives 2, a single one
    // with an edge on both sides.
    auto const code = static_cast<int>(4 * previous + 2 * current + next);
    // The second half of a bit: the edge towards the next bit, centred on its end.
    auto up_at_end = [&] { return u <= T - hr ? v0 : ramp(u, T - hr, v0, T + hr, v1); };
    auto down_at_end = [&] { return u < T - hf ? v1 : ramp(u, T - hf, v1, T + hf, v0); };
    switch (code) {
    case 0:
        return v0;
    case 1:
        return up_at_end();
    case 2:
        // Times before the bit are negative, so the ramp from -hr to hr carries on the rise that
        // the preceding bit began.
        return u < hr ? ramp(u, -hr, v0, hr, v1) : down_at_end();
    case 3:
        return u <= hr ? ramp(u, -hr, v0, hr, v1) : v1;
    case 4:
        return u <= hf ? ramp(u, -hf, v1, hf, v0) : v0;
    case 5:
        return u <= hf ? ramp(u, -hf, v1, hf, v0) : up_at_end();
    case 6:
        return down_at_end();
    default:
        return v1;
    }
}

// Runs eval only for the slope that ramp stores; the returned value is not needed.
double function_pbit::get_dvdt(double t, double /*h*/) {
    slope = 0.0;
    static_cast<void>(eval(t));
    return slope;
}

void function_pbit::get_breakpoints(analysis::breakpoints& list, device_input const& input,
                                    granite::circuit::id const& owner) {
    add_once(list, owner, td - input.time_shift);
    complete_edges(input.print_step);
    if (bits.empty() || !(bittime > 0.0)) {
        return;
    }
    // e is the start of the current bit and grows by one bit time per bit. A periodic pattern is
    // repeated until it reaches the stop time, others are walked once.
    double e = td - input.time_shift;
    for (;;) {
        for (std::size_t i = 0; i < bits.size(); ++i) {
            std::uint64_t const previous = i == 0 ? bits[0] : bits[i - 1];
            std::uint64_t const current = bits[i];
            std::uint64_t const next = next_bit(i);
            if (spectre_mode != 0) {
                add_breakpoint_spectre(list, owner, e, previous, current, next);
            } else {
                add_breakpoint_voltaic(list, owner, e, current, next);
            }
            e += bittime;
        }
        if (!periodic || e >= input.stop_time) {
            break;
        }
    }
}

// Marks both corners of the ramp that eval_single_bit_voltaic draws: a bit starting at 10 with
// delay 1 and edge 2 gives 11 and 13.
void function_pbit::add_breakpoint_voltaic(analysis::breakpoints& list,
                                           granite::circuit::id const& owner, double e,
                                           std::uint64_t current, std::uint64_t next) const {
    if (current == next) {
        return;
    }
    double const delay = current == 1 ? td10 : td01;
    double const edge = current == 1 ? edge10 : edge01;
    add_once(list, owner, e + delay);
    add_once(list, owner, e + delay + edge);
}

// Adds only the corners inside this bit; the other end of each centred ramp belongs to the
// neighbouring bit. With T = 10 and hr = 1, a zero starting at 10 before a one adds 19, and the
// one starting at 20 adds 21. The case numbers must stay those of eval_single_bit_spectre.
void function_pbit::add_breakpoint_spectre(analysis::breakpoints& list,
                                           granite::circuit::id const& owner, double e,
                                           std::uint64_t previous, std::uint64_t current,
                                           std::uint64_t next) const {
    double const T = bittime;
    double const hr = edge01 / 2;
    double const hf = edge10 / 2;
    switch (static_cast<int>(4 * previous + 2 * current + next)) {
    case 1:
        add_once(list, owner, e + T - hr);
        break;
    case 2:
        add_once(list, owner, e + hr);
        add_once(list, owner, e + T - hf);
        break;
    case 3:
        add_once(list, owner, e + hr);
        break;
    case 4:
        add_once(list, owner, e + hf);
        break;
    case 5:
        add_once(list, owner, e + hf);
        add_once(list, owner, e + T - hr);
        break;
    case 6:
        add_once(list, owner, e + T - hf);
        break;
    // Codes 0 and 7 have three equal bits, so the level is constant and there is no corner to
    // mark.
    default:
        break;
    }
}

std::size_t function_pbit::get_self_size() const {
    return sizeof(*this);
}

} // namespace voltaic::devices
