// The text of a circuit name as the name maps keep it, and a text kept by its own owner.
// A record is the text's length and then its bytes, without padding or terminating zero: a
// large circuit has a million names of a handful of characters each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace granite::circuit {

// One record; an id points at it. Made only inside storage sized by record_bytes, never
// copied (an id's identity is the record's address).
class name_text {
public:
    name_text(name_text const&) = delete;
    name_text& operator=(name_text const&) = delete;
    ~name_text() = default;

    [[nodiscard]] std::size_t size() const
    {
        std::uint32_t length = 0;
        std::memcpy(&length, length_, sizeof(length));
        return length;
    }
    // The bytes follow the length in the same storage.
    [[nodiscard]] char const* data() const { return reinterpret_cast<char const*>(this) + sizeof(name_text); }
    [[nodiscard]] std::string_view view() const { return {data(), size()}; }

    // The bytes the record of a text of that length takes.
    [[nodiscard]] static constexpr std::size_t record_bytes(std::size_t length)
    {
        return sizeof(name_text) + length;
    }
    // Writes the record of the text into `storage`, which has record_bytes(text.size()) bytes.
    // Throws std::length_error for a text whose length does not fit the record's 32 bits.
    static name_text* write(void* storage, std::string_view text);

private:
    name_text() = default;
    unsigned char length_[sizeof(std::uint32_t)] = {};
};

// A text of its own, outside every name map, for ids whose owner keeps the text (the reducer's
// added devices, tests). The record keeps its address when this object is moved.
class owned_name_text {
public:
    explicit owned_name_text(std::string_view text);

    [[nodiscard]] name_text const* get() const { return text_; }
    [[nodiscard]] std::string_view view() const { return text_->view(); }

private:
    std::unique_ptr<unsigned char[]> storage_;
    name_text const* text_ = nullptr;
};

} // namespace granite::circuit
