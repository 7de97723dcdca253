/*
 * Puts together the message texts: each derived constructor builds its whole text, class name
 * first, and hands it to the protected base constructor, which stores it for what().
 */
#include "agedbapi/exceptions.h"

namespace agedbapi {

std::type_info const& invalid::csTypeInfo = typeid(invalid);
std::type_info const& invalid_file::csTypeInfo = typeid(invalid_file);
std::type_info const& invalid_sqlite::csTypeInfo = typeid(invalid_sqlite);

invalid::invalid() = default;
invalid::invalid(std::string message) : message_(std::move(message)) {}
invalid::~invalid() = default;
// The pointer refers to the exception's own string, so it is valid only while that object lives.
char const* invalid::what() const noexcept {
    return message_.c_str();
}

invalid_file::invalid_file(std::string const& path)
    : invalid("agedbapi::invalid_file: Invalid file requested: " + path) {}

invalid_sqlite::invalid_sqlite(std::string const& statement)
    : invalid("agedbapi::invalid_sqlite: Invalid sqlite statement: " + statement) {}

invalid_sqlite::invalid_sqlite(std::string const& statement, std::string const& reason)
    : invalid("agedbapi::invalid_sqlite: Invalid sqlite statement: " + statement + " (" + reason +
              ")") {}

} // namespace agedbapi
