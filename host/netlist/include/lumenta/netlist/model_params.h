// Instance parameters of models: numbers of a digital model's parameter set written in
// exponent form, so every copy of a model reads them alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumenta {

// Reads an engineering number from the front of the text (blanks skipped) and writes it with
// an exponent: "2.2meg" gives "2.2E6", "10n" "10E-9", "+3" "3", ".5" "0.5", "1e-3" "1E-3".
// The scale letters are F P N U M (MEG) K G T; text after the number is ignored. None when
// the text does not begin with a number.
[[nodiscard]] std::optional<std::string> NormaliseEngNumber(std::string_view text);

} // namespace lumenta
