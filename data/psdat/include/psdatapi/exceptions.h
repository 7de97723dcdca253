// Exceptions of the probe data library. Texts begin with the qualified class name; every class
// carries csTypeInfo, its own run-time type.
#pragma once

#include "psdatapi/export.h"

#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>

namespace psdatapi {

class PSDAT_API invalid : public std::exception {
public:
    invalid();
    ~invalid() override;
    char const* what() const noexcept override;
    static std::type_info const& csTypeInfo;

protected:
    explicit invalid(std::string message);

private:
    std::string message_;
};

// A section the inventory of an analysis block does not hold.
class PSDAT_API invalid_section : public invalid {
public:
    explicit invalid_section(std::string const& name);
    static std::type_info const& csTypeInfo;
};

// A header an analysis does not have, or whose value cannot be used.
class PSDAT_API invalid_param : public invalid {
public:
    explicit invalid_param(std::string const& name);
    static std::type_info const& csTypeInfo;
};

class PSDAT_API invalid_signal : public invalid {
public:
    explicit invalid_signal(std::string const& name);
    explicit invalid_signal(std::uint64_t index);
    static std::type_info const& csTypeInfo;
};

// The final header container of an analysis would be longer than the first one and overwrite
// the name container behind it.
class PSDAT_API invalid_header : public invalid {
public:
    invalid_header(std::uint64_t first_length, std::uint64_t final_length);
    static std::type_info const& csTypeInfo;
};

// A file that cannot be opened, written or closed: the text names the path and the system's
// reason (a missing or read-only directory, a full disk).
class PSDAT_API invalid_file : public invalid {
public:
    invalid_file(std::string const& path, std::string const& reason);
    // "cannot write: " and the system's description of the error number.
    static invalid_file write_failure(std::string const& path, int system_error);
    static std::type_info const& csTypeInfo;
};

class PSDAT_API duplicate : public std::exception {
public:
    duplicate();
    ~duplicate() override;
    char const* what() const noexcept override;
    static std::type_info const& csTypeInfo;
};

} // namespace psdatapi
