// Table blocks (shape 3): rows x columns values of one element type, row-major in one block
// with a row index. Writing a table into its file drops its values, as for vectors.
#pragma once

#include "wavxapi/data.h"
#include "wavxapi/export.h"

#include <cstdint>
#include <string>

namespace wavxapi {

template <class T> class WAVX_API data_table : public data {
public:
    // For the index reader: not loaded, 0 x 0, no storage.
    data_table(std::string name, std::int64_t position);
    // An unnamed, loaded, dirty table. The caller's rows lie one after another in one array
    // that row_array[0] points to; method_copy copies rows x columns values from it,
    // method_own takes both arrays over (both from new[]), method_borrow uses them without
    // freeing. A null row_array gives a table without storage (zeros when written).
    data_table(std::uint32_t rows, std::uint32_t columns, T** row_array, et_method_type method);
    ~data_table() override;

    int get_group_type() const override { return group_table; }
    void free_data() override;
    void fix_endianess() override;
    void debug(std::string const& indent) override;

    // New storage of zeros (empty strings); callers release earlier storage first.
    void allocate_data();
    // Stores the value (allocating storage first); ignored outside the table.
    void set_value(std::uint32_t const& row, std::uint32_t const& column, T const& value);
    std::uint32_t get_num_rows() const { return rows; }
    std::uint32_t get_num_columns() const { return columns; }
    // The first of the row's columns values; null without storage or past the last row.
    // Callers load a table read from a file first (read_data).
    T* get_row(std::uint32_t row);

    bool read_data_header(detail::record_reader& in) override;
    bool read_text_data(detail::record_reader& in) override;
    bool read_binary_data(detail::record_reader& in, bool compressed) override;
    void write_data_header(std::ostream& out) override;
    void write_text_data(std::ostream& out) override;
    bool write_binary_data(std::ostream& out, bool compress) override;
    bool pack_values() override;
    std::uint64_t largest_payload() const override;
    void discard_partial_read() override;

    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    T** row_index = nullptr;
    T* block = nullptr;
    bool borrowed = false;

private:
    std::uint32_t rows_before_read_ = 0;
    std::uint32_t columns_before_read_ = 0;
};

extern template class data_table<double>;
extern template class data_table<float>;
extern template class data_table<std::int32_t>;
extern template class data_table<std::string>;

using data_table_double = data_leaf<data_table<double>, data::data_double>;
using data_table_float = data_leaf<data_table<float>, data::data_float>;
using data_table_long = data_leaf<data_table<std::int32_t>, data::data_long>;
using data_table_int = data_leaf<data_table<std::int32_t>, data::data_int>;
using data_table_string = data_leaf<data_table<std::string>, data::data_string>;

} // namespace wavxapi
