/*
 * Stores analysis parameters by index in three separate arrays, for doubles, integers and strings,
 * each with a parallel array of marks that tells an explicitly given value from a default. A
 * resize call must come before any set, since it fixes the range and discards what was there.
 * Reads outside the range throw invalid_analysis_param, while writes outside it are ignored.
 */
#include "voltaic/analyses/params.h"

namespace voltaic {

invalid_analysis_param::invalid_analysis_param(std::string const& kind, std::uint64_t index)
    : text_("voltaic::invalid_analysis_param: invalid param: " + kind + " @ " +
            std::to_string(index)) {}

invalid_analysis_param::~invalid_analysis_param() = default;

// The pointer refers to text_, so it is valid only as long as the exception object lives.
char const* invalid_analysis_param::what() const noexcept {
    return text_.c_str();
}

namespace analysis {

namespace {

template <class T>
void allocate(std::unique_ptr<T[]>& values, std::unique_ptr<bool[]>& marks, std::uint64_t& count,
              std::uint64_t n) {
    // The trailing () zeroes numbers and marks, so after a resize every value reads 0 or empty and
    // none counts as given.
    values.reset(n != 0 ? new T[n]() : nullptr);
    marks.reset(n != 0 ? new bool[n]() : nullptr);
    count = n;
}

// Indexes run from 0 to count - 1, so an empty group rejects index 0 too.
void check(std::uint64_t index, std::uint64_t count, char const* kind) {
    if (index >= count)
        throw invalid_analysis_param(kind, index);
}

} // namespace

params::~params() = default;

void params::resize_numbers(std::uint64_t n) {
    allocate(numbers, numbers_given, number_count, n);
}
void params::resize_integers(std::uint64_t n) {
    allocate(integers, integers_given, integer_count, n);
}
void params::resize_texts(std::uint64_t n) {
    allocate(texts, texts_given, text_count, n);
}

double params::get_dbl(std::uint64_t index) const {
    check(index, number_count, "dbl");
    return numbers[index];
}

std::int32_t params::get_int(std::uint64_t index) const {
    check(index, integer_count, "int");
    return integers[index];
}

std::string const& params::get_str(std::uint64_t index) const {
    check(index, text_count, "str");
    return texts[index];
}

bool params::is_given_dbl(std::uint64_t index) const {
    check(index, number_count, "dbl");
    return numbers_given[index];
}

bool params::is_given_int(std::uint64_t index) const {
    check(index, integer_count, "int");
    return integers_given[index];
}

bool params::is_given_str(std::uint64_t index) const {
    check(index, text_count, "str");
    return texts_given[index];
}

void params::set_dbl(std::uint64_t index, double value, bool given) {
    if (index >= number_count)
        return;
    numbers[index] = value;
    // A false given leaves an earlier mark in place; it does not clear it.
    if (given)
        numbers_given[index] = true;
}

void params::set_int(std::uint64_t index, std::int32_t value, bool given) {
    if (index >= integer_count)
        return;
    integers[index] = value;
    if (given)
        integers_given[index] = true;
}

// The flag has no effect here; a caller that wants the text to count as given also calls mark_str.
void params::set_str(std::uint64_t index, std::string const& value, bool /*flag*/) {
    if (index >= text_count)
        return;
    texts[index] = value;
}

void params::mark_str(std::uint64_t index) {
    if (index < text_count)
        texts_given[index] = true;
}

void params::clear() {
    resize_numbers(0);
    resize_integers(0);
    resize_texts(0);
}

// Resizing frees the old arrays before the copy starts, so other must not be this object.
void params::clone(params const& other) {
    if (other.number_count != 0) {
        resize_numbers(other.number_count);
        for (std::uint64_t i = 0; i < number_count; ++i) {
            numbers[i] = other.numbers[i];
            numbers_given[i] = other.numbers_given[i];
        }
    }
    if (other.integer_count != 0) {
        resize_integers(other.integer_count);
        for (std::uint64_t i = 0; i < integer_count; ++i) {
            integers[i] = other.integers[i];
            integers_given[i] = other.integers_given[i];
        }
    }
    if (other.text_count != 0) {
        resize_texts(other.text_count);
        for (std::uint64_t i = 0; i < text_count; ++i) {
            texts[i] = other.texts[i];
            texts_given[i] = other.texts_given[i];
        }
    }
}

std::uint64_t params::get_mem_usage() const {
    // One byte is added to each number for its mark: a double of 8 bytes counts as 9.
    std::uint64_t bytes = sizeof(*this) + number_count * (sizeof(double) + 1) +
                          integer_count * (sizeof(std::int32_t) + 1);
    for (std::uint64_t i = 0; i < text_count; ++i)
        bytes += texts[i].capacity() + 1;
    return bytes;
}

} // namespace analysis
} // namespace voltaic
