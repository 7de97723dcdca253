#include "voltaic/sources/device_cross.h"

#include <utility>

namespace voltaic::devices {

double device_cross::csCross_Ttol = 1e-12;
std::uint64_t const device_cross::csCross_MaxIter = 50;

device_cross::~device_cross() = default;

void device_cross::add_ctrl_name(std::string const& name, std::uint64_t index) {
    ctrl_names.push_back(name);
    histories[index].clear();
}

void device_cross::prepare() {
    std::size_t const n = histories.size();
    if (n == 0) {
        return;
    }
    new_inputs.reserve(new_inputs.size() + n);
    previous.values.reserve(previous.values.size() + n);
    new_inputs.insert(new_inputs.end(), n, 0.0);
    previous.values.insert(previous.values.end(), n, 0.0);
}

void device_cross::clear() {
    histories.clear();
    ctrl_names.clear();
    new_inputs.clear();
    previous.values.clear();
    current.values.clear();
}

namespace {

// Out of line: a history grows over its first points only, and the growth's code kept inline
// would make every later point save and restore registers for it.
[[gnu::noinline]] void grow_history(double value, std::vector<double>& history) {
    history.push_back(value);
}

void push_history(double value, std::vector<double>& history, std::uint64_t length) {
    if (history.size() < length) {
        grow_history(value, history);
        return;
    }
    // The new value goes in at the back and each one before it moves one place to the front,
    // the oldest dropping out (an empty history, of length 0, keeps nothing). A carried value
    // rather than a block move: the histories are a few values long.
    double carried = value;
    for (std::size_t i = history.size(); i-- > 0;) {
        std::swap(carried, history[i]);
    }
}

} // namespace

void device_cross::accept_history(double value, std::vector<double>& history) const {
    push_history(value, history, history_length);
}

void device_cross::accept_point(double time, double const* values, double count) {
    push_history(time, accepted_times, history_length);
    // The inputs are registered as 0, 1, ...: one walk of the map meets them in that order,
    // where looking each one up would search the tree at every point. An absent one is made
    // in its place, as the indexing operator would.
    auto at = histories.begin();
    for (std::size_t i = 0; static_cast<double>(i) < count; ++i, ++at) {
        if (at == histories.end() || at->first != i) {
            at = histories.try_emplace(at, i);
        }
        push_history(values[i], at->second, history_length);
    }
}

cross_xdata device_cross::interp_linear(double t_new, double t) const {
    cross_xdata out;
    std::size_t const n = histories.size();
    out.values.resize(n, 0.0);
    double const t_last = accepted_times.empty() ? 0.0 : accepted_times.back();
    for (std::size_t i = 0; i < n; ++i) {
        double const y0 = i < previous.values.size() ? previous.values[i] : 0.0;
        double const y1 = i < current.values.size() ? current.values[i] : 0.0;
        out.values[i] = granite::util::math::interp1(t_last, y0, t_new, y1, t);
    }
    return out;
}

std::uint64_t device_cross::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (std::string const& name : ctrl_names) {
        bytes += sizeof(std::string) + name.capacity();
    }
    bytes += (ctrl_names.capacity() - ctrl_names.size()) * sizeof(std::string);
    bytes += accepted_times.capacity() * sizeof(double);
    for (auto const& entry : histories) {
        // A map node: the entry and three links with a colour word.
        bytes += sizeof(entry) + 4 * sizeof(void*) + entry.second.capacity() * sizeof(double);
    }
    bytes += new_inputs.capacity() * sizeof(double);
    bytes += (previous.values.capacity() + current.values.capacity()) * sizeof(double);
    return bytes;
}

} // namespace voltaic::devices
