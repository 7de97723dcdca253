/*
 * Writes identifiers as text: serial 3, name "tran" and title "run1" give "3:tran:run1", while a
 * result id with serial 3 and sub 2 gives "(3.2)".
 */
#include "voltaic/output/output_id.h"

#include <ostream>

namespace voltaic::output {

output_id::~output_id() = default;

std::string output_id::to_string() const {
    return std::to_string(serial) + ":" + name + ":" + title;
}

std::ostream& operator<<(std::ostream& os, output_id const& id) {
    return os << id.to_string();
}

result_id::~result_id() = default;

std::ostream& operator<<(std::ostream& os, result_id const& id) {
    return os << "(" << id.serial << "." << id.sub << ")";
}

} // namespace voltaic::output
