// A vertex of the include graph: a file, or one section of a file, identified by its unique
// name (see make_unique_name), so that it matches the parse task's netlist record of the same
// file or section.
#pragma once

#include "granite/parser/export.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace granite::parser {

class GRANITE_PARSER_API include {
public:
    // The file is taken by its identity (file_identity): absolute, "..", and links resolved.
    explicit include(std::string const& file);
    include(std::string const& file, std::string section);
    include(include const&) = default;
    include& operator=(include const&) = default;
    include(include&&) noexcept = default;
    include& operator=(include&&) noexcept = default;
    ~include() = default;

    [[nodiscard]] std::string const& get_file() const { return file_; }
    [[nodiscard]] std::string const& get_section() const { return section_; }
    // Computed on first use and cached.
    [[nodiscard]] std::string const& get_unique_name() const;
    // Bytes held by the three texts (their reserved sizes).
    [[nodiscard]] std::uint64_t get_text_capacity() const;

private:
    std::string file_;
    std::string section_;
    mutable std::string unique_name_;
};

// Prints the include as a message argument: the file, then ",section:" and the section when
// there is one.
GRANITE_PARSER_API std::ostream& operator<<(std::ostream& os, include const& inc);

} // namespace granite::parser
