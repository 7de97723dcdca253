// The errors of the results repository. Three roots tell the kinds apart: something asked for
// that is not there (`invalid`, and below it a file that is not a repository file:
// `corrupt_file`), something made that exists already (`duplicate`), and a disk operation that
// failed (`filesystem_error`). Every text starts with the qualified class name.
#pragma once

#include "resdbapi/export.h"

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace resdbapi {

class id;

// Something requested that does not exist. Its own text is empty.
class RESDB_API invalid : public std::exception {
public:
    invalid() = default;
    [[nodiscard]] char const* what() const noexcept override;

protected:
    explicit invalid(std::string text) : text_(std::move(text)) {}

private:
    std::string text_;
};

class RESDB_API invalid_id : public invalid {
public:
    explicit invalid_id(id const& requested);
    // A lookup by a name that no id stands for (a result a text names that its set lacks).
    explicit invalid_id(std::string const& requested);
};

class RESDB_API invalid_data : public invalid {
public:
    invalid_data();
};

class RESDB_API invalid_member : public invalid {
public:
    explicit invalid_member(std::uint64_t position);
    explicit invalid_member(std::string const& name);
};

class RESDB_API invalid_member_type : public invalid {
public:
    explicit invalid_member_type(std::uint64_t position);
    explicit invalid_member_type(std::string const& name);
};

class RESDB_API invalid_structure : public invalid {
public:
    explicit invalid_structure(std::string const& name);
};

class RESDB_API invalid_result : public invalid {
public:
    explicit invalid_result(std::string const& name);
};

// A setting of a set that no rule can work with (results_per_data_file 0).
class RESDB_API invalid_setting : public invalid {
public:
    explicit invalid_setting(std::string const& what);
};

// A repository file that cannot be what it claims: truncated, or holding a count, a length or
// a reference that its bytes cannot back. "resdbapi::corrupt_file: <path>: <what>".
class RESDB_API corrupt_file : public invalid {
public:
    corrupt_file(std::string const& path, std::string const& what);
};

// Something created that exists already. Its own text is empty.
class RESDB_API duplicate : public std::exception {
public:
    duplicate() = default;
    [[nodiscard]] char const* what() const noexcept override;

protected:
    explicit duplicate(std::string text) : text_(std::move(text)) {}

private:
    std::string text_;
};

class RESDB_API duplicate_id : public duplicate {
public:
    explicit duplicate_id(id const& existing);
};

class RESDB_API duplicate_result : public duplicate {
public:
    explicit duplicate_result(std::string const& name);
};

// A directory, file or lock of the repository that could not be made, opened, written or
// closed; the text names the path. "resdbapi::filesystem_error: <text>".
class RESDB_API filesystem_error : public std::exception {
public:
    explicit filesystem_error(std::string const& text);
    [[nodiscard]] char const* what() const noexcept override;

private:
    std::string text_;
};

} // namespace resdbapi
