/*
 * Fills a device table through chained calls that act on the entry named by current_. Only the key
 * is kept and the entry is looked up again on each call, so a rehash or an erased entry between
 * calls leaves no dangling pointer behind. The pin calls go through current_entry, which creates a
 * missing entry; the other setters go through existing_entry, which throws instead. Both give null
 * for the empty key, and the call then just returns the builder.
 */
#include "granite/language/base_easy_init.h"

#include "granite/language/exceptions.h"

namespace granite::language {

base_easy_init& base_easy_init::operator()(std::string const& key) {
    current_ = key;
    current_entry();
    return *this;
}

device* base_easy_init::current_entry() {
    if (current_.empty()) {
        return nullptr;
    }
    // The key is passed twice: as the table key and as the argument of the device constructor,
    // which makes it the fallback kind. An entry already there is kept, so naming "d" again goes
    // on appending to its pins.
    return &table_.try_emplace(current_, current_).first->second;
}

device* base_easy_init::existing_entry() {
    if (current_.empty()) {
        return nullptr;
    }
    auto const found = table_.find(current_);
    if (found == table_.end()) {
        throw invalid_device(current_);
    }
    return &found->second;
}

base_easy_init& base_easy_init::pins(std::string const& p1) {
    if (auto* entry = current_entry()) {
        entry->pins.push_back(p1);
    }
    return *this;
}

base_easy_init& base_easy_init::pins(std::string const& p1, std::string const& p2) {
    return pins(p1).pins(p2);
}

base_easy_init& base_easy_init::pins(std::string const& p1, std::string const& p2,
                                     std::string const& p3) {
    return pins(p1).pins(p2).pins(p3);
}

base_easy_init& base_easy_init::pins(std::string const& p1, std::string const& p2,
                                     std::string const& p3, std::string const& p4) {
    return pins(p1).pins(p2).pins(p3).pins(p4);
}

base_easy_init& base_easy_init::pins(std::string const& p1, std::string const& p2,
                                     std::string const& p3, std::string const& p4,
                                     std::string const& p5) {
    return pins(p1).pins(p2).pins(p3).pins(p4).pins(p5);
}

base_easy_init& base_easy_init::opt_pin(std::string const& pin) {
    if (auto* entry = current_entry()) {
        entry->opt_pins.push_back(pin);
    }
    return *this;
}

base_easy_init& base_easy_init::opt_pins(std::string const& pin) {
    return opt_pin(pin);
}

base_easy_init& base_easy_init::level_map(std::string const& level, std::string const& kind) {
    if (auto* entry = existing_entry()) {
        entry->level_map[level] = kind;
    }
    return *this;
}

base_easy_init& base_easy_init::default_level(std::string const& level) {
    if (auto* entry = existing_entry()) {
        entry->default_level = level;
    }
    return *this;
}

base_easy_init& base_easy_init::fallback_kind(std::string const& kind) {
    if (auto* entry = existing_entry()) {
        entry->fallback_kind = kind;
    }
    return *this;
}

base_easy_init& base_easy_init::element_letter(std::string const& letter) {
    if (auto* entry = existing_entry()) {
        entry->element_letter = letter;
    }
    return *this;
}

base_easy_init& base_easy_init::unit(std::string const& text) {
    if (auto* entry = existing_entry()) {
        entry->unit = text;
    }
    return *this;
}

base_easy_init& base_easy_init::clear_flags(std::uint32_t bits) {
    if (auto* entry = existing_entry()) {
        // Bits not given keep their value: clearing 2 in the initial flags of 2 leaves 0, while
        // setting 4 there gives 6.
        entry->flags &= ~bits;
    }
    return *this;
}

base_easy_init& base_easy_init::set_flags(std::uint32_t bits) {
    if (auto* entry = existing_entry()) {
        entry->flags |= bits;
    }
    return *this;
}

base_easy_init& base_easy_init::alias(std::string const& key) {
    if (key == current_) {
        return *this;
    }
    if (auto* entry = existing_entry()) {
        device copy = *entry; // copied first: inserting may rehash the table
        // The copy brings its fallback kind along, so "bjt" made from "q" still falls back to "q".
        // Later calls change the current entry only, so an alias belongs at the end of the chain.
        table_.insert_or_assign(key, std::move(copy));
    }
    return *this;
}

} // namespace granite::language
