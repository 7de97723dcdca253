// Exceptions of the ageing data store. Texts begin with the qualified class name.
#pragma once

#include "agedbapi/export.h"

#include <exception>
#include <string>
#include <typeinfo>

namespace agedbapi {

class AGEDB_API invalid : public std::exception {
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

// A database file that cannot be opened.
class AGEDB_API invalid_file : public invalid {
public:
    explicit invalid_file(std::string const& path);
    static std::type_info const& csTypeInfo;
};

// A statement that cannot be prepared, or whose execution failed (then with the reason).
class AGEDB_API invalid_sqlite : public invalid {
public:
    explicit invalid_sqlite(std::string const& statement);
    invalid_sqlite(std::string const& statement, std::string const& reason);
    static std::type_info const& csTypeInfo;
};

} // namespace agedbapi
