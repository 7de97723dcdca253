/*
 * Joins tokens into one string with "; " between them: {"a", "b"} gives "a; b".
 */
#include "granite/dialect_testing/token_dump.h"

namespace dialect_testing {

std::string joined_tokens(std::vector<std::string> const& tokens) {
    std::string joined;
    for (auto const& t : tokens) {
        if (!joined.empty())
            joined += "; ";
        joined += t;
    }
    return joined;
}

} // namespace dialect_testing
