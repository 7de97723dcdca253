// The points of a data file held in memory instead of in its "results" file, for a repository
// no other process reads (repository::private_memory_bytes). A point is a row of 8-byte slots,
// one per double or int member a result's value type uses (row_slots): the sweep's, then those of
// each result the point holds, in the data file's result order. Strings that are not empty
// (nearly every value holds the empty one) and the other numbers when they are not 0 are kept
// beside the rows. Rows are appended one after the other, so filling writes memory in
// order, as reading them back does; a point that lacks results lists the ones it holds.
#pragma once

#include "block_supply.h"
#include "resdbapi/structure.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace resdbapi::detail {

class writer;

// Per member of the structure its slot among a row's numbers, or -1: a string, or a number the
// value type leaves at 0 ("double" uses val_double, "int" val_int, "complex" the two complex
// parts; an int beside a double is always 0). A value type whose members the structure lacks,
// or none, uses every number.
std::vector<std::int64_t> row_slots(structure const& s, std::string_view value_type);

// The member types of the records of one result (or of the sweep), and their slots.
struct kept_layout {
    bool known = false;
    std::vector<structure::et_type> types;
    // Per member its slot in the record's row part, or -1 (row_slots).
    std::vector<std::int64_t> slot_of;
    std::uint64_t slots = 0;

    void learn(structure const& description, std::vector<std::int64_t> const& slot_list);
    // Every number in a slot.
    void learn(structure const& description);
};

// A member without a slot whose value is not its default: a string that is not empty, or a
// number that is not 0 (its bits); of the sweep (owner 0) or of result position owner - 1.
struct kept_aside {
    std::uint64_t point = 0;
    std::uint64_t owner = 0;
    std::uint64_t member = 0;
    std::string text;
    std::uint64_t bits = 0;
};

// Slots in blocks that never move; the slots of one record lie in one block, so that a record
// read back is one run of slots.
class kept_slots {
public:
    static constexpr std::uint64_t csBlock = 1u << 16;
    // The most blocks a supply keeps ready (32 MiB, for 64 data files filling at once).
    static constexpr std::size_t csMostAhead = 64;

    kept_slots() = default;
    kept_slots(kept_slots const& other) : fill_(other.fill_), given_back_(other.given_back_) {
        for (std::size_t k = 0; k < other.blocks_.size(); ++k) {
            std::uint64_t const n = k + 1 == other.blocks_.size() ? fill_ : csBlock;
            blocks_.push_back(block_ptr(new std::uint64_t[csBlock]));
            std::copy(other.blocks_[k].get(), other.blocks_[k].get() + n, blocks_.back().get());
        }
        current_ = blocks_.empty() ? nullptr : blocks_.back().get();
    }
    kept_slots& operator=(kept_slots const&) = delete;

    // New blocks come from the supply (which outlives them being taken); a copy makes its own.
    void use(block_supply* supply) { supply_ = supply; }

    // Room for n slots in one block (n at most csBlock): where they go.
    std::uint64_t* row(std::uint64_t n) {
        if (current_ == nullptr || fill_ + n > csBlock)
            add_block();
        std::uint64_t* at = current_ + fill_;
        fill_ += n;
        return at;
    }
    // Room for n slots right after the last ones, in the same block: where they go; null
    // (and nothing taken) when they do not fit there.
    std::uint64_t* run(std::uint64_t n) {
        if (current_ == nullptr || fill_ + n > csBlock)
            return nullptr;
        std::uint64_t* at = current_ + fill_;
        fill_ += n;
        return at;
    }
    // Every block, to the supply's thread to free (freed here without a supply): no row is
    // read again. Rows made afterwards would lack those before them, so none are.
    void give_back() {
        if (supply_ != nullptr)
            supply_->give_back(std::move(blocks_));
        blocks_.clear();
        current_ = nullptr;
        given_back_ = true;
    }
    [[nodiscard]] bool given_back() const { return given_back_; }
    [[nodiscard]] std::uint64_t bytes() const { return blocks_.size() * csBlock * 8; }
    [[nodiscard]] std::uint64_t used() const {
        return blocks_.empty() ? 0 : (blocks_.size() - 1) * csBlock + fill_;
    }

    // Reads the rows back in the order they were made.
    class cursor {
    public:
        explicit cursor(kept_slots const& s) : slots_(&s) {}
        std::uint64_t const* row(std::uint64_t n) {
            if (block_ == 0 || fill_ + n > csBlock) {
                ++block_;
                fill_ = 0;
            }
            std::uint64_t const* at = slots_->blocks_[block_ - 1].get() + fill_;
            fill_ += n;
            return at;
        }
        // The next n slots when they lie in the current block, as rows of that many slots in
        // all would; null (and nothing taken) when they do not.
        std::uint64_t const* run(std::uint64_t n) {
            if (block_ == 0 || fill_ + n > csBlock)
                return nullptr;
            std::uint64_t const* at = slots_->blocks_[block_ - 1].get() + fill_;
            fill_ += n;
            return at;
        }

    private:
        kept_slots const* slots_;
        std::size_t block_ = 0;
        std::uint64_t fill_ = 0;
    };

private:
    void add_block() {
        blocks_.push_back(supply_ != nullptr ? supply_->take()
                                             : block_ptr(new std::uint64_t[csBlock]));
        current_ = blocks_.back().get();
        fill_ = 0;
    }

    std::vector<block_ptr> blocks_;
    // The last block (rows go there without a look into blocks_, which points seldom touch).
    std::uint64_t* current_ = nullptr;
    std::uint64_t fill_ = 0;
    block_supply* supply_ = nullptr;
    bool given_back_ = false;
};

struct kept_points {
    kept_slots slots;
    std::vector<kept_aside> asides;
    kept_layout sweep;
    // Same positions as the data file's results (a result added late may be past the end).
    std::vector<kept_layout> layouts;
    std::vector<std::uint64_t> counts;
    // From which point on how many results the data file had (a point holding them all lists
    // none), and the points that hold fewer, with the positions of those they hold.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> widths;
    // The width of the last entry of widths (none: never a width).
    std::uint64_t width = ~std::uint64_t{0};
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> partial;
    std::uint64_t points = 0;
    std::uint64_t aside_bytes = 0;
    // Room for the positions of one point's results while it is appended.
    std::vector<std::uint64_t> scratch;

    // Appends a record's values (a layout not known yet learns the record's types, with slots
    // by the value type); invalid_data for a record of another member count,
    // invalid_member_type for a member of another type.
    void append(kept_layout& layout, structure const& record, std::uint64_t owner,
                std::string_view value_type = {});
    // Keeps a value beside the rows: a text (not empty) or a number's bits (not 0).
    void add_aside(std::uint64_t owner, std::uint64_t member, std::string const& text,
                   std::uint64_t bits) {
        asides.push_back(kept_aside{points, owner, member, text, bits});
        aside_bytes += sizeof(kept_aside) + text.size();
    }
    [[nodiscard]] std::uint64_t bytes() const;
};

// One record of a point read back.
class kept_record {
public:
    kept_record(kept_points const& kept, kept_layout const& layout, std::uint64_t const* slots,
                std::uint64_t point, std::uint64_t owner, std::size_t& aside_cursor)
        : kept_(&kept), layout_(&layout), slots_(slots), asides_begin_(aside_cursor) {
        auto const& asides = kept.asides;
        while (aside_cursor < asides.size() && asides[aside_cursor].point == point &&
               asides[aside_cursor].owner == owner)
            ++aside_cursor;
        asides_end_ = aside_cursor;
    }
    // A double or int member's bits (an int widened to 64 bits).
    [[nodiscard]] std::uint64_t number(std::uint64_t member) const {
        std::int64_t const slot = layout_->slot_of[member];
        return slot >= 0 ? slots_[slot] : aside_number(member);
    }
    [[nodiscard]] double real(std::uint64_t member) const {
        return std::bit_cast<double>(number(member));
    }
    [[nodiscard]] int integer(std::uint64_t member) const {
        return static_cast<int>(static_cast<std::int64_t>(number(member)));
    }
    [[nodiscard]] std::string_view text(std::uint64_t member) const;
    // The record's slots, by kept_layout::slot_of.
    [[nodiscard]] std::uint64_t const* slots() const { return slots_; }
    // The values as a record holds them.
    void write(writer& out) const;

private:
    // A number without a slot: kept aside, or 0.
    [[nodiscard]] std::uint64_t aside_number(std::uint64_t member) const;

    kept_points const* kept_;
    kept_layout const* layout_;
    std::uint64_t const* slots_;
    // The record's values beside the rows: asides [asides_begin_, asides_end_).
    std::size_t asides_begin_;
    std::size_t asides_end_;
};

// Walks the points in order: per point the sweep's record, then one per result it holds.
class kept_scan {
public:
    explicit kept_scan(kept_points const& kept) : kept_(kept) {}
    // To the next point; false past the last.
    bool next();
    [[nodiscard]] std::uint64_t point() const { return point_ - 1; }
    // The positions of the results the point holds, ascending.
    [[nodiscard]] std::vector<std::uint64_t> const& held() const { return *held_; }
    [[nodiscard]] kept_record const& sweep() const { return *sweep_; }
    // The record of the next result the point holds (in the order of held()).
    kept_record next_result(std::uint64_t position) {
        kept_layout const& layout = kept_.layouts[position];
        return kept_record(kept_, layout, slots_.row(layout.slots), point_ - 1, position + 1,
                           aside_);
    }

private:
    kept_points const& kept_;
    kept_slots::cursor slots_{kept_.slots};
    std::uint64_t point_ = 0;
    std::size_t aside_ = 0;
    std::size_t width_ = 0;
    std::size_t partial_ = 0;
    std::vector<std::uint64_t> all_;
    std::vector<std::uint64_t> const* held_ = &all_;
    std::optional<kept_record> sweep_;
};

} // namespace resdbapi::detail
