/*
 * Holds a waveform as two parallel blocks, "Times" and "Values", and can thin it, resample it, sum
 * it from other waveforms or lay it out as a table. When a block is missing, get_times and
 * get_values build both by summing the transients listed under "Sum References", which may
 * themselves be sums; a set of the sums in progress travels down that recursion. The number work
 * sits in templates for double and float, chosen by the type the two blocks share. Thinning and
 * resampling look only at blocks already held, so a waveform known only by its references has to
 * be fetched first.
 */
#include "wavxapi/context_transient.h"

#include "context_kinds.h"
#include "wavxapi/context_reference.h"
#include "wavxapi/context_table.h"
#include "wavxapi/utils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

namespace wavxapi {

namespace {

// Compared with the size of the set of sums in progress. Each level adds itself on entry and
// removes itself on leaving, so that size is the current depth.
constexpr std::size_t csMaxSumNesting = 256;

// The tolerance band rule, in place: the number of points kept at the front of x and y.
template <class T>
std::uint32_t thin_by_band(std::uint32_t n, T* x, T* y, double tol, double reltol) {
    if (n < 2) {
        return n;
    }
    // The value of the last kept point. Later points are measured against it, not against their
    // neighbour, so a slow drift is still caught once it adds up.
    T last = y[0];
    bool previous_kept = true;
    std::uint32_t w = 1;
    for (std::uint32_t k = 1; k < n; ++k) {
        T const value = y[k];
        // With last 2.0, tol 0.001 and reltol 0.01, a value of 2.01 has a band of 2.0 * 0.01 +
        // 0.001 = 0.021 and is dropped. A following 2.05 has the same band but differs by 0.05, so
        // it is kept, and 2.01 is brought back before it.
        double const band =
            std::min(std::fabs(static_cast<double>(value)), std::fabs(static_cast<double>(last))) *
                reltol +
            tol;
        T const difference = last - value;
        if (std::fabs(static_cast<double>(difference)) > band) {
            // The point just before a jump is kept too; otherwise a flat stretch followed by a
            // step would turn into one long slope. As that point had been dropped, w is at most k
            // - 1 here, so neither write reaches x[k] or y[k] before they are used.
            if (!previous_kept) {
                x[w] = x[k - 1];
                y[w] = y[k - 1];
                ++w;
            }
            x[w] = x[k];
            y[w] = value;
            ++w;
            last = value;
            previous_kept = true;
        } else {
            previous_kept = false;
        }
    }
    // The last point is always kept, so the thinned waveform ends at the same time as before.
    if (!previous_kept) {
        x[w] = x[n - 1];
        y[w] = y[n - 1];
        ++w;
    }
    return w;
}

template <class T> struct waveform {
    data_vector<T>* times = nullptr;
    data_vector<T>* values = nullptr;
    explicit operator bool() const { return times != nullptr && values != nullptr; }
};

// Both blocks as vectors of T with their values loaded, or an empty waveform.
template <class T> waveform<T> loaded_waveform(context& owner) {
    data* times = detail::find_block(owner, "Times");
    data* values = detail::find_block(owner, "Values");
    // Both blocks are read through one T, so a pair of different types counts as no waveform.
    if (times == nullptr || values == nullptr ||
        times->get_data_type() != values->get_data_type()) {
        return {};
    }
    return {detail::loaded_vector<T>(times), detail::loaded_vector<T>(values)};
}

// The element type both blocks share (double or float), or 0.
int waveform_type(context& owner) {
    data* times = detail::find_block(owner, "Times");
    data* values = detail::find_block(owner, "Values");
    if (times == nullptr || values == nullptr ||
        times->get_data_type() != values->get_data_type()) {
        return 0;
    }
    int const type = times->get_data_type();
    // The conditional binds more loosely than ||, so this reads as (double or float) ? type : 0.
    // Callers take 0 to mean there is nothing they can work on.
    return type == data::data_double || type == data::data_float ? type : 0;
}

template <class T> void filter(context& owner, std::string const& mode, double tol, double reltol) {
    waveform<T> w = loaded_waveform<T>(owner);
    if (!w || w.times->values == nullptr || w.values->values == nullptr) {
        return;
    }
    // Both arrays are read up to the shorter one.
    std::uint32_t const n = std::min(w.times->count, w.values->count);
    std::uint32_t kept = n;
    // This mode uses reltol as well as tol; the deviation mode ignores reltol.
    if (mode == "abstol") {
        kept = thin_by_band(n, w.times->values, w.values->values, tol, reltol);
    } else if (mode == "deviation") {
        kept =
            granite::output::filter_signal_deviation<T>(tol, n, w.times->values, w.values->values);
    } else {
        // An unknown mode leaves before the loop below, so counts, statistics and filters stay as
        // they were.
        return;
    }
    // Both vectors get the same count even if their lengths differed before, which keeps them
    // parallel. The arrays are not reallocated; the points past the new count are just no longer
    // counted.
    for (data_vector<T>* v : {w.times, w.values}) {
        v->count = kept;
        v->statistics_stale = true;
        delete[] v->filter; // a filter of the old length no longer fits
        v->filter = nullptr;
    }
}

template <class T>
void interpolate(context& owner, marl::et_interp_type kind, double start, double stop,
                 double step) {
    waveform<T> w = loaded_waveform<T>(owner);
    if (!w) {
        return;
    }
    // An upper bound on the output points: start 0, stop 1 and step 0.25 give ceil(4) + 1 = 5. It
    // is 0 for a step that is not positive, for limits that are not finite and for grids that are
    // too large, and the waveform is then left alone.
    std::int64_t const room = marl::resample_room(start, stop, step);
    if (room == 0) {
        return;
    }
    auto const size = static_cast<std::size_t>(room);
    auto xo = std::make_unique<T[]>(size);
    auto yo = std::make_unique<T[]>(size);
    int points = 0;
    std::uint32_t const n = std::min(w.times->count, w.values->count);
    // Without input arrays points stays 0, and the blocks are still replaced, with no points.
    if (w.times->values != nullptr && w.values->values != nullptr) {
        points =
            marl::interpolate_signal<T>(kind, static_cast<int>(n), w.times->values,
                                        w.values->values, start, stop, step, xo.get(), yo.get());
    }
    // The new arrays may have more room than points, so the count is passed separately. release()
    // gives up ownership here, and the old values must stay alive until this step because the
    // resampling reads them.
    detail::replace_values(w.times, xo.release(), static_cast<std::uint32_t>(points));
    detail::replace_values(w.values, yo.release(), static_cast<std::uint32_t>(points));
}

// The running sum of the referred waveforms, in arrays of its own.
template <class T> struct running_sum {
    std::unique_ptr<T[]> x, y;
    std::uint32_t n = 0;
    // Tells a sum that has not begun from one that has begun but holds no points; n is 0 in both
    // cases.
    bool started = false;

    void add(data_vector<T> const& times, data_vector<T> const& values) {
        std::uint32_t const m = std::min(times.count, values.count);
        // The first waveform is copied, not merged into an empty sum, because sum_array returns no
        // points when either side is empty.
        if (!started) {
            x = std::make_unique<T[]>(m);
            y = std::make_unique<T[]>(m);
            for (std::uint32_t i = 0; i < m; ++i) {
                x[i] = detail::value_or_zero(&times, i);
                y[i] = detail::value_or_zero(&values, i);
            }
            n = m;
            started = true;
            return;
        }
        // An empty later waveform is skipped for the same reason: merging it would wipe out the
        // sum so far.
        if (m == 0 || times.values == nullptr || values.values == nullptr) {
            return;
        }
        // Each merged point uses up at least one input point, so n + m is enough. Times 0, 1, 2
        // and 0, 2, 3 give 0, 1, 2: the merge stops when either side runs out, so the sum ends
        // with the waveform that ends first. New arrays are needed because the old sum is read
        // during the merge.
        std::size_t const room = std::size_t{n} + m;
        auto xo = std::make_unique<T[]>(room);
        auto yo = std::make_unique<T[]>(room);
        int const k = sum_array<T>(xo.get(), yo.get(), static_cast<int>(n), x.get(), y.get(),
                                   static_cast<int>(m), times.values, values.values);
        x = std::move(xo);
        y = std::move(yo);
        n = static_cast<std::uint32_t>(k);
    }

    // The block of exactly n points, never saved.
    static data* block(std::unique_ptr<T[]> const& source, std::uint32_t n, char const* name) {
        // After a merge the sum's arrays can be larger than n, so the points are copied into an
        // array of the exact size, which the block then owns.
        auto exact = std::make_unique<T[]>(n);
        std::copy(source.get(), source.get() + n, exact.get());
        data* made = nullptr;
        if constexpr (std::is_same_v<T, double>) {
            made = new data_vector_double(n, exact.release(), data::method_own);
        } else {
            made = new data_vector_float(n, exact.release(), data::method_own);
        }
        made->name = name;
        // free_data tests this flag to choose how the block is removed.
        made->write_flag = false;
        return made;
    }
};

// True means the waveform could be loaded, even if add() then skipped it as empty.
template <class T> bool accumulate(running_sum<T>& sum, context_transient& target) {
    waveform<T> w = loaded_waveform<T>(target);
    if (!w) {
        return false;
    }
    sum.add(*w.times, *w.values);
    return true;
}

} // namespace

context_transient::context_transient(std::string const& context_name,
                                     std::string const& context_title)
    : context(context_name, context_title) {
    context_type = "transient";
}

context_transient::~context_transient() = default;

context* context_transient::create_context(std::string const& context_name,
                                           std::string const& context_title) {
    return new context_transient(context_name, context_title);
}

void context_transient::set_times(data* block) {
    set_data("Times", block);
}

void context_transient::set_values(data* block) {
    set_data("Values", block);
}

// Adds both blocks to this context, or neither if no reference could be used; in that case a later
// request tries again.
void context_transient::sum_references(std::set<context_transient*>& summing) {
    auto refs_it = contexts.find("Sum References");
    // A sum of sums nests one call per level: a chain read from a file is cut off at a depth
    // no writer makes rather than exhausting the stack.
    if (refs_it == contexts.end() || refs_it->second->get_context_type() != "set" ||
        summing.size() >= csMaxSumNesting || !summing.insert(this).second) {
        return;
    }
    running_sum<double> doubles;
    running_sum<float> floats;
    int type = 0; // the element type of the first waveform summed; others are skipped
    for (auto& [id, child] : refs_it->second->contexts) {
        auto* ref = dynamic_cast<context_reference*>(child);
        if (ref == nullptr) {
            continue;
        }
        // These calls matter for their side effect: a target that is itself a sum builds its
        // blocks here, and waveform_type below can then find them.
        auto* target = dynamic_cast<context_transient*>(ref->get_target_context());
        if (target == nullptr || target->get_context_type() != "transient" ||
            target->summed_block("Times", summing) == nullptr ||
            target->summed_block("Values", summing) == nullptr) {
            continue;
        }
        int const target_type = waveform_type(*target);
        if (target_type == 0 || (type != 0 && target_type != type)) {
            continue;
        }
        bool const added = target_type == data::data_double ? accumulate(doubles, *target)
                                                            : accumulate(floats, *target);
        // Set only after a successful load, so a waveform that fails to load does not decide the
        // type for the others.
        if (added) {
            type = target_type;
        }
    }
    // The set holds the current path, not everything visited, so this context can still be reached
    // through another branch.
    summing.erase(this);
    if (type == data::data_double) {
        add_data(running_sum<double>::block(doubles.x, doubles.n, "Times"));
        add_data(running_sum<double>::block(doubles.y, doubles.n, "Values"));
    } else if (type == data::data_float) {
        add_data(running_sum<float>::block(floats.x, floats.n, "Times"));
        add_data(running_sum<float>::block(floats.y, floats.n, "Values"));
    }
}

data* context_transient::summed_block(char const* block_name,
                                      std::set<context_transient*>& summing) {
    // A held block wins over the references. A finished sum is stored as a block, so later calls
    // end here.
    if (data* held = detail::find_block(*this, block_name)) {
        return held;
    }
    sum_references(summing);
    return detail::find_block(*this, block_name);
}

data* context_transient::get_times() {
    std::set<context_transient*> summing;
    return summed_block("Times", summing);
}

data* context_transient::get_values() {
    std::set<context_transient*> summing;
    return summed_block("Values", summing);
}

std::uint32_t context_transient::get_num_points() {
    data* times = get_times();
    if (times == nullptr) {
        return 0;
    }
    // The count comes from the times alone, whatever the length of the values; a block that is
    // neither double nor float counts as 0 points.
    if (auto* d = detail::loaded_vector<double>(times)) {
        return d->count;
    }
    if (auto* f = detail::loaded_vector<float>(times)) {
        return f->count;
    }
    return 0;
}

void context_transient::filter_data(std::string const& mode, double tol, double reltol) {
    switch (waveform_type(*this)) {
    case data::data_double:
        filter<double>(*this, mode, tol, reltol);
        break;
    case data::data_float:
        filter<float>(*this, mode, tol, reltol);
        break;
    default:
        break;
    }
}

void context_transient::interpolate_data(marl::et_interp_type kind, double start, double stop,
                                         double step) {
    switch (waveform_type(*this)) {
    case data::data_double:
        interpolate<double>(*this, kind, start, stop, step);
        break;
    case data::data_float:
        interpolate<float>(*this, kind, start, stop, step);
        break;
    default:
        break;
    }
}

// Takes over path: it goes to the new reference, or is deleted here when none can be made, so the
// caller must not delete it.
void context_transient::add_sum_reference(std::string const& reference_name,
                                          data_vector_string* path) {
    context* refs = obtain_context("set", "Sum References", "");
    auto* ref = refs != nullptr ? dynamic_cast<context_reference*>(refs->obtain_context(
                                      "reference", refs->create_unique_id("wavx"), reference_name))
                                : nullptr;
    if (ref == nullptr) {
        delete path;
        return;
    }
    ref->set_hierarchy(path);
}

void context_transient::add_sum_reference(context* summed) {
    if (summed != nullptr) {
        add_sum_reference(summed->get_unique_id(), summed->get_hierarchy_position());
    }
}

context_table* context_transient::get_data_table() {
    // Has to be read before obtain_context, which adds the table when it is absent. A table that
    // was already there is returned as it is, without being filled again.
    bool const existed = contexts.count("Data Table") != 0;
    auto* table = dynamic_cast<context_table*>(obtain_context("table", "Data Table", ""));
    if (table == nullptr || existed) {
        return table;
    }
    // Must come before the find_block calls below, because counting the points may first sum the
    // references and so create those blocks.
    std::uint32_t const n = get_num_points();
    if (table->data_items.count("Display") == 0) {
        table->set_dimensions(n, 2);
    }
    table->set_col_header(0, "Time");
    table->set_col_header(1, "Value");
    data* times_block = detail::find_block(*this, "Times");
    data* values_block = detail::find_block(*this, "Values");
    int const type = times_block != nullptr ? times_block->get_data_type() : 0;
    if (type == data::data_double || type == data::data_float) {
        // Picks the element type for each block separately, so times and values need not share one
        // here.
        auto read = [](data* block, std::uint32_t i) -> double {
            if (auto* d = detail::loaded_vector<double>(block)) {
                return detail::value_or_zero(d, i);
            }
            return static_cast<double>(
                detail::value_or_zero(detail::loaded_vector<float>(block), i));
        };
        for (std::uint32_t i = 0; i < get_num_points(); ++i) {
            double const t = read(times_block, i);
            // Fixed notation with 20 decimals needs at most 331 characters for a finite double
            // (sign, 309 digits, point, 20 decimals), so 400 is enough. Sorting needs this plain
            // number because the readable text carries units.
            char sort_text[400];
            std::snprintf(sort_text, sizeof sort_text, "%.20f", t);
            std::string const readable_time = get_readable_units(t);
            table->set_sort_value(i, 0, sort_text);
            table->set_display_value(i, 0, readable_time);
            table->set_hover_value(i, 0, readable_time);
            std::string const readable_value = get_readable_units(read(values_block, i));
            table->set_display_value(i, 1, readable_value);
            table->set_hover_value(i, 1, readable_value);
        }
    }
    table->write_flag = false;
    return table;
}

void context_transient::debug(std::string const& indent) {
    std::cout << indent << "Context Transient [" << name << "] - " << title << std::endl;
    proplist::debug(indent);
    std::cout << indent << "  tshift:     ["
              << detail::number_text(detail::get_double(*this, "Tshift")) << "]" << std::endl;
    debug_data_item("Times", indent);
    debug_data_item("Values", indent);
}

void context_transient::free_data() {
    // Blocks that are not to be written, such as finished sums, are dropped as views; a missing
    // block takes the other branch.
    for (char const* block_name : {"Times", "Values"}) {
        data* block = detail::find_block(*this, block_name);
        if (block != nullptr && !block->write_flag) {
            detail::drop_view_block(*this, block_name);
        } else {
            free_data_item(block_name);
        }
    }
}

} // namespace wavxapi
