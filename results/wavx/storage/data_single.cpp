/*
 * Holds one value, a number or a string, and converts it to and from a text or binary record. Both
 * readers parse into a local and assign the member as their last step, so a failed read keeps the
 * earlier value. The writers produce the layout the readers expect, and a compile-time test on the
 * element type picks the string or the number form. Printing loads the value first if it is not in
 * memory.
 */
#include "wavxapi/data_single.h"

#include "element_io.h"

#include "wavxapi/wavxfile.h"

#include <iostream>

namespace wavxapi {

template <class T>
data_single<T>::data_single(std::string block_name, std::int64_t at)
    : data(std::move(block_name), at, false) {}

template <class T>
data_single<T>::data_single(T const& initial) : data("", 0, true), value(initial) {
    // The value came from the caller and not from a stored block, so it counts as a change from
    // the start.
    set_dirty();
}

template <class T> data_single<T>::~data_single() = default;

template <class T> void data_single<T>::fix_endianess() {
    detail::reverse_bytes(&value, 1);
}

template <class T> bool data_single<T>::read_text_data(detail::record_reader& in) {
    T read{};
    bool ok = false;
    if constexpr (detail::csIsText<T>) {
        ok = in.counted_string(read);
    } else {
        ok = in.number(read);
    }
    if (ok) {
        value = std::move(read);
    }
    return ok;
}

template <class T>
bool data_single<T>::read_binary_data(detail::record_reader& in, bool compressed) {
    if constexpr (detail::csIsText<T>) {
        std::uint64_t length = 0;
        // The length is capped by the payload room and by UINT32_MAX, so the string below is never
        // sized from an impossible length and the later cast to 32 bits loses nothing. The skip
        // consumes the one separator before the buffer.
        if (!in.length(length,
                       std::min<std::uint64_t>(detail::payload_room(in, compressed), UINT32_MAX)) ||
            !in.skip()) {
            return false;
        }
        std::string read(length, '\0');
        if (!detail::read_block(in, read.data(), static_cast<std::uint32_t>(length), compressed)) {
            return false;
        }
        value = std::move(read);
        return true;
    } else {
        std::int64_t count = 0;
        if (!in.number(count)) {
            return false;
        }
        if (count != 1) {
            return true; // no value stored: the block keeps the one it has
        }
        std::uint64_t width = 0;
        T read{};
        // The width must be the value's: a longer one would store past it.
        if (!in.length(width, sizeof(T)) || width != sizeof(T) || !in.skip() ||
            !in.bytes(&read, sizeof(T))) {
            return false;
        }
        value = read;
        return true;
    }
}

template <class T> void data_single<T>::write_text_data(std::ostream& out) {
    detail::write_text_values(out, &value, 1);
}

template <class T> bool data_single<T>::write_binary_data(std::ostream& out, bool compress) {
    if constexpr (detail::csIsText<T>) {
        // The string "hello" gives 5, a blank, its buffer and a line feed.
        std::string const length = std::to_string(value.size()) + ' ';
        out.write(length.data(), static_cast<std::streamsize>(length.size()));
        bool const ok = write_block_buffer(out, value.data(),
                                           static_cast<std::uint32_t>(value.size()), compress);
        out.put('\n');
        return ok;
    } else {
        // Single numbers are never compressed.
        std::string record = "1 " + std::to_string(sizeof(T)) + ' ';
        // A double gives "1 8 ", its eight raw bytes and a line feed, 13 bytes in all.
        record.append(reinterpret_cast<char const*>(&value), sizeof(T));
        record += '\n';
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
        return true;
    }
}

template <class T> std::uint64_t data_single<T>::largest_payload() const {
    if constexpr (detail::csIsText<T>) {
        return value.size();
    } else {
        return sizeof(T);
    }
}

template <class T> void data_single<T>::debug(std::string const& indent) {
    std::cout << indent << "Single " << detail::element_tag(get_data_type()) << ": " << name
              << std::endl;
    proplist::debug(indent);
    std::cout << indent;
    std::cout.setf(std::ios_base::uppercase | std::ios_base::showpoint);
    std::cout.setf(std::ios_base::scientific, std::ios_base::floatfield);
    std::cout << indent;
    std::cout.precision(6);
    if (!loaded) {
        read_data();
    }
    std::cout << indent << "  " << value << std::endl << std::endl;
}

// The member bodies are in this source file, so another element type needs its own line here
// before other files can link to it.
template class data_single<double>;
template class data_single<float>;
template class data_single<std::int32_t>;
template class data_single<std::string>;

} // namespace wavxapi
