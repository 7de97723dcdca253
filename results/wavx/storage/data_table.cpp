/*
 * Keeps a table as one contiguous run of cells, row after row, with an index of row pointers into
 * it. A read starts with the header, which saves the old dimensions and takes the new ones; the
 * text or binary body then drops the old cells, checks the new size against the remaining input
 * and allocates. discard_partial_read puts the old dimensions back. The borrowed flag decides
 * whether the two arrays are deleted here, and the writers create zeroed cells when there are
 * none.
 */
#include "wavxapi/data_table.h"

#include "element_io.h"

#include "wavxapi/wavxfile.h"

#include <algorithm>
#include <iostream>

namespace wavxapi {

template <class T>
data_table<T>::data_table(std::string block_name, std::int64_t at)
    : data(std::move(block_name), at, false) {}

template <class T>
data_table<T>::data_table(std::uint32_t r, std::uint32_t c, T** row_array, et_method_type method)
    : data("", 0, true), rows(r), columns(c) {
    if (row_array != nullptr) {
        std::uint64_t const cells = std::uint64_t{rows} * columns;
        switch (method) {
        case method_copy:
            allocate_data();
            // The copy runs straight on from the first row pointer, so the source rows must lie
            // end to end; the other row pointers are not consulted.
            if (rows > 0 && row_array[0] != nullptr) {
                std::copy(row_array[0], row_array[0] + cells, block);
            }
            break;
        // Both modes keep the caller's arrays. Owned ones are later released with delete[], so
        // both must come from new[]; borrowed ones must outlive their use here. Cells are
        // addressed from the first row pointer, so these rows must be contiguous too.
        case method_own:
        case method_borrow:
            row_index = row_array;
            block = rows > 0 ? row_array[0] : nullptr;
            borrowed = method == method_borrow;
            break;
        }
    }
    set_dirty();
}

template <class T> data_table<T>::~data_table() {
    free_data();
}

// Borrowed arrays are just forgotten, not deleted. The dimensions stay, so a later allocation
// still knows its size.
template <class T> void data_table<T>::free_data() {
    if (!borrowed) {
        delete[] block;
        delete[] row_index;
    }
    block = nullptr;
    row_index = nullptr;
    borrowed = false;
    loaded = false;
}

// Replaces the storage with owned, zeroed cells (empty strings for text). The old arrays are
// deleted before the borrowed flag is cleared, because that flag says whose they are.
template <class T> void data_table<T>::allocate_data() {
    if (!borrowed) {
        delete[] block;
        delete[] row_index;
    }
    // Widened before multiplying: 70000 by 70000 is 4900000000 cells, which would wrap in 32 bits.
    std::uint64_t const cells = std::uint64_t{rows} * columns;
    block = new T[cells]();
    row_index = new T*[rows];
    for (std::uint32_t i = 0; i < rows; ++i) {
        // With 4 columns, row 2 starts at cell 8.
        row_index[i] = block + std::uint64_t{i} * columns;
    }
    borrowed = false;
}

template <class T> void data_table<T>::fix_endianess() {
    if (block != nullptr) {
        detail::reverse_bytes(block, std::uint64_t{rows} * columns);
    }
}

template <class T>
void data_table<T>::set_value(std::uint32_t const& row, std::uint32_t const& column,
                              T const& value) {
    if (row_index == nullptr) {
        if (!loaded) {
            read_data(); // the other cells must not turn into zeros
        }
        if (row_index == nullptr) {
            allocate_data();
        }
        // Without this, debug would call read_data again although the cells are already in use.
        loaded = true;
    }
    // A position outside the table is ignored and does not mark the block dirty, though storage
    // may have been created above.
    if (row < rows && column < columns) {
        block[std::uint64_t{row} * columns + column] = value;
        set_dirty();
    }
}

// Does not load anything: a table without cells in memory gives null, as does a row past the end.
template <class T> T* data_table<T>::get_row(std::uint32_t row) {
    if (block == nullptr || row >= rows) {
        return nullptr;
    }
    return block + std::uint64_t{row} * columns;
}

// The old dimensions are saved first, because a failure on the second number would already have
// overwritten the first.
template <class T> bool data_table<T>::read_data_header(detail::record_reader& in) {
    rows_before_read_ = rows;
    columns_before_read_ = columns;
    return in.number(rows) && in.number(columns);
}

// Restores the dimensions but not the cells, which are gone. The loaded flag is carried around
// free_data, which would clear it.
template <class T> void data_table<T>::discard_partial_read() {
    bool const was_loaded = loaded;
    free_data();
    loaded = was_loaded;
    rows = rows_before_read_;
    columns = columns_before_read_;
}

template <class T> bool data_table<T>::read_text_data(detail::record_reader& in) {
    free_data();
    std::uint64_t const cells = std::uint64_t{rows} * columns;
    // Tested before allocating, so a header claiming 1000 by 1000 cells with 500 bytes left fails
    // without reserving memory.
    if (!detail::fits<T>(in, cells, false, false)) {
        return false;
    }
    allocate_data();
    return detail::read_text_values(in, block, cells);
}

template <class T>
bool data_table<T>::read_binary_data(detail::record_reader& in, bool compressed) {
    free_data();
    std::uint64_t const cells = std::uint64_t{rows} * columns;
    if constexpr (detail::csIsText<T>) {
        if (!detail::fits<T>(in, cells, true, compressed)) {
            return false;
        }
        allocate_data();
        return detail::read_binary_strings(in, block, cells, compressed);
    } else {
        std::int64_t marker = 0;
        if (!in.number(marker)) {
            return false;
        }
        if (marker != 1) {
            return true; // no values stored: the table has no storage
        }
        if (!detail::fits<T>(in, cells, true, compressed)) {
            return false;
        }
        allocate_data();
        // The check above limits the byte count to UINT32_MAX, so this cast is exact.
        return detail::read_block(in, reinterpret_cast<char*>(block),
                                  static_cast<std::uint32_t>(cells * sizeof(T)), compressed);
    }
}

template <class T> void data_table<T>::write_data_header(std::ostream& out) {
    std::string const text = ' ' + std::to_string(rows) + ' ' + std::to_string(columns);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

template <class T> void data_table<T>::write_text_data(std::ostream& out) {
    // The header states rows and columns whether or not there are cells, so zeros are written to
    // match it.
    if (block == nullptr) {
        allocate_data();
    }
    detail::write_text_values(out, block, std::uint64_t{rows} * columns);
}

template <class T> bool data_table<T>::write_binary_data(std::ostream& out, bool compress) {
    if (block == nullptr) {
        allocate_data();
    }
    return detail::write_binary_values(out, block, std::uint64_t{rows} * columns, compress);
}

template <class T> bool data_table<T>::pack_values() {
    if constexpr (detail::csIsText<T>) {
        return false; // strings are written one buffer each
    } else {
        return loaded && block != nullptr &&
               pack_payload(reinterpret_cast<char const*>(block),
                            std::uint64_t{rows} * columns * sizeof(T));
    }
}

template <class T> std::uint64_t data_table<T>::largest_payload() const {
    std::uint64_t const cells = std::uint64_t{rows} * columns;
    if constexpr (detail::csIsText<T>) {
        // Strings go out one buffer each, so the longest one counts and not their sum: "ab" and
        // "abcde" give 5.
        std::uint64_t largest = 0;
        for (std::uint64_t i = 0; block != nullptr && i < cells; ++i) {
            largest = std::max<std::uint64_t>(largest, block[i].size());
        }
        return largest;
    } else {
        return cells * sizeof(T);
    }
}

template <class T> void data_table<T>::debug(std::string const& indent) {
    std::cout << indent << "Table of " << detail::element_tag(get_data_type()) << "s: " << name
              << '\n';
    proplist::debug(indent);
    std::cout.setf(std::ios_base::uppercase | std::ios_base::showpoint);
    std::cout.setf(std::ios_base::scientific, std::ios_base::floatfield);
    std::cout.precision(6);
    if (!loaded) {
        read_data();
    }
    for (std::uint32_t r = 0; block != nullptr && r < rows; ++r) {
        std::cout << indent;
        for (std::uint32_t c = 0; c < columns; ++c) {
            std::cout << '\t' << block[std::uint64_t{r} * columns + c];
        }
        std::cout << '\n';
    }
    std::cout << '\n';
}

template class data_table<double>;
template class data_table<float>;
template class data_table<std::int32_t>;
template class data_table<std::string>;

} // namespace wavxapi
