// The values of an analysis statement's parameters, by kind (numbers, integers, texts) and
// index, each with a mark that tells whether the statement gave it or it is the default.
// Every read is bounds-checked: an index outside its array throws invalid_analysis_param.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace voltaic {

// "voltaic::invalid_analysis_param: invalid param: <kind> @ <index>", kind "dbl", "int" or "str".
class VOLTAIC_SOLVER_API invalid_analysis_param : public std::exception {
public:
    invalid_analysis_param(std::string const& kind, std::uint64_t index);
    ~invalid_analysis_param() override;
    [[nodiscard]] char const* what() const noexcept override;

private:
    std::string text_;
};

namespace analysis {

class VOLTAIC_SOLVER_API params {
public:
    params() = default;
    params(params const&) = delete;
    params& operator=(params const&) = delete;
    ~params();

    // Sizing a kind drops its values: n zeros (empty texts), no mark set.
    void resize_numbers(std::uint64_t n);
    void resize_integers(std::uint64_t n);
    void resize_texts(std::uint64_t n);

    [[nodiscard]] double get_dbl(std::uint64_t index) const;
    [[nodiscard]] std::int32_t get_int(std::uint64_t index) const;
    [[nodiscard]] std::string const& get_str(std::uint64_t index) const;
    [[nodiscard]] bool is_given_dbl(std::uint64_t index) const;
    [[nodiscard]] bool is_given_int(std::uint64_t index) const;
    [[nodiscard]] bool is_given_str(std::uint64_t index) const;

    // Stores a value and, when `given`, sets its mark (a mark is never cleared here). An index
    // outside the array changes nothing.
    void set_dbl(std::uint64_t index, double value, bool given);
    void set_int(std::uint64_t index, std::int32_t value, bool given);
    // Replaces the text and leaves its mark as it is; `flag` is kept for callers that pass one.
    void set_str(std::uint64_t index, std::string const& value, bool flag);
    // Marks a text as given (the statement gave it) without changing it.
    void mark_str(std::uint64_t index);

    // Frees every array; all counts 0.
    void clear();
    // Copies each kind of which the other set has at least one entry (values and marks); a
    // kind the other set lacks keeps this set's entries.
    void clone(params const& other);

    [[nodiscard]] std::uint64_t get_number_count() const { return number_count; }
    [[nodiscard]] std::uint64_t get_integer_count() const { return integer_count; }
    [[nodiscard]] std::uint64_t get_text_count() const { return text_count; }
    // The arrays' bytes: per number a double and a mark, per integer 4 bytes and a mark, per
    // text its capacity and a mark; plus the object.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    std::unique_ptr<double[]> numbers;
    std::unique_ptr<std::int32_t[]> integers;
    std::unique_ptr<std::string[]> texts;
    std::uint64_t number_count = 0;
    std::uint64_t integer_count = 0;
    std::uint64_t text_count = 0;
    std::unique_ptr<bool[]> numbers_given;
    std::unique_ptr<bool[]> integers_given;
    std::unique_ptr<bool[]> texts_given;
};

} // namespace analysis
} // namespace voltaic
