/*
 * Loads model library files and answers at which line a model or subcircuit is defined.
 * TModelLibraries::Get reads a file on first request, has TModelLibrary index its lines and keeps
 * the result under the filename. FindDefinition answers from that index, so Index must run again
 * whenever Lines changes.
 */
#include "lumenta/netlist/model_libraries.h"

#include "lumenta/netlist/library_lines.h"

#include <lumenta/errors.h>

#include <cctype>
#include <fstream>

namespace lumenta {

namespace {

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

// The head must be given in upper case, because text alone is raised before the comparison.
bool starts_no_case(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && upper(text.substr(0, head.size())) == head;
}

} // namespace

void TModelLibrary::Index() {
    first_definition_.clear();
    // The depth of open subcircuits does not depend on the name looked for, so one walk finds
    // the first definition of every name as a search for each would.
    int depth = 0;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        std::string const& line = Lines[i];
        if (line.empty() || line.front() != '.') {
            continue;
        }
        // While a subcircuit is open, lines other than .ENDS are passed over, so a .MODEL met
        // there gets no entry.
        if (depth > 0) {
            if (starts_no_case(line, ".ENDS")) {
                --depth;
            }
            continue;
        }
        std::string rest;
        if (starts_no_case(line, ".MODEL")) {
            rest = line.substr(6);
        } else if (starts_no_case(line, ".SUBCKT")) {
            rest = line.substr(7);
            ++depth;
        } else {
            continue;
        }
        // When a name repeats, the earlier line is kept.
        first_definition_.try_emplace(upper(XSpice_Util::ExtractWord(rest, true)), i);
    }
}

// Returns the lowest index among the name as given and the name without its prefix, or npos. With
// FOO at 12 and SIMPLIS_FOO at 40, simplis_foo yields 12. npos is the largest size_t, so a first
// hit passes the less-than test.
std::size_t TModelLibrary::FindDefinition(std::string_view AName) const {
    std::size_t first = std::string::npos;
    if (AName.empty()) {
        return first;
    }
    std::string const name = upper(AName);
    auto consider = [&](std::string const& defined) {
        if (auto const found = first_definition_.find(defined);
            found != first_definition_.end() && found->second < first) {
            first = found->second;
        }
    };
    consider(name);
    for (std::string_view const prefix : {"SIMETRIX_", "SIMPLIS_"}) {
        if (name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
            consider(name.substr(prefix.size()));
        }
    }
    return first;
}

TModelLibrary const& TModelLibraries::Get(std::string const& AFilename) {
    auto& slot = libraries_[AFilename];
    if (slot) {
        return *slot;
    }
    std::ifstream file(AFilename, std::ios::binary);
    if (!file) {
        throw io_error("cannot open the model library " + AFilename);
    }
    auto library = std::make_unique<TModelLibrary>();
    XSpice_Util::ReadTextFileLines(file, library->Lines);
    library->Index();
    // Stored last, so a failed open or read leaves the slot empty and the next call tries again.
    slot = std::move(library);
    return *slot;
}

} // namespace lumenta
