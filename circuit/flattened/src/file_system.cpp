/*
 * Forwards path and file queries through a table of function pointers that a companion library
 * supplies, so this code makes no Boost.Filesystem call itself.
 */
#include "granite/circuit/flattened/file_system.h"

#include "file_system_calls.h"

#include <osprey/platform/dynamic_library.h>

#ifndef GRANITE_FILE_SYSTEM_COMPANION
#error "GRANITE_FILE_SYSTEM_COMPANION must name the file-system companion library's file"
#endif

namespace granite::circuit::file_system {

namespace {

// The entry name must equal that of the extern "C" function in the companion, and both sides must
// be built with the same layout of calls, since the table is read as plain function pointers.
calls const& library() {
    return osprey::platform::companion_table<calls>(
        GRANITE_FILE_SYSTEM_COMPANION, csCompanionEntry,
        "File system queries need the companion library");
}

} // namespace

std::string canonical_key(std::string const& path) {
    return library().canonical_key(path);
}

bool exists_or_throw(std::string const& path) {
    return library().exists_or_throw(path);
}

bool status_found(std::string const& path) {
    return library().status_found(path);
}

bool exists(std::string const& path) {
    return library().exists(path);
}

std::string extension(std::string const& path) {
    return library().extension(path);
}

std::string joined(std::string const& directory, std::string const& name) {
    return library().joined(directory, name);
}

} // namespace granite::circuit::file_system
