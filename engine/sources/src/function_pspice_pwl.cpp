/*
 * Plays a piecewise-linear source made of a tree of named blocks, in which a block plays its own
 * points or, having none, its children. Construction reads the parameter scope into one block map,
 * orders the points, and walks the tree from the root to set the start times. Evaluation and
 * breakpoint placement also descend from the root, looking child names up in that map, and need
 * those start times. Evaluating changes state, as a block remembers its last segment and whether
 * it is playing.
 */
#include "voltaic/sources/function_pspice_pwl.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "waveform_time.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/scope.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <string_view>

namespace voltaic::devices {

namespace {

char const* const root_name = "r0b0";

// One step of a block name, "r<repeat>b<block>": its two numbers, or nothing for another form.
std::optional<std::pair<std::uint64_t, std::uint64_t>> step_numbers(std::string_view step) {
    std::uint64_t repeat = 0;
    std::uint64_t block = 0;
    if (step.size() < 4 || step.front() != 'r') {
        return std::nullopt;
    }
    char const* const end = step.data() + step.size();
    auto const r = std::from_chars(step.data() + 1, end, repeat);
    // The test for the end comes first because there is no character to read there.
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != 'b') {
        return std::nullopt;
    }
    auto const b = std::from_chars(r.ptr + 1, end, block);
    if (b.ec != std::errc() || b.ptr != end) {
        return std::nullopt;
    }
    return std::pair{repeat, block};
}

} // namespace

// Compares names step by step and by number: "r0b2" comes before "r0b10", which plain string order
// would reverse. A name that begins another comes first, so a parent precedes its descendants.
bool pwl_name_order::operator()(std::string const& a, std::string const& b) const {
    std::string_view x(a);
    std::string_view y(b);
    while (!x.empty() && !y.empty()) {
        std::string_view const sx = x.substr(0, x.find('_'));
        std::string_view const sy = y.substr(0, y.find('_'));
        if (sx != sy) {
            auto const nx = step_numbers(sx);
            auto const ny = step_numbers(sy);
            // Steps with equal numbers but different spelling, such as "r0b2" and "r0b02", go on
            // to the text comparison, so different names do not count as equivalent.
            if (nx && ny && *nx != *ny) {
                return *nx < *ny;
            }
            return sx < sy;
        }
        x.remove_prefix(std::min(x.size(), sx.size() + 1));
        y.remove_prefix(std::min(y.size(), sy.size() + 1));
    }
    return x.empty() && !y.empty();
}

// ---- blocks ---------------------------------------------------------------------------------

double pwl_block::duration() const {
    return points.empty() ? 0.0 : points.back().first - points.front().first;
}

// Gives the value at x, or nothing when no block covers it. A block with points answers from them
// alone; one without takes the first answer among its children.
std::optional<double> pwl_block::eval(double x, pwl_block_map& blocks) {
    if (points.empty()) {
        for (auto name = children.begin(); name != children.end(); ++name) {
            auto it = blocks.find(*name);
            if (it == blocks.end())
                continue;
            // A block past its repetitions holds its last value only until the next block that
            // plays begins: blocks written one after the other play one after the other.
            if (auto const next = next_start(std::next(name), blocks); next && x >= *next)
                continue;
            if (auto v = it->second.eval(x, blocks))
                return v;
        }
        return std::nullopt;
    }
    if (!is_timein(x)) {
        return std::nullopt;
    }
    return eval_pwl_data(x);
}

// Finds when the next sibling that plays begins. A repeat of 0 or below -1 is passed over because
// set_tstart assigns such a block no start.
std::optional<double> pwl_block::next_start(pwl_name_set::const_iterator from,
                                            pwl_block_map const& blocks) const {
    for (; from != children.end(); ++from) {
        auto const it = blocks.find(*from);
        if (it != blocks.end() && (it->second.repeat > 0 || it->second.repeat == -1)) {
            return it->second.tstart;
        }
    }
    return std::nullopt;
}

// Tells whether the block answers at x, and sets active, which get_local_time reads afterwards. An
// endless block answers even before its start, but is active only with a positive duration, so
// that the folding has something to divide by.
bool pwl_block::is_timein(double x) {
    active = false;
    if (repeat == -1) {
        // Repeated without end from its start.
        active = x >= tstart && duration() > 0.0;
        return true;
    }
    if (repeat == 0 || x < tstart) {
        return false;
    }
    if (x < tstart + repeat * duration()) {
        active = true;
        return true;
    }
    return children.empty();
}

// Folds x into one repetition: with tstart 2, duration 3 and x = 9, since is 7, two whole passes
// come off and 1 is left. An inactive block gets x back unchanged.
double pwl_block::get_local_time(double x) const {
    if (repeat == 0 || repeat < -1 || !active) {
        return x;
    }
    double const d = duration();
    double const since = x - tstart;
    double const q = since / d;
    // From 2^52 on a double is already a whole number, so floor would change nothing.
    double const whole = std::fabs(q) >= 4503599627370496.0 ? q : std::floor(q);
    return since - d * whole;
}

double pwl_block::eval_pwl_data(double x) {
    x = get_local_time(x);
    auto const n = points.size();
    if (x < points.front().first)
        return points.front().second;
    if (x >= points.back().first)
        return points.back().second;
    // The search starts at the segment used last, climbs until points[f] is not before x, then
    // steps back until it is not after x. As x lies below the last time, f + 1 stays in range. For
    // times 0, 1, 3 and x = 2 from hint 0, f climbs to 2 and returns to 1.
    std::uint64_t f = std::min<std::uint64_t>(segment_hint, n - 1);
    while (x > points[f].first && f < n - 1)
        ++f;
    while (x < points[f].first && f > 0)
        --f;
    segment_hint = f;
    auto const& [t0, v0] = points[f];
    auto const& [t1, v1] = points[f + 1];
    return v0 + (x - t0) * (v1 - v0) / (t1 - t0);
}

// Lays the blocks out in time. t is a running clock: it becomes this block's start and is left at
// its end for the next sibling. If the first block plays twice for 3, the second starts at 6. A
// block that does not play leaves the clock alone.
void pwl_block::set_tstart(double& t, pwl_block_map& blocks) {
    if (repeat == 0 || repeat < -1) {
        return;
    }
    tstart = t;
    if (repeat == -1) {
        // Nothing follows a block without end.
        t = std::numeric_limits<double>::infinity();
        return;
    }
    t += repeat * duration();
    for (auto const& name : children) {
        auto it = blocks.find(name);
        if (it != blocks.end())
            it->second.set_tstart(t, blocks);
    }
}

void pwl_block::get_breakpoints(analysis::breakpoints& list, device_input const& in,
                                granite::circuit::id const& owner, pwl_block_map& blocks) const {
    if (points.empty()) {
        for (auto const& name : children) {
            auto it = blocks.find(name);
            if (it != blocks.end())
                it->second.get_breakpoints(list, in, owner, blocks);
        }
        return;
    }
    // A block that repeats places its corners in every repetition, so that none is stepped
    // over; the first repetition's go in now.
    bool const repeated = (repeat > 1 || repeat == -1) && duration() > 0.0;
    // With tstart 2, no shift, 3 repeats and duration 4, end is 14: a corner first placed at 3 is
    // due again at 7 and 11, but not at 15.
    if (repeated) {
        repeats.period = duration();
        repeats.end = repeat == -1 ? std::numeric_limits<double>::infinity()
                                   : tstart - in.time_shift + repeat * duration();
    }
    for (auto const& [t, v] : points) {
        // An infinite tstart, left by an endless block earlier in the order, stops the loop at its
        // first point.
        if (!(t + tstart < in.stop_time))
            break;
        if (repeated) {
            add_periodic(list, owner, repeats, tstart - in.time_shift + t);
        } else {
            add_once(list, owner, tstart - in.time_shift + t);
        }
    }
}

// Puts a passed corner back for a later repetition and returns false when none is left. The
// tolerance keeps a corner that rounding has pushed slightly past the end.
bool pwl_repeat_scheduler::reschedule(analysis::breakpoints& list, analysis::breakpoint& passed) {
    double const beyond = end + analysis::breakpoints::tolerance(end);
    if (passed.time + period > beyond) {
        return false;
    }
    // A corner passed late comes back at a later period: past the last repetition there is
    // none.
    double const next = successor_time(list, passed);
    if (std::isnan(next) || next > beyond) {
        return false;
    }
    add_successor(list, passed, next);
    return true;
}

void pwl_block::print() const {
    for (auto const& [t, v] : points)
        std::cout << "(" << t << "," << v << ") ";
    std::cout << "\n  tstart = " << tstart << "\n";
    if (!children.empty()) {
        std::cout << "  children: ";
        for (auto const& c : children)
            std::cout << c << " ";
        std::cout << "\n";
    }
}

// ---- the function ---------------------------------------------------------------------------

function* function_pspice_pwl::create_function(granite::circuit::expansion::function const& record,
                                               granite::circuit::flattened& /*circuit*/) {
    return new function_pspice_pwl(record);
}

function_pspice_pwl::function_pspice_pwl(granite::circuit::expansion::function const& record)
    : function(evPspicePwl) {
    init(record.parameters);
}

// "r0b0_t3" and "r0b0_v3" hold the time and value of point 3 of block r0b0, while a plain "r0b0"
// holds its repeat count. A time without its value, or with a malformed number, sets
// evCreateFailed and ends the reading.
void function_pspice_pwl::init(granite::scope const& scope) {
    blocks.clear();
    numbered_.clear();
    blocks.emplace(root_name, pwl_block{});
    for (auto const& [key, entry] : scope.get_params()) {
        if (key.find("_t") != std::string::npos) {
            auto const cut = key.rfind('_');
            std::string value_key = key;
            // Changing the last 't' turns "r0b0_r1b2_t3" into "r0b0_r1b2_v3", the partner this
            // time must have.
            value_key[key.rfind('t')] = 'v';
            if (scope.find_entry(value_key) == nullptr) {
                status |= evCreateFailed;
                break;
            }
            std::uint64_t number = 0;
            std::string_view const digits = std::string_view(key).substr(cut + 2);
            auto const read = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (read.ec != std::errc() || read.ptr != digits.data() + digits.size()) {
                status |= evCreateFailed;
                break;
            }
            add_block_data(key.substr(0, cut), number, scope.get_double(key),
                           scope.get_double(value_key));
        } else if (key.find("_v") == std::string::npos && !key.empty() && key[0] == 'r') {
            add_block_repeat(key, scope.get_double(key));
        }
    }
    // The scope gives its keys in byte order: the points go in the order of their numbers.
    for (auto& [name, points] : numbered_) {
        std::sort(points.begin(), points.end(),
                  [](auto const& p, auto const& q) { return p.first < q.first; });
        auto& block = blocks[name];
        for (auto const& point : points) {
            block.points.push_back(point.second);
        }
    }
    numbered_.clear();
    // Two points at one time would make a vertical segment the search can land on.
    for (auto const& [name, block] : blocks) {
        for (std::size_t i = 1; i < block.points.size(); ++i) {
            if (block.points[i].first == block.points[i - 1].first) {
                glError.do_named_packet("PWLFUN-33", name, block.points[i].first);
                status |= evCreateFailed;
                break;
            }
        }
    }
    double t = 0.0;
    // Start times depend on the durations and the links between blocks, so this waits until both
    // are complete.
    blocks[root_name].set_tstart(t, blocks);
}

// Creates the chain of ancestors a name implies and links each to the next: "r0b0_r1b2_r0b1"
// yields r0b0, then r0b0_r1b2, then the full name.
pwl_block& function_pspice_pwl::init_block(std::string const& name) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while ((at = name.find_first_not_of('_', at)) != std::string::npos) {
        auto const end = name.find('_', at);
        parts.push_back(name.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    std::string path = parts.empty() ? name : parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string const child = path + "_" + parts[i];
        blocks[child];
        blocks[path].children.insert(child);
        path = child;
    }
    return blocks[name];
}

// Parks the point with its number until init sorts them. The block gets a map entry but no link to
// a parent; links are made by init_block when repeat counts are read.
void function_pspice_pwl::add_block_data(std::string const& name, std::uint64_t number, double t,
                                         double v) {
    blocks[name];
    numbered_[name].emplace_back(number, std::pair{t, v});
}

pwl_block& function_pspice_pwl::add_block_repeat(std::string const& name, double count) {
    // Linking an existing block again only makes sure it hangs in the tree.
    if (name != root_name) {
        init_block(name);
    }
    auto& block = blocks[name];
    // The cast drops a fraction, so 2.7 plays twice. -1 means endless; 0 or anything below -1
    // means the block does not play.
    block.repeat = static_cast<std::int32_t>(count);
    return block;
}

void function_pspice_pwl::get_breakpoints(analysis::breakpoints& list, device_input const& input,
                                          granite::circuit::id const& owner) {
    blocks[root_name].get_breakpoints(list, input, owner, blocks);
}

// When no block answers, a message goes to standard output and the value is 0.
double function_pspice_pwl::eval(double time) {
    if (auto v = blocks[root_name].eval(time, blocks)) {
        return *v;
    }
    std::cout << "PSPICE PWL evaluation error!" << std::endl;
    return 0.0;
}

std::size_t function_pspice_pwl::get_self_size() const {
    return sizeof(*this);
}

std::size_t function_pspice_pwl::get_func_mem_size() const {
    std::size_t bytes = owner_name.capacity();
    for (auto const& [name, block] : blocks) {
        bytes +=
            name.capacity() + sizeof(block) + block.points.capacity() * sizeof(block.points[0]);
        for (auto const& c : block.children)
            bytes += c.capacity();
    }
    return bytes;
}

void function_pspice_pwl::print() const {
    for (auto const& [name, block] : blocks) {
        std::cout << "block " << name << ": \n";
        block.print();
    }
}

} // namespace voltaic::devices
