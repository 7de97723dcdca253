// The model library files of one netlist run, each read once and indexed by the names it
// defines, so looking up many models costs one reading of each file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumenta {

class TModelLibrary {
public:
    // The file's lines without line ends.
    std::vector<std::string> Lines;

    // The index of the first line that opens the definition of the name (any case; a name with
    // "SIMETRIX_" or "SIMPLIS_" in front finds the plain definition too), never one nested in a
    // subcircuit; npos when the file has none. The same line a scan of the lines from the
    // start finds.
    [[nodiscard]] std::size_t FindDefinition(std::string_view AName) const;

    // Indexes Lines.
    void Index();

private:
    // Upper-cased defined name to its first definition line.
    std::unordered_map<std::string, std::size_t> first_definition_;
};

class TModelLibraries {
public:
    // The library of that file, read at the first request. Raises io_error when the file
    // cannot be opened or read.
    [[nodiscard]] TModelLibrary const& Get(std::string const& AFilename);

private:
    std::unordered_map<std::string, std::unique_ptr<TModelLibrary>> libraries_;
};

} // namespace lumenta
