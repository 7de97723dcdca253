#include "kept_points.h"

#include "encoding.h"
#include "resdbapi/exceptions.h"

#include <bit>
#include <numeric>

namespace resdbapi::detail {

void kept_layout::learn(structure const& record) {
    known = true;
    types.resize(record.size());
    slot_of.resize(record.size());
    slots = 0;
    for (std::uint64_t j = 0; j < record.size(); ++j) {
        types[j] = record.get_member_type(j);
        slot_of[j] = types[j] == structure::type_string ? -1 : static_cast<std::int64_t>(slots++);
    }
}

void kept_points::append(kept_layout& layout, structure const& record, std::uint64_t owner) {
    if (!layout.known) {
        if (record.size() > kept_slots::csBlock)
            throw invalid_data();
        layout.learn(record);
    }
    auto const& members = record.members_;
    if (members.size() != layout.types.size())
        throw invalid_data();
    std::uint64_t* row = slots.row(layout.slots);
    for (std::size_t j = 0; j < members.size(); ++j) {
        auto const& [type, value] = members[j];
        if (type != layout.types[j])
            throw invalid_member_type(j);
        switch (type) {
        case structure::type_double:
            *row++ = std::bit_cast<std::uint64_t>(*std::get_if<double>(&value));
            break;
        case structure::type_int:
            *row++ =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(*std::get_if<int>(&value)));
            break;
        case structure::type_string: {
            std::string const& text = *std::get_if<std::string>(&value);
            if (!text.empty()) {
                texts.push_back(kept_text{points, owner, j, text});
                text_bytes += sizeof(kept_text) + text.size();
            }
            break;
        }
        }
    }
}

std::uint64_t kept_points::bytes() const {
    std::uint64_t n = slots.bytes() + text_bytes;
    for (auto const& [point, held] : partial)
        n += sizeof(point) + 8 * held.size() + sizeof(held);
    return n;
}

std::string_view kept_record::text(std::uint64_t member) const {
    for (std::size_t t = texts_begin_; t < texts_end_; ++t)
        if (kept_->texts[t].member == member)
            return kept_->texts[t].text;
    return {};
}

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

bool kept_scan::next() {
    if (point_ == kept_.points)
        return false;
    std::uint64_t const p = point_++;
    auto const& widths = kept_.widths;
    while (width_ + 1 < widths.size() && widths[width_ + 1].first <= p)
        ++width_;
    auto const& partial = kept_.partial;
    if (partial_ < partial.size() && partial[partial_].first == p) {
        held_ = &partial[partial_].second;
        ++partial_;
    } else {
        std::uint64_t const n = widths.empty() ? 0 : widths[width_].second;
        if (all_.size() != n) {
            all_.resize(n);
            std::iota(all_.begin(), all_.end(), std::uint64_t{0});
        }
        held_ = &all_;
    }
    sweep_.emplace(kept_, kept_.sweep, slots_.row(kept_.sweep.slots), p, 0, text_);
    return true;
}

} // namespace resdbapi::detail
