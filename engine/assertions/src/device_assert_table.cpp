#include "voltaic/assertions/device_assert_table.h"

#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/sweep_point.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devices/device.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <typeinfo>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

namespace voltaic::output {

namespace {

// The plain min/max kind itself: the kinds derived from it evaluate more than the value.
assert_minmax* plain_minmax(device_assertion* a) {
    auto* m = dynamic_cast<assert_minmax*>(a);
    if (m == nullptr || typeid(*m) != typeid(assert_minmax) || !m->is_device_centric()) {
        return nullptr;
    }
    return m;
}

// Tasks on a single thread only add their own cost.
bool several_threads() {
    auto const limit =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return limit > 1 && tbb::this_task_arena::max_concurrency() > 1;
}

bool has_other_output(device const& x) {
    return !x.parameters.empty() || !x.pin_currents.empty() || !x.noise_voltages.empty() ||
           !x.noise_currents.empty() || x.has_power;
}

} // namespace

bool device_assert_table::can_check(assert_minmax const& a) {
    if (typeid(a) != typeid(assert_minmax) || !a.is_device_centric()) {
        return false;
    }
    row unplaced;
    return resolve(a, unplaced);
}

bool device_assert_table::resolve(assert_minmax const& a, row& r) {
    output_parameter const& p = a.parameter;
    if (a.value != nullptr || a.evaluation_state != 0) {
        return false; // not read from the device, or classified as constant
    }
    if (p.value_type == 1) {
        if (auto const* f = boost::any_cast<real_reader>(&p.reader); f != nullptr && *f) {
            r.reader = f;
            return true;
        }
        if (auto const* f = boost::any_cast<plain_function>(&p.reader);
            f != nullptr && *f != nullptr) {
            r.function = *f;
            if (r.device != nullptr) {
                (void)resolve_direct_reader(r.function, *r.device, r.direct);
            }
            return true;
        }
    } else if (p.value_type == 2) {
        if (auto const* f = boost::any_cast<named_real_reader>(&p.reader); f != nullptr && *f) {
            r.named = f;
            r.name = &p.name;
            return true;
        }
    }
    return false;
}

double device_assert_table::read(row const& r, solver::results const& results) {
    if (r.direct.read != nullptr) {
        return r.direct.read(r.direct, results);
    }
    if (r.function != nullptr) {
        return r.function(*r.device, results);
    }
    if (r.reader != nullptr) {
        return (*r.reader)(*r.device, results);
    }
    return (*r.named)(*r.device, results, *r.name);
}

void device_assert_table::take_shape(row const& r, check& c, direct_real_reader::et_shape& shape) {
    shape = r.direct.read != nullptr ? r.direct.shape : direct_real_reader::evOpaque;
    c.factor = r.direct.factor;
    c.first = static_cast<std::uint32_t>(r.direct.nodes[0]);
    c.second = static_cast<std::uint32_t>(r.direct.nodes[1]);
    if (c.first != r.direct.nodes[0] || c.second != r.direct.nodes[1]) {
        shape = direct_real_reader::evOpaque; // read through the direct form instead
    }
}

void device_assert_table::add(row const& r, double low, double high) {
    check c;
    c.low = low;
    c.high = high;
    direct_real_reader::et_shape shape = direct_real_reader::evOpaque;
    take_shape(r, c, shape);
    rows_.push_back(r);
    checks_.push_back(c);
    shapes_.push_back(shape);
    idle_.push_back(1);
    previous_.push_back(0.0);
}

void device_assert_table::build(std::vector<devices::device*> const& devices,
                                std::vector<devices::device*>& point_devices,
                                device_assert_rows* placed) {
    clear();
    point_devices.clear();
    point_devices.reserve(devices.size());
    // Taken before the forms are: a set-up meanwhile makes the first point take them again.
    epoch_ = direct_reader_epoch();
    std::vector<row> chosen; // in device order, a device's rows in its extractor's order
    std::vector<row> found;
    for (devices::device* d : devices) {
        device_extractors const* set = d->held_extractors();
        device* x = set != nullptr ? set->cached_extractor() : nullptr;
        if (x == nullptr) {
            point_devices.push_back(d);
            continue;
        }
        x->asserts_elsewhere = false;
        found.clear();
        bool all = !x->device_asserts.empty();
        for (device_assertion* a : x->device_asserts) {
            assert_minmax* m = plain_minmax(a);
            row r;
            r.device = d;
            if (m == nullptr || !resolve(*m, r)) {
                all = false;
                break;
            }
            r.assertion = m;
            found.push_back(r);
        }
        if (all) {
            x->asserts_elsewhere = true;
            chosen.insert(chosen.end(), found.begin(), found.end());
        }
        if (!all || has_other_output(*x)) {
            point_devices.push_back(d);
        }
    }
    if (placed != nullptr && placed->size() != 0) {
        for (device_assert_rows::placed& p : placed->rows()) {
            row r;
            r.device = p.device;
            r.placed = &p;
            r.assertion = p.assertion.get();
            if (resolve(*p.prototype, r)) { // kept only when it does (keep_prototype)
                chosen.push_back(r);
            }
        }
        // Into device order too; a device's rows keep their order.
        std::stable_sort(chosen.begin(), chosen.end(), [](row const& a, row const& b) {
            return std::less<>()(a.device, b.device);
        });
    }
    rows_.reserve(chosen.size());
    checks_.reserve(chosen.size());
    shapes_.reserve(chosen.size());
    idle_.reserve(chosen.size());
    previous_.reserve(chosen.size());
    for (row const& r : chosen) {
        assert_minmax const& a = r.assertion != nullptr ? *r.assertion : *r.placed->prototype;
        add(r, a.trigger_min, a.trigger_max);
    }
}

void device_assert_table::refresh() {
    epoch_ = direct_reader_epoch();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        row& r = rows_[i];
        if (r.function != nullptr && r.device != nullptr) {
            (void)resolve_direct_reader(r.function, *r.device, r.direct);
        }
        take_shape(r, checks_[i], shapes_[i]);
    }
}

void device_assert_table::clear() {
    rows_.clear();
    checks_.clear();
    shapes_.clear();
    idle_.clear();
    previous_.clear();
    epoch_ = 0;
    previous_time_ = 0.0;
    seen_point_ = false;
}

granite::status device_assert_table::run_assertion(std::size_t i, double x,
                                                   sweep_point const& point) {
    row& r = rows_[i];
    if (r.assertion == nullptr) {
        // The first violation of a placed row: the device's own assertion from here on.
        r.assertion = &device_assert_rows::assertion_of(*r.placed);
    }
    assert_minmax& a = *r.assertion;
    if (seen_point_) {
        // What the state machine would have kept from the points it did not see (the same
        // values when it saw the last one).
        a.first_point = false;
        a.previous_time = previous_time_;
        a.previous_value = previous_[i];
    }
    a.device_value = x; // what fetch_device_values reads
    granite::status const own = a.evaluate(point);
    idle_[i] = a.violation_state == assert_base::evIdle ? 1 : 0;
    previous_[i] = x;
    return own;
}

granite::status device_assert_table::evaluate(sweep_point const& point,
                                              solver::results const& results) {
    if (rows_.empty()) {
        return {};
    }
    if (direct_reader_epoch() != epoch_) {
        refresh(); // the devices were set up again: their factors may differ
    }
    double const* const entries = results.solutions != nullptr ? results.solutions[0] : nullptr;
    std::mutex lock;
    granite::status merged;
    auto body = [&](std::size_t from, std::size_t to) {
        // Locals: the stores below, and the calls of the rows that run their assertion,
        // cannot then be taken to change the arrays or the solution's place.
        double const* const solution = entries;
        check const* const checks = checks_.data();
        direct_real_reader::et_shape const* const shapes = shapes_.data();
        std::uint8_t const* const idle = idle_.data();
        double* const previous = previous_.data();
        for (std::size_t i = from; i < to; ++i) {
            check const& c = checks[i];
            double x = 0.0;
            if (shapes[i] == direct_real_reader::evScaledSquare && solution != nullptr) {
                double const a = solution[c.first];
                double const b = solution[c.second];
                if (squares_to_zero(a, b, c.factor)) {
                    x = std::copysign(0.0, c.factor); // without a slow step on subnormals
                } else {
                    double const v = a - b;
                    x = v * (v * c.factor);
                }
            } else if (shapes[i] == direct_real_reader::evScaledDifference && solution != nullptr) {
                x = (solution[c.first] - solution[c.second]) * c.factor;
            } else {
                x = read(rows_[i], results);
            }
            // Within the limits (a NaN too) and no violation open: the state machine would
            // only remember the value. One branch for the three tests (& rather than &&):
            // nearly every row passes them all.
            if (static_cast<int>(idle[i] != 0) & static_cast<int>(!(x > c.high)) &
                static_cast<int>(!(x < c.low))) {
                previous[i] = x;
                continue;
            }
            granite::status const own = run_assertion(i, x, point);
            if (own.state != granite::status::evOk || own.code != 0) {
                std::lock_guard guard(lock);
                merged += own;
            }
        }
    };
    if (rows_.size() < csParallelFrom || !several_threads()) {
        body(0, rows_.size());
    } else {
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, rows_.size(), csParallelFrom / 4),
            [&body](tbb::blocked_range<std::size_t> const& range) {
                body(range.begin(), range.end());
            },
            tbb::auto_partitioner(), context);
    }
    previous_time_ = last_sweep_value(point);
    seen_point_ = true;
    return merged;
}

std::uint64_t device_assert_table::get_mem_usage() const {
    return sizeof(*this) + rows_.capacity() * sizeof(row) + checks_.capacity() * sizeof(check) +
           shapes_.capacity() * sizeof(direct_real_reader::et_shape) + idle_.capacity() +
           previous_.capacity() * sizeof(double);
}

} // namespace voltaic::output
