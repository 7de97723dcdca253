/*
 * Saves the variable's earlier value before changing it, so that the destructor can put back
 * either that value or the variable's absence.
 */
#include "support/test_support.h"

#include <cstdlib>

namespace hco_testing {

env_guard::env_guard(std::string name, std::optional<std::string> const& value)
    : name_(std::move(name)) {
    // The text is copied because a later setenv or unsetenv may invalidate the pointer from
    // getenv.
    if (char const* old = std::getenv(name_.c_str())) {
        old_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

env_guard::~env_guard() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

} // namespace hco_testing
