// INI files read and written like the host's private-profile service: "[section]" lines, then
// "key=value" lines; sections and keys compare without regard to case, the first one wins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace host::platform {

class ini_file {
public:
    // The host's read buffers: 256 characters for most reads, 513 for the settings files.
    static constexpr std::size_t csShortValue = 256;
    static constexpr std::size_t csLongValue = 513;

    ini_file() = default;

    // Reads the file; a file that does not exist or cannot be read gives an empty set, as the
    // host's reader treats it.
    [[nodiscard]] static ini_file load(std::string const& path);
    // Reads the text of a file (any line ends, NUL bytes end a line).
    [[nodiscard]] static ini_file parse(std::string_view text);

    // The value of the key in the section, blanks around it removed and one pair of enclosing
    // quotes ('"' or '\'') taken off, cut to at most max_chars characters; the default
    // (equally cut) when the section or key is missing.
    [[nodiscard]] std::string read_string(std::string_view section, std::string_view key,
                                          std::string_view default_value,
                                          std::size_t max_chars = csShortValue) const;
    [[nodiscard]] bool has_key(std::string_view section, std::string_view key) const;
    // The section names in file order (each first occurrence).
    [[nodiscard]] std::vector<std::string> section_names() const;

    // Sets the key's value, adding the section at the end or the key at the end of its section
    // when missing. Names or values holding a line break are refused (false).
    bool write_string(std::string_view section, std::string_view key, std::string_view value);

    // Removes every occurrence of the section with its lines (the private-profile service's
    // section delete).
    void erase_section(std::string_view section);

    // The file's text with CR LF line ends.
    [[nodiscard]] std::string text() const;
    // Writes the text to the file; false when it cannot be written.
    [[nodiscard]] bool save(std::string const& path) const;

private:
    struct line {
        std::string text;    // as read, without its line end
        std::string section; // trimmed section name of a "[...]" line, else empty
        std::string key;     // trimmed key of a "key=value" line, else empty
        bool is_section = false;
    };

    // Index of the section's header line, or npos.
    [[nodiscard]] std::size_t find_section(std::string_view section) const;
    // Index of the key's line inside the section starting at header, or npos.
    [[nodiscard]] std::size_t find_key(std::size_t header, std::string_view key) const;

    std::vector<line> lines_;
};

// Compares two texts without regard to ASCII case.
[[nodiscard]] bool equal_no_case(std::string_view a, std::string_view b);

} // namespace host::platform
