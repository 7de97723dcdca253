/*
 * Gives an id its text form, '#' and the number in decimal: 42 becomes "#42".
 */
#include "resdbapi/id.h"

namespace resdbapi {

std::string id::to_string() const {
    return "#" + std::to_string(number_);
}

} // namespace resdbapi
