// Single-value blocks (shape 1): one double, float, long, int or string. A block made from a
// value is loaded and dirty; once loaded a value stays in memory (writing keeps it). Changing
// value directly needs set_dirty() to be written again.
#pragma once

#include "wavxapi/data.h"
#include "wavxapi/export.h"

#include <cstdint>
#include <string>

namespace wavxapi {

template <class T> class WAVX_API data_single : public data {
public:
    // For the index reader: not loaded, not dirty, holding T{} (0 or "") until loaded.
    data_single(std::string name, std::int64_t position);
    // An unnamed, loaded, dirty block holding a copy of value.
    explicit data_single(T const& initial);
    ~data_single() override;

    int get_group_type() const override { return group_single; }
    void free_data() override {}
    void fix_endianess() override;
    void debug(std::string const& indent) override;

    bool read_text_data(detail::record_reader& in) override;
    bool read_binary_data(detail::record_reader& in, bool compressed) override;
    void write_text_data(std::ostream& out) override;
    bool write_binary_data(std::ostream& out, bool compress) override;
    std::uint64_t largest_payload() const override;
    void discard_partial_read() override {}

    T value{};
};

extern template class data_single<double>;
extern template class data_single<float>;
extern template class data_single<std::int32_t>;
extern template class data_single<std::string>;

using data_single_double = data_leaf<data_single<double>, data::data_double>;
using data_single_float = data_leaf<data_single<float>, data::data_float>;
using data_single_long = data_leaf<data_single<std::int32_t>, data::data_long>;
using data_single_int = data_leaf<data_single<std::int32_t>, data::data_int>;
using data_single_string = data_leaf<data_single<std::string>, data::data_string>;

} // namespace wavxapi
