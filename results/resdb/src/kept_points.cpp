/*
 * Packs records into rows of slots and reads them back. kept_points::append puts a record's
 * slotted numbers into the next row and its other values, unless they are the default, among the
 * asides. kept_scan then walks rows and asides with cursors that only move forward, so records
 * must be read in the order they were appended. Both sides go by the same kept_layout, which fixes
 * the slot of each member and the length of a row.
 */
#include "kept_points.h"

#include "encoding.h"
#include "resdbapi/exceptions.h"
#include "resdbapi/names.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

namespace resdbapi::detail {

// Narrowing needs every member the value type uses to be present and not a string; otherwise all
// numbers get slots. Slots count up in member order: for a val_double, an int and a string,
// "double" gives 0, -1, -1 and an empty value type 0, 1, -1.
std::vector<std::int64_t> row_slots(structure const& s, std::string_view value_type) {
    std::array<std::string_view, 2> used{};
    std::size_t count = 0;
    if (value_type == "double") {
        used = {names::members::val_double, {}};
        count = 1;
    } else if (value_type == "int") {
        used = {names::members::val_int, {}};
        count = 1;
    } else if (value_type == "complex") {
        used = {names::members::val_complex_real, names::members::val_complex_imag};
        count = 2;
    }
    auto const& index = s.get_member_index_map();
    bool const narrow =
        count > 0 && std::all_of(used.begin(), used.begin() + count, [&](std::string_view name) {
            auto const it = index.find(std::string(name));
            return it != index.end() && s.get_member_type(it->second) != structure::type_string;
        });
    std::vector<std::int64_t> out(s.size(), -1);
    std::int64_t slots = 0;
    for (std::uint64_t j = 0; j < s.size(); ++j) {
        if (s.get_member_type(j) == structure::type_string)
            continue;
        if (narrow && std::find(used.begin(), used.begin() + count, s.get_member_name(j)) ==
                          used.begin() + count)
            continue;
        out[j] = slots++;
    }
    return out;
}

// Members past the end of slot_list get -1, so their values go aside. The slots must count up from
// 0 in member order, because append fills a row in that order while kept_record::number indexes it
// by slot.
void kept_layout::learn(structure const& description, std::vector<std::int64_t> const& slot_list) {
    known = true;
    types.resize(description.size());
    slot_of = slot_list;
    slot_of.resize(description.size(), -1);
    slots = 0;
    for (std::uint64_t j = 0; j < description.size(); ++j) {
        types[j] = description.get_member_type(j);
        if (slot_of[j] >= 0)
            ++slots;
    }
}

void kept_layout::learn(structure const& description) {
    learn(description, row_slots(description, {}));
}

void kept_points::append(kept_layout& layout, structure const& record, std::uint64_t owner,
                         std::string_view value_type) {
    if (!layout.known) {
        // A row must fit in one block, and a record never needs more slots than it has members.
        if (record.size() > kept_slots::csBlock)
            throw invalid_data();
        layout.learn(record, row_slots(record, value_type));
    }
    auto const& members = record.members_;
    if (members.size() != layout.types.size())
        throw invalid_data();
    // All types are checked before the row is taken, so a refused record leaves no slots behind
    // that would shift the rows read after it.
    for (std::size_t j = 0; j < members.size(); ++j)
        if (members[j].first != layout.types[j])
            throw invalid_member_type(j);
    std::uint64_t* row = slots.row(layout.slots);
    static std::string const none;
    for (std::size_t j = 0; j < members.size(); ++j) {
        auto const& [type, value] = members[j];
        std::uint64_t bits = 0;
        switch (type) {
        case structure::type_double:
            bits = std::bit_cast<std::uint64_t>(*std::get_if<double>(&value));
            break;
        case structure::type_int:
            // Widened with its sign, so that kept_record::integer gets the same int back: -1
            // becomes 64 set bits and narrows to -1 again.
            bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(*std::get_if<int>(&value)));
            break;
        case structure::type_string: {
            std::string const& text = *std::get_if<std::string>(&value);
            // An empty string leaves no trace; kept_record::text returns an empty view when it
            // finds no aside.
            if (!text.empty())
                add_aside(owner, j, text, 0);
            continue;
        }
        }
        // The bits are compared, not the number: a double of -0.0 has its sign bit set, so it is
        // kept aside and comes back with its sign.
        if (layout.slot_of[j] >= 0)
            *row++ = bits;
        else if (bits != 0)
            add_aside(owner, j, none, bits);
    }
}

// Blocks count whole, however little of the last one is filled.
std::uint64_t kept_points::bytes() const {
    std::uint64_t n = slots.bytes() + aside_bytes;
    for (auto const& [point, held] : partial)
        n += sizeof(point) + 8 * held.size() + sizeof(held);
    return n;
}

std::string_view kept_record::text(std::uint64_t member) const {
    for (std::size_t t = asides_begin_; t < asides_end_; ++t)
        if (kept_->asides[t].member == member)
            return kept_->asides[t].text;
    return {};
}

std::uint64_t kept_record::aside_number(std::uint64_t member) const {
    for (std::size_t t = asides_begin_; t < asides_end_; ++t)
        if (kept_->asides[t].member == member)
            return kept_->asides[t].bits;
    return 0;
}

// Writes every member in the record's order, those without slot or aside as 0 or an empty string.
void kept_record::write(writer& out) const {
    for (std::uint64_t j = 0; j < layout_->types.size(); ++j) {
        switch (layout_->types[j]) {
        case structure::type_double:
            out.f64(real(j));
            break;
        case structure::type_int:
            out.i32(integer(j));
            break;
        case structure::type_string:
            out.str(text(j));
            break;
        }
    }
}

// Call next_result for each position in held() before moving on: the slot and aside cursors are
// shared, and results left unread would make the next sweep start at the wrong row.
bool kept_scan::next() {
    if (point_ == kept_.points)
        return false;
    std::uint64_t const p = point_++;
    auto const& widths = kept_.widths;
    // An entry holds from its point until the next entry's: with (0, 2) and (5, 3), point 4 has
    // two results and point 5 has three.
    while (width_ + 1 < widths.size() && widths[width_ + 1].first <= p)
        ++width_;
    // One index suffices because the points in partial are met in ascending order.
    auto const& partial = kept_.partial;
    if (partial_ < partial.size() && partial[partial_].first == p) {
        held_ = &partial[partial_].second;
        ++partial_;
    } else {
        std::uint64_t const n = widths.empty() ? 0 : widths[width_].second;
        // Rebuilt only when the width changes; a width of 3 gives the positions 0, 1, 2.
        if (all_.size() != n) {
            all_.resize(n);
            std::iota(all_.begin(), all_.end(), std::uint64_t{0});
        }
        held_ = &all_;
    }
    // Owner 0 picks the sweep's asides and moves aside_ past them, to where those of the point's
    // first result begin.
    sweep_.emplace(kept_, kept_.sweep, slots_.row(kept_.sweep.slots), p, 0, aside_);
    return true;
}

} // namespace resdbapi::detail
