/*
 * Keeps a counted run of values with optional statistics and a filter over them. Accessors load
 * the block on first use, and the read itself goes header first, then a text or binary body that
 * releases the old values, checks the count against the remaining input and allocates. Releasing
 * values also drops the statistics and the filter, so pointers to them do not survive a read.
 * Changes through set_value mark the statistics stale, and calculate_stats clears that mark once
 * its results are complete.
 */
#include "wavxapi/data_vector.h"

#include "element_io.h"

#include "wavxapi/wavxfile.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace wavxapi {

template <class T>
data_vector<T>::data_vector(std::string block_name, std::int64_t at)
    : data(std::move(block_name), at, false), statistics_apply(!detail::csIsText<T>) {}

template <class T>
data_vector<T>::data_vector(std::uint32_t n, T* array, et_method_type method)
    : data("", 0, true), count(n), statistics_apply(!detail::csIsText<T>) {
    if (array != nullptr) {
        switch (method) {
        // An owned array is later released with delete[], so it must come from new[]. A borrowed
        // one is never deleted here and must outlive its use.
        case method_own:
            values = array;
            break;
        case method_borrow:
            values = array;
            borrowed = true;
            break;
        case method_copy:
            values = new T[n];
            std::copy(array, array + n, values);
            break;
        }
    }
    set_dirty();
}

template <class T> data_vector<T>::~data_vector() {
    release_values();
}

// Leaves the loaded flag and the count alone, so the readers can call it in the middle of a read;
// free_data adds the reset of the flag. The filter is deleted even when the values are borrowed.
template <class T> void data_vector<T>::release_values() {
    if (!borrowed) {
        delete[] values;
    }
    values = nullptr;
    borrowed = false;
    delete statistics;
    statistics = nullptr;
    delete[] filter;
    filter = nullptr;
}

template <class T> void data_vector<T>::free_data() {
    release_values();
    loaded = false;
}

template <class T> void data_vector<T>::fix_endianess() {
    if (values != nullptr) {
        detail::reverse_bytes(values, count);
    }
}

// Hides or extends the base version so that a changed value also outdates the statistics.
template <class T> void data_vector<T>::set_dirty() {
    data::set_dirty();
    statistics_stale = true;
}

template <class T> typename data_vector<T>::iterator data_vector<T>::begin() {
    if (!loaded) {
        read_data();
    }
    cursor = {this, 0};
    return cursor;
}

template <class T> typename data_vector<T>::iterator data_vector<T>::end() {
    // Loading has to come before count is used, since the read takes the count from the header.
    if (!loaded) {
        read_data();
    }
    cursor = {this, count};
    return cursor;
}

template <class T> T data_vector<T>::get_value(std::uint32_t i) {
    if (!loaded) {
        read_data();
    }
    if (values != nullptr && i < count) {
        return values[i];
    }
    // An index past the end and a vector without storage both give a default value: zero, or an
    // empty string.
    return T{};
}

template <class T> void data_vector<T>::set_value(std::uint32_t i, T const& value) {
    if (!loaded) {
        read_data(); // the other values must not turn into zeros
    }
    if (values == nullptr) {
        allocate_data();
    }
    loaded = true;
    // An index past the end changes no value and leaves the block's dirty state as it was.
    if (i < count) {
        values[i] = value;
        set_dirty();
    }
}

template <class T> void data_vector<T>::allocate_data() {
    if (!borrowed) {
        delete[] values;
    }
    values = new T[count]();
    borrowed = false;
}

// Expects ascending order and at least one value, since h - 1 would wrap for an empty vector. For
// 1, 2, 3, 4 h is 2 and the result is (2 + 3) * 0.5 = 2.5.
template <class T> double data_vector<T>::calculate_median(std::vector<double> const& sorted) {
    std::size_t const h = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted[h] : (sorted[h - 1] + sorted[h]) * 0.5;
}

template <class T> void data_vector<T>::calculate_stats() {
    if constexpr (!detail::csIsText<T>) {
        if (!statistics_apply) {
            return;
        }
        if (statistics == nullptr) {
            statistics = new stats;
        }
        if (!loaded) {
            read_data();
            if (statistics == nullptr) { // a read replaces the values and their statistics
                statistics = new stats;
            }
        }
        if (values == nullptr || count == 0) {
            return;
        }
        std::vector<double> kept;
        kept.reserve(count);
        double sum = 0.0;
        double squares = 0.0;
        double low = 0.0;
        double high = 0.0;
        for (std::uint32_t i = 0; i < count; ++i) {
            // A zero in the filter leaves out the value at the same index; without a filter all
            // values count.
            if (filter != nullptr && filter[i] == 0) {
                continue;
            }
            double const v = static_cast<double>(values[i]);
            // The first kept value seeds both bounds; otherwise the initial 0.0 would show up as
            // the minimum of 5 and 7.
            if (kept.empty()) {
                low = v;
                high = v;
            } else {
                if (!(high > v)) {
                    high = v;
                }
                if (!(low < v)) {
                    low = v;
                }
            }
            sum += v;
            squares += v * v;
            kept.push_back(v);
        }
        if (kept.empty()) {
            return; // the filter keeps nothing: no median to give
        }
        double const n = static_cast<double>(kept.size());
        // Only the ranks the median and the quartiles need are placed (each nth_element works
        // on what lies above the rank before), not the whole sorted order.
        std::size_t const m = kept.size();
        // With an odd number of values the middle one belongs to neither half.
        std::size_t const half = m / 2;
        // Gives the two positions whose mean is the median of a stretch; for an odd length both
        // are the same. Offset 3 and length 2 give 3 and 4, offset 0 and length 5 give 2 and 2. A
        // length of zero would wrap, hence the test for two values below.
        auto median_ranks = [](std::size_t offset, std::size_t length, std::size_t* out) {
            out[0] = offset + (length % 2 == 1 ? length / 2 : length / 2 - 1);
            out[1] = offset + length / 2;
        };
        std::size_t ranks[6];
        median_ranks(0, m, ranks);
        std::size_t used = 2;
        if (m >= 2) {
            median_ranks(0, half, ranks + 2);
            median_ranks(m - half, half, ranks + 4);
            used = 6;
        }
        // The loop only moves forward, so the ranks must ascend. Five values give 0, 1, 2, 2, 3,
        // 4, and the second 2 is skipped as already placed.
        std::sort(ranks, ranks + used);
        std::size_t placed_from = 0;
        for (std::size_t r = 0; r < used; ++r) {
            if (ranks[r] < placed_from) {
                continue; // already in place
            }
            std::nth_element(kept.begin() + static_cast<std::ptrdiff_t>(placed_from),
                             kept.begin() + static_cast<std::ptrdiff_t>(ranks[r]), kept.end());
            // Everything before this position is now no greater than what follows, so the next
            // search can leave it out.
            placed_from = ranks[r] + 1;
        }
        // May be asked only for stretches whose ranks were placed above; other positions in kept
        // are in no particular order.
        auto median_at = [&](std::size_t offset, std::size_t length) {
            std::size_t at[2];
            median_ranks(offset, length, at);
            return length % 2 == 1 ? kept[at[1]] : (kept[at[0]] + kept[at[1]]) * 0.5;
        };
        stats& s = *statistics;
        s.minimum = low;
        s.maximum = high;
        s.mean = sum / n;
        s.median = median_at(0, m);
        // A single value has no spread, and the formulas below would divide by n - 1 = 0.
        if (m < 2) {
            s.variance = 0.0;
            s.standard_deviation = 0.0;
            s.interquartile_range = 0.0;
        } else {
            // Sample variance from the running sums. For 1 to 5 the sum is 15 and the squares add
            // up to 55, so (55 - 45) / 4 = 2.5.
            s.variance = (squares - sum * sum / n) / (n - 1.0);
            s.standard_deviation = std::sqrt(s.variance);
            // Median of the upper half minus median of the lower half: for 1 to 5 that is 4.5 -
            // 1.5 = 3.
            s.interquartile_range = median_at(m - half, half) - median_at(0, half);
        }
        statistics_stale = false;
    }
}

template <class T> bool data_vector<T>::read_data_header(detail::record_reader& in) {
    count_before_read_ = count;
    return in.number(count);
}

// The old count returns but the old values do not, so get_value gives defaults afterwards.
template <class T> void data_vector<T>::discard_partial_read() {
    release_values();
    count = count_before_read_;
}

template <class T> bool data_vector<T>::read_text_data(detail::record_reader& in) {
    release_values();
    // The count comes from the input, so it is tested against the bytes left before it sizes an
    // allocation.
    if (!detail::fits<T>(in, count, false, false)) {
        return false;
    }
    values = new T[count]();
    return detail::read_text_values(in, values, count);
}

template <class T>
bool data_vector<T>::read_binary_data(detail::record_reader& in, bool compressed) {
    release_values();
    if constexpr (detail::csIsText<T>) {
        if (!detail::fits<T>(in, count, true, compressed)) {
            return false;
        }
        values = new T[count]();
        return detail::read_binary_strings(in, values, count, compressed);
    } else {
        std::int64_t marker = 0;
        if (!in.number(marker)) {
            return false;
        }
        if (marker != 1) {
            return true; // no values stored: the vector reads as zeros
        }
        if (!detail::fits<T>(in, count, true, compressed)) {
            return false;
        }
        values = new T[count]();
        // The size check keeps the byte count within 32 bits; for doubles that means at most
        // 536870911 values.
        return detail::read_block(in, reinterpret_cast<char*>(values),
                                  static_cast<std::uint32_t>(std::uint64_t{count} * sizeof(T)),
                                  compressed);
    }
}

template <class T> void data_vector<T>::write_data_header(std::ostream& out) {
    std::string const text = ' ' + std::to_string(count);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

template <class T> void data_vector<T>::write_text_data(std::ostream& out) {
    // The header has a count even when there is no storage, so that many zeros or empty strings
    // are written.
    if (values == nullptr) {
        allocate_data();
    }
    detail::write_text_values(out, values, count);
}

template <class T> bool data_vector<T>::write_binary_data(std::ostream& out, bool compress) {
    if (values == nullptr) {
        allocate_data();
    }
    return detail::write_binary_values(out, values, count, compress);
}

template <class T> bool data_vector<T>::pack_values() {
    if constexpr (detail::csIsText<T>) {
        return false; // strings are written one buffer each
    } else {
        // Values that are not in memory are not packed.
        return loaded && values != nullptr &&
               pack_payload(reinterpret_cast<char const*>(values),
                            std::uint64_t{count} * sizeof(T));
    }
}

template <class T> std::uint64_t data_vector<T>::largest_payload() const {
    if constexpr (detail::csIsText<T>) {
        std::uint64_t largest = 0;
        for (std::uint32_t i = 0; values != nullptr && i < count; ++i) {
            largest = std::max<std::uint64_t>(largest, values[i].size());
        }
        return largest;
    } else {
        // Counts the full size even without storage, since the writer would then allocate and
        // write zeros.
        return std::uint64_t{count} * sizeof(T);
    }
}

template <class T> void data_vector<T>::debug(std::string const& indent) {
    std::cout << indent << "Vector of " << detail::element_tag(get_data_type()) << "s: " << name
              << '\n';
    proplist::debug(indent);
    std::cout.setf(std::ios_base::uppercase | std::ios_base::showpoint);
    std::cout.setf(std::ios_base::scientific, std::ios_base::floatfield);
    std::cout.precision(6);
    // Printed before the read below, so it tells the state at the time of the call.
    std::cout << indent << "In memory(" << (loaded ? "1" : "0") << ")\n";
    if (!loaded) {
        read_data();
    }
    for (std::uint32_t i = 0; values != nullptr && i < count; ++i) {
        std::cout << indent << "  " << i << ") " << values[i] << '\n';
    }
    std::cout << '\n';
}

template class data_vector<double>;
template class data_vector<float>;
template class data_vector<std::int32_t>;
template class data_vector<std::string>;

// Splits at any single character found in separators and keeps empty parts: "a//b" split at "/"
// gives "a", "" and "b", and an empty path gives one empty string. The caller receives an object
// created with new.
data_vector_string* parse_hierarchy(std::string const& path, std::string const& separators) {
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (separators.find(c) != std::string::npos) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    // The parts are local to this function, so the vector has to copy them and not borrow or own
    // them.
    return new data_vector_string(static_cast<std::uint32_t>(parts.size()), parts.data(),
                                  data::method_copy);
}

} // namespace wavxapi
