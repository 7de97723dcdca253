// The fitting-results cache of a flattened circuit: pole-residue fitting results by results file
// name, or by S-parameter compiler request through a cache directory shared across runs.
//
// A request is served like this:
//   1. its digest (upper-case hex SHA-512 of its command line and of the size and modification
//      time of every input file the command line names: each argument after the program that
//      does not begin with "-" and names a regular file) gives the results file
//      "<prf_cache_dir>/<digest>.prf";
//   2. results already asked for in this circuit are returned at once, silently;
//   3. an existing results file is read ("Using cached PRF file: <path>"); otherwise the
//      compiler runs ("Running PRF compiler: <command line>") and writes a temporary file in
//      the cache directory, which is renamed onto the results file only after the compiler
//      ended with status 0 and the file read, so runs sharing the directory never meet half a
//      file;
//   4. a file that does not read is compiled once more when the request allows a rerun
//      ("Rerun PRF compiler: <command line>"); a file that still does not read is never kept.
// Every failure raises prf_cache_error and caches nothing. Progress lines go to standard output.
#pragma once

#include "granite/circuit/flattened/export.h"

#include <prfapi/fitting_results.h>

#include <cstdint>
#include <map>
#include <string>

namespace granite::circuit {

class prf_compiler;

class GRANITE_CIRCUIT_FLATTENED_API prf_files {
public:
    prf_files() = default;
    prf_files(prf_files const&) = delete;
    prf_files& operator=(prf_files const&) = delete;
    ~prf_files();

    // Sets key to the digest of "prf(" file ")comp(" request ")".
    void generate_key(std::string& key, std::string const& file, std::string const& request) const;

    // The results of the file, read once per cache (its key has an empty request digest). A
    // missing file or one that does not read raises prf_cache_error.
    [[nodiscard]] prfapi::fitting_results const& get_prffile(std::string const& file);
    // The results of the request (see above). The option "prf_cache_dir" must be registered
    // (osprey::invalid_option otherwise); the directory is created when missing (a file-system
    // failure propagates as std::filesystem::filesystem_error).
    [[nodiscard]] prfapi::fitting_results const& get_prffile(prf_compiler const& request);

    // The digest of a request, which names its results file (step 1 above).
    [[nodiscard]] static std::string get_request_digest(prf_compiler const& request);

    // The cache's own size and, per entry, its key's capacity, the results and the map entry.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    using cache_map = std::map<std::string, prfapi::fitting_results>;

    // Entries stay until the cache is destroyed, so returned references stay valid.
    cache_map cache_;
};

} // namespace granite::circuit
