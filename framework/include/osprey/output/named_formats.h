// The registered message formats: identifier ("PARSER-1") to its text, filled from the
// message catalogues.
//
// A catalogue is a text file "<component>.msg"; each line is
//     IDENTIFIER = text with %1% %2% argument markers
// Blank lines and lines starting with '#' are skipped; "\n" and "\t" in a text stand for a
// line end and a tab. A later entry for an identifier replaces the earlier one, so catalogues
// can be loaded again after plug-ins add theirs.
#pragma once

#include <cstddef>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace osprey::output {

class named_formats {
public:
    // The format of id; an unknown id gets an empty entry (the lookup never fails).
    std::string lookup(std::string const& id);
    [[nodiscard]] bool has(std::string const& id) const;
    void set(std::string const& id, std::string const& text);
    void clear();
    [[nodiscard]] std::size_t size() const;

    // Loads one catalogue; a malformed line is reported on "osprey/warn" with the file and line
    // and skipped. Returns the number of entries read, or -1 when the file cannot be read.
    long load_file(std::string const& path);
    // Loads every "*.msg" file of each directory, in name order; missing directories are skipped.
    void load_directories(std::vector<std::string> const& dirs);

private:
    mutable std::shared_mutex lock_;
    std::unordered_map<std::string, std::string> formats_;
};

extern named_formats nsOutputNamedFormats;

} // namespace osprey::output
