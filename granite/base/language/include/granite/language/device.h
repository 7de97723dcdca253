// One device kind of a language: its pins and how model levels select a device model.
#pragma once

#include "granite/language/export.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace granite::language {

class GRANITE_LANGUAGE_API device {
public:
    // Flag bit: a device of this kind whose pins are all on one net may be removed.
    static constexpr std::uint32_t csRemovableWhenShorted = 2;
    // Flag bit: optional pins an instance leaves out stay out (otherwise each is bound to
    // ground). For kinds with long optional lists that read only the pins given: an n-port
    // of one port would carry 78 grounded pins, each named and connected.
    static constexpr std::uint32_t csOptionalPinsOpen = 4;

    device() = default;
    // An entry of the kind: empty lists and texts, except that the fallback kind is the kind
    // itself, so that a device whose level selects nothing stays of its own kind.
    explicit device(std::string const& kind) : fallback_kind(kind) {}

    // The ordered pin names (names may repeat).
    [[nodiscard]] std::vector<std::string> const& get_pins() const { return pins; }

    std::vector<std::string> pins;
    std::vector<std::string> opt_pins;
    // Level text ("1", "504v8") -> device kind.
    std::map<std::string, std::string> level_map;
    // Level used when a model gives none.
    std::string default_level;
    // Kind used when neither the model's level nor the default level is in the level map.
    std::string fallback_kind;
    // Element letter of netlist statements that name this kind ("m" for the MOS levels).
    std::string element_letter;
    // Unit text; when not empty the expander gives instances the parameter "granite::unit".
    std::string unit;
    std::uint32_t flags = csRemovableWhenShorted;
};

} // namespace granite::language
