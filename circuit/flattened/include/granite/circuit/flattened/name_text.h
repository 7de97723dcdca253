// The text of a circuit name as the name maps keep it, and a text kept by its own owner.
// A record is the text's length and then its bytes, without padding or terminating zero: a
// large circuit has a million names of a handful of characters each. The length takes one
// byte; a text of 255 bytes or more has the byte's highest value and then its length in four.
// Before every record lie four bytes of its ordinal: the number its name map gave it, so that
// the circuit's indexes keyed by ids can be plain arrays instead of hash tables.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace granite::circuit {

// One record; an id points at it. Made only inside storage sized by stored_bytes, never
// copied (an id's identity is the record's address).
class GRANITE_CIRCUIT_FLATTENED_API name_text {
public:
    name_text(name_text const&) = delete;
    name_text& operator=(name_text const&) = delete;
    ~name_text() = default;

    [[nodiscard]] std::size_t size() const {
        std::size_t const head = head_[0];
        return head != csLongHead ? head : long_size();
    }
    // The bytes follow the length in the same storage.
    [[nodiscard]] char const* data() const {
        return reinterpret_cast<char const*>(this) + (head_[0] != csLongHead ? 1 : csLongHeader);
    }
    [[nodiscard]] std::string_view view() const {
        char const* const at = reinterpret_cast<char const*>(this);
        std::size_t const head = head_[0];
        return head != csLongHead ? std::string_view(at + 1, head)
                                  : std::string_view(at + csLongHeader, long_size());
    }

    // The number the record's name map gave it, from 0 in the order the map's names came, or
    // csNoOrdinal for a text kept by its own owner. Ids of different maps share numbers.
    [[nodiscard]] std::uint32_t ordinal() const {
        std::uint32_t value = 0;
        std::memcpy(&value, reinterpret_cast<unsigned char const*>(this) - csOrdinalBytes,
                    sizeof(value));
        return value;
    }
    static constexpr std::uint32_t csNoOrdinal = ~std::uint32_t{0};
    // The bytes of the ordinal, which lie right before the record.
    static constexpr std::size_t csOrdinalBytes = sizeof(std::uint32_t);

    // The bytes the record of a text of that length takes.
    [[nodiscard]] static constexpr std::size_t record_bytes(std::size_t length) {
        return (length < csLongHead ? 1 : csLongHeader) + length;
    }
    // The bytes the ordinal and the record take together.
    [[nodiscard]] static constexpr std::size_t stored_bytes(std::size_t length) {
        return csOrdinalBytes + record_bytes(length);
    }
    // Writes the ordinal and then the record of the text into `storage`, which has
    // stored_bytes(text.size()) bytes; the record is csOrdinalBytes into it. Throws
    // std::length_error for a text whose length does not fit the record's 32 bits.
    static name_text* write(void* storage, std::string_view text, std::uint32_t ordinal);

private:
    // A long text's head byte; its length follows in 32 bits, unaligned.
    static constexpr std::size_t csLongHead = 0xFF;
    static constexpr std::size_t csLongHeader = 1 + sizeof(std::uint32_t);

    name_text() = default;
    [[nodiscard]] std::size_t long_size() const {
        std::uint32_t length = 0;
        std::memcpy(&length, reinterpret_cast<unsigned char const*>(this) + 1, sizeof(length));
        return length;
    }
    unsigned char head_[1] = {};
};

// A text of its own, outside every name map, for ids whose owner keeps the text (the reducer's
// added devices, tests). The record keeps its address when this object is moved.
class GRANITE_CIRCUIT_FLATTENED_API owned_name_text {
public:
    explicit owned_name_text(std::string_view text);

    [[nodiscard]] name_text const* get() const { return text_; }
    [[nodiscard]] std::string_view view() const { return text_->view(); }

private:
    std::unique_ptr<unsigned char[]> storage_;
    name_text const* text_ = nullptr;
};

} // namespace granite::circuit
