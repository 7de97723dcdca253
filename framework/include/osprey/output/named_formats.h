// The registered message formats: identifier ("PARSER-1") to its text, filled from the
// message catalogues.
//
// A catalogue is a text file "<component>.msg"; each line is
//     IDENTIFIER = text with %1% %2% argument markers
// Blank lines and lines starting with '#' are skipped; "\n" and "\t" in a text stand for a
// line end and a tab. A later entry for an identifier replaces the earlier one, so catalogues
// can be loaded again after plug-ins add theirs.
#pragma once

#include "osprey/export.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace osprey::output {

class OSPREY_API named_formats {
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
    // What a catalogue file held when it was read: the catalogues are loaded again after the
    // plug-ins, and a file that has not changed since (same device, inode, size, modification
    // and change times) is then replayed, entries and warnings in file order, without reading
    // and parsing it again.
    struct file_stamp {
        unsigned long long device = 0, inode = 0, size = 0;
        long long modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
        bool operator==(file_stamp const&) const = default;
    };
    struct catalogue {
        struct item {
            std::size_t id_at, id_size, text_at, text_size;
            std::size_t line; // not 0: a malformed line, reported at this place
        };
        file_stamp stamp;
        std::string texts; // the identifiers and texts of the entries, one after another
        std::vector<item> items;
        bool malformed = false; // some line is reported at every load
    };
    static bool stamp_of(std::string const& path, file_stamp& stamp);
    long replay(std::string const& path, std::shared_ptr<catalogue const> const& c);
    // Whether loading files again would leave every entry as it is: the same files in the same
    // order as the last directory load, none changed or malformed, and no entry set, cleared or
    // loaded since.
    bool holds_loaded(std::vector<std::string> const& files);

    // An entry's text, in the texts of the catalogue it was read from (or of its own, made by
    // set), which the entry keeps alive: every run enters some five hundred catalogue texts,
    // and a copy of each was an allocation and a copy of its text.
    struct format {
        std::string_view text;
        std::shared_ptr<void const> keeper;
    };
    mutable std::shared_mutex lock_;
    std::unordered_map<std::string, format> formats_;
    std::atomic<unsigned long long> edits_{0}; // sets, clears and file loads
    std::mutex catalogues_lock_;
    std::unordered_map<std::string, std::shared_ptr<catalogue const>> catalogues_;
    std::vector<std::string> loaded_files_; // of the last directory load
    unsigned long long loaded_edits_ = 0;   // edits_ when it ended
};

OSPREY_API extern named_formats nsOutputNamedFormats;

} // namespace osprey::output
