// Run-time loading of shared objects (the platform's dlopen layer). Plug-in names carry this
// platform's suffix; a name written with the Windows suffix ".dll" is mapped to it.
#pragma once

#include "osprey/export.h"

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace osprey::platform {

// ".so" on this platform.
OSPREY_API char const* shared_object_suffix();
// name with the platform suffix ("voltaic" and "voltaic.dll" give "voltaic.so").
OSPREY_API std::string with_shared_object_suffix(std::string const& name);

// Makes the symbols of the already loaded shared object that contains address visible to
// everything loaded later (as if it had been opened with RTLD_GLOBAL). Libraries that load
// their own components at run time (MPI) need this when they arrive inside a plug-in, which
// is opened with local symbols. False with error set when no loaded object holds address.
OSPREY_API bool make_symbols_global(void const* address, std::string& error);

// The file of the loaded shared object (or program) that contains address, as the loader
// opened it; empty when no loaded object holds it. A library finds the companions it loads
// at run time beside itself this way.
OSPREY_API std::string shared_object_file(void const* address);

// Loads the companion library named file from the directory of the shared object that holds
// address, for the rest of the process, and gives the address of its exported entry; null with
// error set (naming the path or the entry) when either is missing. A library keeps rarely used
// dependencies out of every start this way.
OSPREY_API void* companion_entry(void const* address, std::string const& file,
                                 std::string const& entry, std::string& error);

// The table of calls that the entry (a function without arguments) of the companion library
// file gives, loaded from beside the library that uses it the first time it is asked for
// (thread safe), for the rest of the process. When it cannot be loaded, this and every later
// call throw std::runtime_error with purpose, ": " and the reason. One load per table type.
template <class Table>
Table const& companion_table(char const* file, char const* entry, char const* purpose) {
    static Table const* table = nullptr;
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [file, entry, purpose] {
        auto* const self = &companion_table<Table>;
        void const* address = nullptr;
        std::memcpy(&address, &self, sizeof address);
        void* const found = companion_entry(address, file, entry, failure);
        if (found == nullptr) {
            failure = std::string(purpose) + ": " + failure;
            return;
        }
        Table const* (*get)() = nullptr;
        std::memcpy(&get, &found, sizeof get);
        table = get();
    });
    if (table == nullptr)
        throw std::runtime_error(failure);
    return *table;
}

class OSPREY_API dynamic_library {
public:
    dynamic_library() = default;
    dynamic_library(dynamic_library const&) = delete;
    dynamic_library& operator=(dynamic_library const&) = delete;
    dynamic_library(dynamic_library&& o) noexcept;
    dynamic_library& operator=(dynamic_library&& o) noexcept;
    ~dynamic_library();

    // Loads path with every symbol resolved now; false with error() set on failure.
    bool open(std::string const& path);
    // The address of an exported symbol, or null.
    [[nodiscard]] void* symbol(std::string const& name) const;
    void close();
    // Gives the handle up without closing it: the object stays mapped until the process ends.
    void* release() noexcept;
    [[nodiscard]] bool is_open() const { return handle_ != nullptr; }
    // The system's text for the last failure.
    [[nodiscard]] std::string const& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace osprey::platform
