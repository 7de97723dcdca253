// The import of an ASCII results text (the simulator's "-o ascii" file) into a results
// repository: one set per analysis, with the text's headers as the set's properties, one result
// per signal of the analysis's signal list and one result point per "Xvalue".
//
//   std::uint64_t limit = 32;
//   resdbtool::ascii_to_resdb("rc.vlt.ascii.transient", "rc.resdb", limit); // on disk, listed
//   auto repo = resdbtool::ascii_to_resdb("rc.vlt.ascii.transient");         // in memory
//
// The text is read line by line: a header line is a name, "=" and a value (which may hold
// blanks); "Start_analysis", "Signal_list_begin", "Signal_list_end", "Xvalue = <x>" and
// "Analysis_end" (or "Stop_analysis") structure it. The writer's annotations are understood: a
// signal list entry "name  (result_id=(4.1))", a value line "(4.1) name = value (node voltage)",
// the operating point's header, signal list and results (not imported: the set holds the
// analysis's own points) and complex values "(re,im)". The set and its results carry the
// properties the repository's converters read (names as the repository's writer gives them),
// so an imported repository converts like a simulated one.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>

namespace resdbapi {
class repository;
}

namespace resdbtool {

// A text the import cannot read: the file, the line number and what is wrong.
class ascii_error : public std::runtime_error {
public:
    ascii_error(std::string const& source, std::uint64_t line, std::string const& what);
};

// Results per data file at most: the repository's data files hold up to this many.
inline constexpr std::uint64_t csMaxResultsPerDataFile = 65536;
// The longest line read; a longer one is an error, so a file without line ends is not read
// into memory whole.
inline constexpr std::size_t csMaxLineBytes = 1 << 20;

struct ascii_import_options {
    // Results per data file of the new set (0: the repository's default).
    std::uint64_t limit = 0;
    // Every result gets the property "units" (empty where the text tells no units).
    bool units_for_all = false;
};

// Reads the analysis of the text into a new set of the repository and finishes the set. The
// repository library's errors pass through unchanged; a value line naming a signal the
// analysis does not list raises resdbapi::invalid_id with that name; anything else the import
// cannot read raises ascii_error. `source` names the text in messages.
void read_ascii(std::istream& in, std::string const& source, resdbapi::repository& repo,
                ascii_import_options const& options);

// Directory form: imports the text into a new repository at `dir` and prints its listing.
// `dir` may be missing or a repository (a directory holding the marker file ".resdb"); anything
// else is refused before anything is touched. The repository is built beside `dir` and moved
// into place only when the import succeeded, so a failed import leaves the old one as it was.
// The limit (results per data file) must be at least 1 and is capped at
// csMaxResultsPerDataFile (written back). Returns 0.
int ascii_to_resdb(std::string const& ascii_path, std::string const& dir, std::uint64_t& limit);

// In-memory form: the repository, bound to no directory, holding the text's analysis.
std::unique_ptr<resdbapi::repository> ascii_to_resdb(std::string const& ascii_path);

// Whether `dir` holds a repository this system wrote (its marker file).
bool is_repository(std::string const& dir);
// The marker file's name.
inline constexpr char const* csRepositoryMarker = ".resdb";

} // namespace resdbtool
