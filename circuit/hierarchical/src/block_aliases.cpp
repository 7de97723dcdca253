#include "granite/circuit/hierarchical/block_aliases.h"

namespace granite::circuit::hierarchy {

namespace {

granite::alias_map const& empty_map() {
    static granite::alias_map const none;
    return none;
}

} // namespace

block_aliases::block_aliases(block_aliases const& other)
    : maps_(other.maps_ ? std::make_unique<maps>(*other.maps_) : nullptr) {}

block_aliases& block_aliases::operator=(block_aliases const& other) {
    if (this != &other) {
        maps_ = other.maps_ ? std::make_unique<maps>(*other.maps_) : nullptr;
    }
    return *this;
}

block_aliases::~block_aliases() = default;

granite::alias_map const& block_aliases::operator[](std::size_t kind) const {
    return maps_ ? maps_->at(kind) : empty_map();
}

granite::alias_map& block_aliases::edit(std::size_t kind) {
    if (!maps_) {
        maps_ = std::make_unique<maps>();
    }
    return maps_->at(kind);
}

void block_aliases::clear() {
    if (maps_) {
        for (auto& map : *maps_) {
            map.aliases.clear();
        }
    }
}

void block_aliases::append(block_aliases const& other) {
    if (!other.maps_) {
        return;
    }
    for (std::size_t kind = 0; kind < other.maps_->size(); ++kind) {
        edit(kind) += (*other.maps_)[kind];
    }
}

std::uint64_t block_aliases::get_mem_usage() const {
    std::uint64_t bytes = 0;
    if (maps_) {
        for (auto const& map : *maps_) {
            bytes += map.get_mem_usage();
        }
    }
    return bytes;
}

} // namespace granite::circuit::hierarchy
