// Vector blocks (shape 2): count values of one element type.
//
//   new data_vector_double(n, values, data::method_borrow)   // copy, take over or borrow
//   context->set_data("Times", vector)                       // the context owns the block
//   vector->get_value(i)                                     // loads a vector read from a file
//
// Writing a vector into its file drops its values (a borrowed array is only forgotten); they
// load again from the record when next needed. count and values are only known after loading.
#pragma once

#include "wavxapi/data.h"
#include "wavxapi/export.h"
#include "wavxapi/stats.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wavxapi {

template <class T> class WAVX_API data_vector : public data {
public:
    struct iterator {
        data_vector* vector = nullptr;
        std::uint32_t index = 0;
        bool operator==(iterator const& other) const { return index == other.index; }
    };

    // For the index reader: not loaded, count 0, no values.
    data_vector(std::string name, std::int64_t position);
    // An unnamed, loaded, dirty vector of count values taken from array by method; a null array
    // (or an unknown method) gives a vector without values, which reads and writes as zeros.
    data_vector(std::uint32_t n, T* array, et_method_type method);
    ~data_vector() override;

    int get_group_type() const override { return group_vector; }
    void free_data() override;
    void fix_endianess() override;
    // Also marks the statistics stale.
    void set_dirty() override;
    void debug(std::string const& indent) override;

    // Load the values when needed and give (this, 0) and (this, count).
    iterator begin();
    iterator end();
    // A copy of element i, or 0 ("") past the end or without values.
    T get_value(std::uint32_t i);
    // Stores value at i (allocating zeros first when there are no values); ignored past count.
    void set_value(std::uint32_t i, T const& value);
    // A new array of count zeros (empty strings); the caller uses it only when there are no
    // values.
    void allocate_data();

    // Numeric vectors: the statistics of the values the filter keeps (all of them without a
    // filter). Nothing changes for an empty vector or a filter that keeps nothing.
    void calculate_stats();
    // The median of a sorted, non-empty sequence.
    static double calculate_median(std::vector<double> const& sorted);

    bool read_data_header(detail::record_reader& in) override;
    bool read_text_data(detail::record_reader& in) override;
    bool read_binary_data(detail::record_reader& in, bool compressed) override;
    void write_data_header(std::ostream& out) override;
    void write_text_data(std::ostream& out) override;
    bool write_binary_data(std::ostream& out, bool compress) override;
    bool pack_values() override;
    std::uint64_t largest_payload() const override;
    void discard_partial_read() override;

    std::uint32_t count = 0;
    T* values = nullptr;
    bool borrowed = false;
    iterator cursor;
    stats* statistics = nullptr; // owned; null until computed
    bool statistics_apply;       // numeric vectors
    bool statistics_stale = true;
    unsigned char* filter = nullptr; // count entries, owned (new[]); 0 leaves an element out

private:
    void release_values();
    std::uint32_t count_before_read_ = 0;
};

extern template class data_vector<double>;
extern template class data_vector<float>;
extern template class data_vector<std::int32_t>;
extern template class data_vector<std::string>;

using data_vector_double = data_leaf<data_vector<double>, data::data_double>;
using data_vector_float = data_leaf<data_vector<float>, data::data_float>;
using data_vector_long = data_leaf<data_vector<std::int32_t>, data::data_long>;
using data_vector_int = data_leaf<data_vector<std::int32_t>, data::data_int>;
using data_vector_string = data_leaf<data_vector<std::string>, data::data_string>;

// A new string vector of the parts of path split at any of the separator characters (empty
// parts kept; an empty path gives one empty part). The caller owns it.
WAVX_API data_vector_string* parse_hierarchy(std::string const& path,
                                             std::string const& separators);

} // namespace wavxapi
