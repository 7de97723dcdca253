// The description of one netlist language: its device table, its n-device codes, four
// switches, the expression dialect and the language identifier. Descriptions are plain,
// copyable values; the registry stores copies.
#pragma once

#include "granite/language/device.h"
#include "granite/language/export.h"
#include "granite/language/id.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace granite::language {

class GRANITE_LANGUAGE_API base {
public:
    explicit base(et_id id = evIdVoltaic3) : language_id(id) {}

    // Whether the device table holds the key (exact match).
    [[nodiscard]] bool has_device(std::string const& key) const;
    // The entry of the key; throws invalid_device(key) when absent.
    [[nodiscard]] device const& get_device(std::string const& key) const;
    // The entry of the key, or null.
    [[nodiscard]] device const* find_device(std::string const& key) const;
    // The ordered pin names of the key's entry; throws invalid_device(key) when absent.
    [[nodiscard]] std::vector<std::string> const& get_pins(std::string const& key) const;

    // Whether the n-device table holds the two-letter code.
    [[nodiscard]] bool has_n_device(std::string const& code) const;
    // The master kind of the code; throws invalid_device(code) when absent.
    [[nodiscard]] std::string const& get_n_device_master(std::string const& code) const;
    // Adds code -> kind. Throws invalid_device(code) unless the code has exactly two characters,
    // and duplicate_device(code) when it is registered already.
    void register_n_device(std::string const& code, std::string const& kind);

    // Device key (letter, keyword or kind name) -> entry; matched on exact text.
    std::unordered_map<std::string, device> devices;
    // Two-letter code of the generic n-device element -> master device kind.
    std::unordered_map<std::string, std::string> n_devices;

    // A named value "model" written as an expression is stored as text by the builders.
    bool model_expression_is_text = false;
    // The dialect delivers names in lower case and compares them case-insensitively; when clear
    // the builders add a lower-case alias of every subcircuit and model name.
    bool lower_case_names = false;
    // A noise analysis shares the sweep of the AC analysis.
    bool noise_shares_ac_sweep = false;
    // A subcircuit pin name may repeat; the expander skips the repetition.
    bool repeated_pins_allowed = false;
    // Expression dialect of the language's expressions, as the values of
    // granite::expression::et_language (0 voltaic4, 1 voltaic3, 2 pspice, 3 isspice, 4 spectre).
    // Held as an integer because that enumeration belongs to the expression library, which is
    // built after this one; an enumerator assigns to it directly.
    std::int32_t expression_dialect = 0;
    et_id language_id;
};

} // namespace granite::language
