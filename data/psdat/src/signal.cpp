/*
 * Holds one signal of an analysis and loads its values on first use. The getters pass through
 * read_values(), which asks the linked reader for one column and keeps the result, so later calls
 * do not touch the file. The sweep values are not kept here but fetched from the owner.
 */
#include "psdatapi/analysis.h"

namespace psdatapi {

signal::signal() = default;
signal::signal(std::string n) : name(std::move(n)) {}
signal::signal(std::string n, std::uint64_t i) : name(std::move(n)), index(i) {}

signal::signal(signal const& other) {
    clone(other);
}

signal& signal::operator=(signal const& other) {
    if (this != &other) {
        // clone() copies no values from a signal without an owner, so the old ones must go first.
        clear();
        clone(other);
    }
    return *this;
}

signal::~signal() = default;

void signal::clone(signal const& other) {
    owner = other.owner;
    source = other.source;
    name = other.name;
    index = other.index;
    if (owner != nullptr) {
        values = other.values;
        imag_values = other.imag_values;
    }
}

void signal::clear() {
    values.reset();
    imag_values.reset();
}

// Null when there is no owner or it holds no sweep values. The pointer leads into the owner and is
// good only as long as its vector is.
std::vector<double> const* signal::get_sweep_values() const {
    if (owner == nullptr || !owner->sweep_values) {
        return nullptr;
    }
    return &*owner->sweep_values;
}

std::vector<double> const* signal::get_y_values() {
    return read_values(values, 0);
}

std::vector<double> const* signal::get_real_values() {
    return get_y_values();
}

std::vector<double> const* signal::get_imag_values() {
    return read_values(imag_values, 1);
}

// The pointer returned leads into this signal and ends with clear(), an assignment or the signal
// itself.
std::vector<double> const* signal::read_values(std::optional<std::vector<double>>& target,
                                               std::uint64_t part) {
    if (target) {
        return &*target;
    }
    if (owner == nullptr || source == nullptr || source->stream == nullptr) {
        return nullptr;
    }
    source->inventory.get_section_pos("A"); // throws for a block without values
    std::uint64_t const n = owner->get_header_num_points();
    // Each row holds at least one 4-byte value: a count beyond the file is corrupt.
    if (n > source->stream->size() / 4) {
        return nullptr;
    }
    // A count of 0 also fills target, so the caller gets an empty vector rather than null.
    target.emplace(static_cast<std::size_t>(n), 0.0);
    if (!source->read_y_values(target->data(), n, owner->get_header_num_signals(),
                               owner->get_header_data_size(), index, part)) {
        // Drops the partly filled vector; otherwise the next call would return it as a finished
        // result.
        target.reset();
        return nullptr;
    }
    return &*target;
}

} // namespace psdatapi
