/*
 * Packs a name into one block of bytes: an ordinal, a length header and the text without a
 * terminator, with the record pointer placed just after the ordinal.
 */
#include "granite/circuit/flattened/name_text.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace granite::circuit {

// The caller provides stored_bytes(text.size()) bytes and keeps them alive as long as the record.
name_text* name_text::write(void* storage, std::string_view text, std::uint32_t ordinal) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("granite::circuit::name_text: a name of " +
                                std::to_string(text.size()) + " bytes is too long");
    }
    // Copied bytewise, so storage needs no alignment.
    std::memcpy(storage, &ordinal, sizeof(ordinal));
    auto* const bytes = static_cast<unsigned char*>(storage) + csOrdinalBytes;
    auto* const record = new (bytes) name_text();
    std::size_t header = 1;
    // Short lengths fit the head byte itself; csLongHead there announces a four-byte length.
    if (text.size() < csLongHead) {
        record->head_[0] = static_cast<unsigned char>(text.size());
    } else {
        record->head_[0] = static_cast<unsigned char>(csLongHead);
        auto const length = static_cast<std::uint32_t>(text.size());
        std::memcpy(bytes + 1, &length, sizeof(length));
        header = csLongHeader;
    }
    // An empty view may have a null pointer, which memcpy must not receive.
    if (!text.empty()) {
        std::memcpy(bytes + header, text.data(), text.size());
    }
    return record;
}

owned_name_text::owned_name_text(std::string_view text)
    : storage_(std::make_unique<unsigned char[]>(name_text::stored_bytes(text.size()))),
      text_(name_text::write(storage_.get(), text, name_text::csNoOrdinal)) {}

} // namespace granite::circuit
