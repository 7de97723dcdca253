#include "granite/circuit/flattened/prf_files.h"

#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/prf_compiler.h"

#include <osprey/encryption.h>
#include <osprey/options.h>
#include <osprey/os/os.h>
#include <osprey/platform/process.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

namespace granite::circuit {

namespace fs = std::filesystem;

namespace {

std::string quoted(std::string const& text) {
    return "\"" + text + "\"";
}

// A name in the cache directory that no other run or request of this process uses, so the
// compiler never writes over a file another run is reading.
std::string temporary_name(std::string const& results_file) {
    static std::atomic<std::uint64_t> glCounter{0};
    return results_file + ".tmp" + std::to_string(::getpid()) + "_" +
           std::to_string(glCounter.fetch_add(1)) + ".prf";
}

void discard(std::string const& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Runs the request's compiler writing to `output` and waits for it; the line "<label><command
// line>" and a blank line go to standard output first. A compiler that cannot be started,
// ends with another status than 0 or leaves no file at `output` raises prf_cache_error.
void run_compiler(prf_compiler const& request, std::string const& output, char const* label) {
    discard(output);
    std::string const command = request.get_command_line(output);
    std::cout << label << command << std::endl << std::endl;
    osprey::platform::process child;
    osprey::platform::process::options opts;
    opts.capture_output = false; // the compiler talks to the user directly
    if (!child.start(request.get_arguments(output), opts))
        throw prf_cache_error("PRF compiler command " + quoted(command) +
                              " could not be started: " + child.get_error());
    int const status = child.wait();
    if (status != 0) {
        discard(output);
        throw prf_cache_error("PRF compiler command " + quoted(command) +
                              " ended with exit status " + std::to_string(status));
    }
    if (!fs::exists(output))
        throw prf_cache_error("PRF compiler command " + quoted(command) +
                              " wrote no results file " + quoted(output));
}

prf_cache_error unreadable(std::string const& path) {
    return prf_cache_error("results file " + quoted(path) +
                           " could not be read as fitting results");
}

} // namespace

prf_files::~prf_files() = default;

void prf_files::generate_key(std::string& key, std::string const& file,
                             std::string const& request) const {
    key = osprey::encryption::sha512_hex("prf(" + file + ")comp(" + request + ")");
}

prfapi::fitting_results const& prf_files::get_prffile(std::string const& file) {
    std::string key;
    generate_key(key, file, std::string());
    if (auto it = cache_.find(key); it != cache_.end())
        return it->second;
    if (!fs::exists(file))
        throw prf_cache_error("results file " + quoted(file) + " does not exist");
    prfapi::fitting_results results;
    if (!results.read_result_file(file))
        throw unreadable(file);
    return cache_.emplace(std::move(key), std::move(results)).first->second;
}

std::string prf_files::get_request_digest(prf_compiler const& request) {
    // An input file edited since the last fit must be fitted again, so its size and time stamp
    // join the command line; a command line naming no file keeps the digest of its text alone.
    std::string const command = request.get_command_line();
    std::string source = command;
    auto const words = prf_compiler::split_command_line(command);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].empty() || words[i].front() == '-')
            continue; // an option name, not a file
        std::error_code ec;
        auto const status = fs::status(words[i], ec);
        if (ec || !fs::is_regular_file(status))
            continue;
        auto const size = fs::file_size(words[i], ec);
        auto const stamp = fs::last_write_time(words[i], ec);
        if (ec)
            continue;
        source += "\ninput(" + words[i] + ")size(" + std::to_string(size) + ")mtime(" +
                  std::to_string(stamp.time_since_epoch().count()) + ")";
    }
    return osprey::encryption::sha512_hex(source);
}

prfapi::fitting_results const& prf_files::get_prffile(prf_compiler const& request) {
    std::string const digest = get_request_digest(request);
    std::string const directory =
        osprey::options::instance().get_option_as<std::string>("prf_cache_dir");
    std::string const results_file =
        (fs::path(directory) / (digest + ".prf")).lexically_normal().generic_string();

    std::string key;
    generate_key(key, results_file, digest);
    if (auto it = cache_.find(key); it != cache_.end())
        return it->second;

    osprey::os::make_dir(directory);
    std::string const temporary = temporary_name(results_file);
    std::string source = results_file;
    if (fs::exists(results_file)) {
        std::cout << "Using cached PRF file: " << results_file << std::endl << std::endl;
    } else {
        run_compiler(request, temporary, "Running PRF compiler: ");
        source = temporary;
    }

    prfapi::fitting_results results;
    if (!results.read_result_file(source)) {
        if (!request.allow_rerun()) {
            discard(temporary);
            throw unreadable(source);
        }
        run_compiler(request, temporary, "Rerun PRF compiler: ");
        source = temporary;
        results = prfapi::fitting_results();
        if (!results.read_result_file(source)) {
            discard(temporary);
            throw unreadable(source);
        }
    }
    if (source == temporary) {
        // Atomic on one file system: readers see the old file or the whole new one.
        std::error_code ec;
        fs::rename(temporary, results_file, ec);
        if (ec) {
            discard(temporary);
            throw fs::filesystem_error("cannot store the fitting results", temporary, results_file,
                                       ec);
        }
    }
    return cache_.emplace(std::move(key), std::move(results)).first->second;
}

std::uint64_t prf_files::get_mem_usage() const {
    // A tree node holds the entry after its colour and three links.
    constexpr std::uint64_t csNodeSize = sizeof(cache_map::value_type) + 4 * sizeof(void*);
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [key, results] : cache_)
        bytes += key.capacity() + results.get_mem_usage() + csNodeSize;
    return bytes;
}

} // namespace granite::circuit
