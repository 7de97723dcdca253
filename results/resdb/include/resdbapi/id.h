// The identifier of a result within its set: a number, 1 for the set's first result (0 is
// the default, never given to a result). Its text is "#" and the number.
#pragma once

#include "resdbapi/export.h"

#include <compare>
#include <cstdint>
#include <string>

namespace resdbapi {

class RESDB_API id {
public:
    id() = default;
    explicit id(std::uint64_t number) : number_(number) {}

    [[nodiscard]] std::uint64_t get_number() const { return number_; }
    // "#" followed by the number in decimal ("#0" for the default).
    [[nodiscard]] std::string to_string() const;

    friend auto operator<=>(id, id) = default;

private:
    std::uint64_t number_ = 0;
};

} // namespace resdbapi
