// Chained builder of a description's device table:
//
//   granite::language::base_easy_init init(description);
//   init("diode").pins("p", "n").level_map("1", "diode").default_level("1");
//   init("jfet").pins("d", "g", "s").opt_pins("b");
//
// Naming a key makes it the current device and creates its entry when absent (as device(key),
// whose fallback kind is the key itself). Every other call works on the current device and does
// nothing while none is current (before the first key, or after naming the empty key).
#pragma once

#include "granite/language/base.h"
#include "granite/language/device.h"
#include "granite/language/export.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace granite::language {

class GRANITE_LANGUAGE_API base_easy_init {
public:
    using table_type = std::unordered_map<std::string, device>;

    explicit base_easy_init(table_type& table) : table_(table) {}
    explicit base_easy_init(base& description) : table_(description.devices) {}

    // Makes key current, creating its entry when absent; the empty key makes none current.
    base_easy_init& operator()(std::string const& key);

    // Append pins in argument order (creating the entry when absent).
    base_easy_init& pins(std::string const& p1);
    base_easy_init& pins(std::string const& p1, std::string const& p2);
    base_easy_init& pins(std::string const& p1, std::string const& p2, std::string const& p3);
    base_easy_init& pins(std::string const& p1, std::string const& p2, std::string const& p3,
                         std::string const& p4);
    base_easy_init& pins(std::string const& p1, std::string const& p2, std::string const& p3,
                         std::string const& p4, std::string const& p5);
    // Append one optional pin each (the two names are the same operation).
    base_easy_init& opt_pin(std::string const& pin);
    base_easy_init& opt_pins(std::string const& pin);

    // The following look the current entry up without creating it, and throw
    // invalid_device(current key) when it is absent.
    // Sets or replaces the kind of a level.
    base_easy_init& level_map(std::string const& level, std::string const& kind);
    base_easy_init& default_level(std::string const& level);
    base_easy_init& fallback_kind(std::string const& kind);
    base_easy_init& element_letter(std::string const& letter);
    base_easy_init& unit(std::string const& text);
    // Clears the flag bits given (device::csRemovableWhenShorted for kinds never removed).
    base_easy_init& clear_flags(std::uint32_t bits);
    // Sets the flag bits given (device::csOptionalPinsOpen).
    base_easy_init& set_flags(std::uint32_t bits);
    // Enters a copy of the current entry, as it stands now, under another key as well (a letter
    // or keyword for the kind), replacing an entry of that key. The current device stays.
    base_easy_init& alias(std::string const& key);

    [[nodiscard]] std::string const& current() const { return current_; }

private:
    device* current_entry();  // created when absent; null while none is current
    device* existing_entry(); // throws invalid_device when absent; null while none is current

    table_type& table_;
    std::string current_;
};

} // namespace granite::language
