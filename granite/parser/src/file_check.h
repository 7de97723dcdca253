// The task's checks of netlist files and the reading of encrypted netlists (private).
#pragma once

#include <string>
#include <utility>

namespace granite::parser {
class netlist;
}

namespace granite::parser::detail {

// (true, real path) for a readable regular file, the real path being the file's identity
// (symbolic links and ".." resolved). Otherwise fires the reason ("PARSER-18" to "PARSER-24")
// on the error channel and gives (false, path).
[[nodiscard]] std::pair<bool, std::string> check_file(std::string const& path);

// The file can be opened for reading by this process.
[[nodiscard]] bool can_read(std::string const& path);

// Decrypts the record's file with the deployment's pass phrase into the record's text; a
// "parser" header entry names the record's parser. False when no pass phrase is configured
// ("PARSER-32") or the file cannot be decrypted (the reader reports why); the caller then
// reports "PARSER-25".
[[nodiscard]] bool read_encrypted(netlist& record);

} // namespace granite::parser::detail
