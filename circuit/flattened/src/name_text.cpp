#include "granite/circuit/flattened/name_text.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace granite::circuit {

name_text* name_text::write(void* storage, std::string_view text) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("granite::circuit::name_text: a name of " +
                                std::to_string(text.size()) + " bytes is too long");
    }
    auto* const record = new (storage) name_text();
    auto* const bytes = static_cast<unsigned char*>(storage);
    std::size_t header = 1;
    if (text.size() < csLongHead) {
        record->head_[0] = static_cast<unsigned char>(text.size());
    } else {
        record->head_[0] = static_cast<unsigned char>(csLongHead);
        auto const length = static_cast<std::uint32_t>(text.size());
        std::memcpy(bytes + 1, &length, sizeof(length));
        header = csLongHeader;
    }
    if (!text.empty()) {
        std::memcpy(bytes + header, text.data(), text.size());
    }
    return record;
}

owned_name_text::owned_name_text(std::string_view text)
    : storage_(std::make_unique<unsigned char[]>(name_text::record_bytes(text.size()))),
      text_(name_text::write(storage_.get(), text)) {}

} // namespace granite::circuit
