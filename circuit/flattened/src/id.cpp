/*
 * Renders ids as text and orders them by name text, then kind, so sorting does not depend on where
 * names lie in memory.
 */
#include "granite/circuit/flattened/id.h"

#include <sstream>

namespace granite::circuit {

std::string const id::csBadName;

std::string id::to_string() const {
    std::ostringstream os;
    // The name's address is printed, not its text, so the result can differ between runs.
    os << static_cast<std::int32_t>(kind_) << '#' << static_cast<void const*>(name_);
    return os.str();
}

bool id::less_than_value_type::operator()(id const& a, id const& b) const {
    if (a.name_ == nullptr || b.name_ == nullptr) {
        // No name sorts first; two ids without names are equivalent.
        return a.name_ == nullptr && b.name_ != nullptr;
    }
    int const order = a.name_->view().compare(b.name_->view());
    return order != 0 ? order < 0 : a.kind_ < b.kind_;
}

} // namespace granite::circuit
