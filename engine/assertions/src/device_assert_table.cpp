#include "voltaic/assertions/device_assert_table.h"

#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/output/device_extractor.h"
#include "voltaic/output/sweep_point.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devices/device.h>

#include <algorithm>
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

void device_assert_table::take_shape(row const& r, check& c) {
    c.shape = r.direct.read != nullptr ? r.direct.shape : direct_real_reader::evOpaque;
    c.factor = r.direct.factor;
    c.first = r.direct.nodes[0];
    c.second = r.direct.nodes[1];
}

void device_assert_table::build(std::vector<devices::device*> const& devices,
                                std::vector<devices::device*>& point_devices,
                                device_assert_rows* placed) {
    clear();
    point_devices.clear();
    point_devices.reserve(devices.size());
    // Taken before the forms are: a set-up meanwhile makes the first point take them again.
    epoch_ = direct_reader_epoch();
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
            for (row const& r : found) {
                check c;
                c.low = r.assertion->trigger_min;
                c.high = r.assertion->trigger_max;
                take_shape(r, c);
                rows_.push_back(r);
                checks_.push_back(c);
            }
        }
        if (!all || has_other_output(*x)) {
            point_devices.push_back(d);
        }
    }
    if (placed == nullptr || placed->size() == 0) {
        return;
    }
    for (device_assert_rows::placed& p : placed->rows()) {
        row r;
        r.device = p.device;
        r.placed = &p;
        r.assertion = p.assertion.get();
        if (!resolve(*p.prototype, r)) {
            continue; // kept only when it resolves (device_assert_rows::keep_prototype)
        }
        check c;
        c.low = p.prototype->trigger_min;
        c.high = p.prototype->trigger_max;
        take_shape(r, c);
        rows_.push_back(r);
        checks_.push_back(c);
    }
    // In device order, as the extractors' rows are; a device's rows keep their order.
    std::vector<std::size_t> order(rows_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return std::less<>()(rows_[a].device, rows_[b].device);
    });
    std::vector<row> sorted_rows;
    std::vector<check> sorted_checks;
    sorted_rows.reserve(order.size());
    sorted_checks.reserve(order.size());
    for (std::size_t const i : order) {
        sorted_rows.push_back(rows_[i]);
        sorted_checks.push_back(checks_[i]);
    }
    rows_ = std::move(sorted_rows);
    checks_ = std::move(sorted_checks);
}

void device_assert_table::refresh() {
    epoch_ = direct_reader_epoch();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        row& r = rows_[i];
        if (r.function != nullptr && r.device != nullptr) {
            (void)resolve_direct_reader(r.function, *r.device, r.direct);
        }
        take_shape(r, checks_[i]);
    }
}

void device_assert_table::clear() {
    rows_.clear();
    checks_.clear();
    epoch_ = 0;
    previous_time_ = 0.0;
}

granite::status device_assert_table::run_assertion(std::size_t i, double x,
                                                   sweep_point const& point) {
    row& r = rows_[i];
    if (r.assertion == nullptr) {
        // The first violation of a placed row: the device's own assertion from here on.
        r.assertion = &device_assert_rows::assertion_of(*r.placed);
    }
    assert_minmax& a = *r.assertion;
    check& c = checks_[i];
    if (c.skipped) {
        // What the state machine would have kept from the points it did not see.
        a.first_point = false;
        a.previous_time = previous_time_;
        a.previous_value = c.previous_value;
        c.skipped = false;
    }
    a.device_value = x; // what fetch_device_values reads
    granite::status const own = a.evaluate(point);
    c.idle = a.violation_state == assert_base::evIdle;
    c.previous_value = x;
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
    double const* const solution = results.solutions != nullptr ? results.solutions[0] : nullptr;
    std::mutex lock;
    granite::status merged;
    auto body = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            check& c = checks_[i];
            double x = 0.0;
            if (c.shape == direct_real_reader::evScaledDifference && solution != nullptr) {
                x = (solution[c.first] - solution[c.second]) * c.factor;
            } else if (c.shape == direct_real_reader::evScaledSquare && solution != nullptr) {
                double const v = solution[c.first] - solution[c.second];
                x = v * (v * c.factor);
            } else {
                x = read(rows_[i], results);
            }
            // Within the limits (a NaN too) and no violation open: the state machine would
            // only remember the value.
            if (c.idle && !(x > c.high || x < c.low)) {
                c.previous_value = x;
                c.skipped = true;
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
    return merged;
}

std::uint64_t device_assert_table::get_mem_usage() const {
    return sizeof(*this) + rows_.capacity() * sizeof(row) + checks_.capacity() * sizeof(check);
}

} // namespace voltaic::output
