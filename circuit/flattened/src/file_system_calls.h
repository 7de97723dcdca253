// The table of calls the file-system companion library gives (file_system_companion.cpp);
// file_system.cpp forwards every query of granite/circuit/flattened/file_system.h to it.
#pragma once

#include <string>

namespace granite::circuit::file_system {

struct calls {
    std::string (*canonical_key)(std::string const& path);
    bool (*exists_or_throw)(std::string const& path);
    bool (*status_found)(std::string const& path);
    bool (*exists)(std::string const& path);
    std::string (*extension)(std::string const& path);
    std::string (*joined)(std::string const& directory, std::string const& name);
};

// The name of the companion's entry: a function without arguments returning the table.
inline constexpr char const* csCompanionEntry = "granite_file_system_calls";

} // namespace granite::circuit::file_system
