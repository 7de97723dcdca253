// wavxtool: inspects and rewrites visualisation files: dumps their contexts and data, walks
// the context tree, converts between the text and binary forms, rewrites a file in optimised
// (compressed binary) form, times repeated loading, or adds a fixed test context.
#include <wavxapi/context.h>
#include <wavxapi/data.h>
#include <wavxapi/events.h>
#include <wavxapi/wavxfile.h>

#include <osprey/os/os.h>

#include <boost/program_options.hpp>
#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <any>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

namespace po = boost::program_options;
namespace fs = std::filesystem;

namespace {

constexpr double csVersion = 0.1;
constexpr char const* csOptimizedSuffix = ".optimized";
// The test context's name: a statistical model configuration key and its model directory.
constexpr char const* csAcsContext = "statistical_model_config:models";
constexpr int csBenchmarkPasses = 20;

void usage(po::options_description const& options, bool full) {
    std::cout << "\n"
              << "wavxtool - v" << csVersion << "\n"
              << "\n";
    if (full) {
        std::cout << "libwavx - v"
                  << "1.0"
                  << "\n"
                  << "\n";
    }
    std::cout << options << "\n";
    std::cout.flush();
}

// How a command opens its file: only files that exist are opened (a mistyped name is an
// error and creates nothing); only testacs changes the file it opened.
enum class et_use { read, update };

std::unique_ptr<wavxapi::wavxfile> open(std::string const& path, et_use use) {
    std::error_code ec;
    if (!fs::exists(fs::status(path, ec))) {
        std::cerr << "ERROR: No such file: " << path << std::endl;
        return nullptr;
    }
    auto file = std::make_unique<wavxapi::wavxfile>(
        path, use == et_use::update ? wavxapi::wavxfile::access_existing
                                    : wavxapi::wavxfile::access_read_only);
    if (!file->good) {
        std::cerr << file->error_text << std::endl;
        return nullptr;
    }
    return file;
}

void dump_contexts(wavxapi::context& c, bool quiet);

// Lists a context (with its children, as the library's listing does), then loads, lists and
// releases each of its data blocks, then does the same for its children.
void dump_context(wavxapi::context& c, bool quiet) {
    if (!quiet) {
        c.debug("");
    }
    for (auto const& [name, block] : c.data_items) {
        block->read_data();
        if (!quiet) {
            block->debug("");
        }
    }
    c.free_data();
    // A plain context releases nothing of its own: the blocks' values go here, so every pass
    // of the benchmark loads them again.
    for (auto const& [name, block] : c.data_items) {
        block->free_data();
    }
    if (!c.contexts.empty()) {
        dump_contexts(c, quiet);
    }
}

void dump_contexts(wavxapi::context& c, bool quiet) {
    for (auto const& [name, child] : c.contexts) {
        dump_context(*child, quiet);
    }
}

int dump(std::string const& path) {
    auto file = open(path, et_use::read);
    if (!file) {
        return 1;
    }
    std::cout << "Created: " << file->created_user << " @ " << file->created_date << "\n"
              << "Updated: " << file->updated_user << " @ " << file->updated_date << "\n";
    if (!file->contexts.empty()) {
        dump_contexts(*file, false);
    }
    std::cout.flush();
    return 0;
}

// The walk's handlers: the object of the event and the walk argument, a pointer to the
// indentation (each event gets a copy of the argument, so the text itself is shared through
// it). Arguments of other kinds raise std::bad_any_cast.
void walk_context_begin(std::any& object, std::any& argument) {
    auto* c = std::any_cast<wavxapi::context*>(object);
    std::string& indent = *std::any_cast<std::string*>(argument);
    std::cout << indent << "Context: " << (c->title.empty() ? c->name : c->title) << " - "
              << c->get_context_type() << "\n";
    indent += "    ";
}

void walk_data(std::any& object, std::any& argument) {
    auto* d = std::any_cast<wavxapi::data*>(object);
    std::string const& indent = *std::any_cast<std::string*>(argument);
    std::cout << indent << "Data: " << d->name << "\n";
}

void walk_context_end(std::any& object, std::any& argument) {
    (void)std::any_cast<wavxapi::context*>(object);
    std::string& indent = *std::any_cast<std::string*>(argument);
    indent.erase(0, std::min<std::size_t>(4, indent.size()));
}

int walk(std::string const& path) {
    auto file = open(path, et_use::read);
    if (!file) {
        return 1;
    }
    // Connected for this walk only: the connections go when it ends.
    boost::signals2::scoped_connection const begin =
        wavxapi::connect_event("context:begin", walk_context_begin);
    boost::signals2::scoped_connection const end =
        wavxapi::connect_event("context:end", walk_context_end);
    boost::signals2::scoped_connection const data = wavxapi::connect_event("data:begin", walk_data);
    std::string indent;
    file->walk_full_hierarchy(std::any(&indent));
    std::cout.flush();
    return 0;
}

int convert(std::string const& in, std::string const& out, std::string const& format,
            bool compress) {
    auto file = open(in, et_use::read);
    if (!file) {
        return 1;
    }
    int const status = file->save_as(out, format, compress);
    if (status != 0) {
        std::cerr << "ERROR: Could not write " << out << " (status " << status << ")" << std::endl;
        return 1;
    }
    return 0;
}

int optimize(std::string const& path) {
    std::string target = path + csOptimizedSuffix;
    std::error_code ec;
    while (fs::exists(fs::symlink_status(target, ec))) {
        target += "a";
    }
    {
        auto file = open(path, et_use::read);
        if (!file) {
            return 1;
        }
        if (file->save_as(target, wavxapi::format_binary, true) != 0) {
            std::cerr << "ERROR: Could not write the optimized copy " << target << std::endl;
            return 1;
        }
    }
    if (!fs::exists(fs::symlink_status(path, ec))) {
        std::cerr << "ERROR: Unable to remove " << path << " to replace it." << std::endl;
        return 1;
    }
    // The copy replaces the file in one step: the file is never removed before its copy is in
    // place, and when the move fails the data is still in the copy.
    fs::rename(target, path, ec);
    if (ec) {
        std::cerr << "ERROR: Unable to replace " << path << " by " << target << ": " << ec.message()
                  << "; the optimized data is in " << target << std::endl;
        return 1;
    }
    return 0;
}

int benchmark(std::string const& path) {
    osprey::os::times_record start;
    osprey::os::capture_times(start);
    auto file = open(path, et_use::read);
    if (!file) {
        return 1;
    }
    std::cout << "\n"
              << "Indexing took: " << osprey::os::format_elapsed_time(start) << std::endl;
    osprey::os::times_record all;
    osprey::os::capture_times(all);
    for (int pass = 1; pass <= csBenchmarkPasses; ++pass) {
        std::cout << "Test #" << pass << ": " << std::flush;
        osprey::os::times_record one;
        osprey::os::capture_times(one);
        if (!file->contexts.empty()) {
            dump_contexts(*file, true);
        }
        std::cout << osprey::os::format_elapsed_time(one) << std::endl;
    }
    std::cout << "Benchmark took: " << osprey::os::format_elapsed_time(all) << "\n" << std::endl;
    return 0;
}

int testacs(std::string const& path) {
    auto file = open(path, et_use::update);
    if (!file) {
        return 1;
    }
    wavxapi::context* config = file->obtain_context("set", csAcsContext, "");
    if (config == nullptr || config->obtain_context("set", "Monte Carlo", "") == nullptr) {
        std::cerr << "ERROR: " << path << " holds a context " << csAcsContext
                  << " or Monte Carlo of another kind" << std::endl;
        return 1;
    }
    if (file->close() != 0 || !file->good) {
        std::cerr << (file->error_text.empty() ? "ERROR: Could not write " + path
                                               : file->error_text)
                  << std::endl;
        return 1;
    }
    return 0;
}

int run(int argc, char** argv) {
    po::options_description options("Allowed options");
    options.add_options()("help,h", "Prints this message")("version,v", "Prints the version")(
        "infile,i", po::value<std::string>(), "File to operate on.")(
        "outfile,o", po::value<std::string>(), "File name where output will be written.")(
        "format,f", po::value<std::string>()->default_value("BINARY"),
        "Format of the file to create.")("benchmark", "Run a series of benchmarks.")(
        "compress", "When writing, compress the output.")(
        "convert", "Read the infile, and write out to the outfile.")(
        "optimize", "Write an optimized infile into the outfile.")("walk", "Walk the hierarchy.")(
        "testacs", "Test ACS.");
    po::positional_options_description positional;
    positional.add("infile", 1).add("outfile", 1);
    po::variables_map vm;
    po::store(po::command_line_parser(argc, argv).options(options).positional(positional).run(),
              vm);
    po::notify(vm);

    if (vm.count("help") != 0) {
        usage(options, true);
        return 0;
    }
    if (vm.count("version") != 0) {
        std::cout << csVersion << std::endl;
        return 0;
    }
    if (vm.count("infile") == 0) {
        usage(options, false);
        std::cerr << "ERROR: You must specify a file to operate on." << std::endl;
        return 1;
    }
    std::string const in = vm["infile"].as<std::string>();
    if (vm.count("benchmark") != 0) {
        return benchmark(in);
    }
    if (vm.count("convert") != 0) {
        if (vm.count("outfile") == 0) {
            usage(options, false);
            std::cerr << "ERROR: You must specify an output file." << std::endl;
            return 1;
        }
        std::string const format = vm["format"].as<std::string>();
        if (format != "BINARY" && format != "TEXT") {
            usage(options, false);
            std::cerr << "ERROR: --format must be either BINARY or TEXT." << std::endl;
            return 1;
        }
        return convert(in, vm["outfile"].as<std::string>(), format, vm.count("compress") != 0);
    }
    if (vm.count("optimize") != 0) {
        return optimize(in);
    }
    if (vm.count("walk") != 0) {
        return walk(in);
    }
    if (vm.count("testacs") != 0) {
        return testacs(in);
    }
    return dump(in);
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (std::exception const& e) {
        std::cout.flush();
        std::cerr << "ERROR: " << e.what() << std::endl;
    } catch (...) {
        std::cout.flush();
        std::cerr << "ERROR: Unknown exception" << std::endl;
    }
    return 1;
}
