// Option reads of the transient analysis. The program registers every option the analysis
// reads; a unit test's registry may lack some, which then read as the application's default
// given here (a present option of another type still throws invalid_option_type).
#pragma once

#include "osprey/options.h"

#include <string>

namespace voltaic::analysis::tran_detail {

template <class T> T option_or(std::string const& name, T fallback) {
    auto const* o = osprey::options::instance().find(name);
    return o == nullptr ? fallback : o->get_value_as<T>();
}

inline bool opt_bool(std::string const& name, bool fallback = false) {
    return option_or<bool>(name, fallback);
}
inline int opt_int(std::string const& name, int fallback = 0) {
    return option_or<int>(name, fallback);
}
inline double opt_dbl(std::string const& name, double fallback = 0.0) {
    return option_or<double>(name, fallback);
}
inline std::string opt_str(std::string const& name, std::string fallback = {}) {
    return option_or<std::string>(name, std::move(fallback));
}

} // namespace voltaic::analysis::tran_detail
