// resdbtool: imports an ASCII results text into a new results repository, or prints the
// listing of an existing repository.
#include "ascii_to_resdb.h"

#include <resdbapi/repository.h>

#include <boost/program_options.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>

namespace po = boost::program_options;

namespace {

constexpr double csVersion = 0.1;

void usage(po::options_description const& options, bool full) {
    std::cout << "\n"
              << "resdbtool - v" << csVersion << "\n"
              << "\n";
    if (full) {
        std::cout << "libresdb - v"
                  << "1.0"
                  << "\n"
                  << "\n";
    }
    std::cout << options << "\n";
    std::cout.flush();
}

// Lists the repository at dir; a path that holds no repository directory is an error (opening
// it read-only creates nothing).
int debug(std::string const& dir) {
    resdbapi::repository repo(dir, resdbapi::repository::et_access::read_only);
    repo.debug("");
    return 0;
}

// The data file limit: decimal digits only (the option parser would take "-1" for the
// largest number).
std::uint64_t limit_of(std::string const& text) {
    bool const digits =
        !text.empty() && text.size() <= 19 && std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    std::uint64_t const value = digits ? std::stoull(text) : 0;
    if (value == 0) {
        throw std::invalid_argument("--limit must be a whole number of at least 1: " + text);
    }
    return value;
}

int run(int argc, char** argv) {
    po::options_description options("Allowed options");
    options.add_options()("help,h", "Prints this message")("version,v", "Prints the version")(
        "input,i", po::value<std::string>(),
        "File to operate on.")("ascii", po::value<std::string>(), "ASCII file to read in.")(
        "output,o", po::value<std::string>(), "File to output.")(
        "limit", po::value<std::string>()->default_value("32"), "Data file limit");
    // A bare argument names the repository to list.
    po::positional_options_description positional;
    positional.add("input", 1);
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
    if (vm.count("ascii") != 0 && vm.count("output") != 0) {
        std::uint64_t limit = limit_of(vm["limit"].as<std::string>());
        return resdbtool::ascii_to_resdb(vm["ascii"].as<std::string>(),
                                         vm["output"].as<std::string>(), limit);
    }
    if (vm.count("input") != 0) {
        return debug(vm["input"].as<std::string>());
    }
    usage(options, false);
    std::cerr << "ERROR: You must specify a file to operate on." << std::endl;
    return 1;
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
