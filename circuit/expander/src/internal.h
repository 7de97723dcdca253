// What the expander's sources share: the error helper and small name utilities.
#pragma once

#include "channels.h"

#include <granite/circuit/expander/expander.h>
#include <granite/circuit/hierarchical/errors.h>
#include <granite/util/duplicate.h>

#include <cctype>
#include <string>

namespace granite::circuit {

template <class... A> void expander::error(std::string const& id, A const&... args) {
    expansion::channels::send_error(&status, id, args...);
}

namespace expansion {

// The state's bound pins, each followed by the further pins tied to it (they share its net).
inline void append_pins(device& d, state const& s) {
    d.pins.reserve(d.pins.size() + s.pins.size() + s.tied_pins.size());
    for (auto const& p : s.pins) {
        d.pins.push_back(p);
        for (auto const& [further, target] : s.tied_pins) {
            if (target == p.name) {
                d.pins.emplace_back(p.node, further);
            }
        }
    }
}

// Model parameters that the kind's table declares as text but the statement gives as
// expressions (a dialect that reads a quoted value as an expression) become text expressions:
// a single word that names nothing then stands for itself, as a bare word does. Numbers and
// kinds without a table are left as they are.
void keep_text_parameters_as_words(granite::scope& model_scope,
                                   hierarchy::model_actual const& statement);
// The same for the parameters of an instance of a device kind (an X line naming the kind):
// those its instance table declares as text.
void keep_text_instance_parameters_as_words(granite::scope& instance_scope,
                                            std::string const& kind);

// The name with every letter lowered.
inline std::string lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Whether the text ends with the suffix, letters compared without regard to case.
inline bool ends_with_nocase(std::string const& text, std::string const& suffix) {
    return text.size() >= suffix.size() &&
           lowered(text.substr(text.size() - suffix.size())) == lowered(suffix);
}

} // namespace expansion

} // namespace granite::circuit
