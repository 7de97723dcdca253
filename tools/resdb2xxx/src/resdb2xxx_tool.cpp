// resdb2xxx: converts a results repository into punch and signal data files in one walk of
// the repository (one converter per requested output). The input may also be an ASCII results
// text, which is imported into a repository in memory first.
#include "ascii_to_resdb.h"

#include <resdb2xxx/resdb2pch.h>
#include <resdb2xxx/resdb2sgdf.h>
#include <resdb2xxx/resdb2wavx.h>
#include <resdb2xxx/resdb2xxx.h>
#include <resdbapi/repository.h>

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>
#include <osprey/os/os.h>
#include <osprey/tbb.h>

#include <boost/any.hpp>
#include <boost/program_options.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace po = boost::program_options;

namespace {

constexpr double csVersion = 0.1;

// The progress printer: the converter driver's lines on standard output. The driver fires
// them from the thread that runs it; the lock keeps whole lines should a converter fire from
// a walking thread.
class std_output : public osprey::event::tracker {
public:
    std_output() {
        track(
            osprey::event::connect(csChannel, [this](boost::any& e) { stdout_string_newline(e); }));
    }
    std_output(std_output const&) = delete;
    std_output& operator=(std_output const&) = delete;
    ~std_output() override = default;

    // Writes the event's text and a line end, and flushes; a payload that is no text raises
    // boost::bad_any_cast.
    void stdout_string_newline(boost::any& event) {
        std::string const& text = boost::any_cast<std::string const&>(event);
        std::lock_guard guard(lock_);
        std::cout << text << std::endl;
    }

private:
    static constexpr char const* csChannel = "resdb2xxx/stdout_string_newline";
    std::mutex lock_;
};

void usage(po::options_description const& options, bool full) {
    std::cout << "\n"
              << "resdb2xxx - v" << csVersion << "\n"
              << "\n";
    if (full) {
        std::cout << "libresdb - v"
                  << "1.0"
                  << "\n"
                  << "libwavx - v"
                  << "1.0"
                  << "\n"
                  << "\n";
    }
    std::cout << "  resdb2xxx -i <resdb dir> -o wavx://<wavxfile> -o pch://<pchfile>\n"
              << "\n"
              << options << "\n";
    std::cout.flush();
}

// One requested output: its format and path.
struct output_request {
    std::string format;
    std::string path;
};

// "<format>://<path>": the text up to the first "://" is the format, the text up to the next
// the path (anything after a second separator is not used). A known format needs its path: the
// parts are taken by checked index, so a value without one stops with the range error.
output_request request_of(std::string const& value) {
    static std::regex const csSeparator("://");
    std::vector<std::string> parts(
        std::sregex_token_iterator(value.begin(), value.end(), csSeparator, -1),
        std::sregex_token_iterator());
    output_request r;
    r.format = parts.empty() ? std::string() : parts.front();
    bool const known = r.format == "wavx" || r.format == "wavxmc" || r.format == "pch" ||
                       r.format == "pcha" || r.format == "sgdf";
    if (!known) {
        throw std::invalid_argument("Unknown output format: " + r.format);
    }
    r.path = parts.at(1);
    return r;
}

resdb2xxx::resdb2xxx_impl* converter_of(output_request const& r) {
    if (r.format == "pch") {
        return new resdb2xxx::resdb2pch(r.path, true);
    }
    if (r.format == "pcha") {
        return new resdb2xxx::resdb2pch(r.path, false);
    }
    if (r.format == "sgdf") {
        return new resdb2xxx::resdb2sgdf(r.path, false);
    }
    if (r.format == "wavx") {
        return new resdb2xxx::resdb2wavx(r.path);
    }
    if (r.format == "wavxmc") {
        // Only the change sets and the Monte Carlo experiments.
        return new resdb2xxx::resdb2wavx(r.path, true, true);
    }
    throw std::invalid_argument("Unknown output format: " + r.format);
}

int convert(po::variables_map const& vm) {
    // Every output is checked before anything is read or written: a mistyped format is an
    // error, not an output silently left out.
    std::vector<output_request> requests;
    for (auto const& value : vm["output"].as<std::vector<std::string>>()) {
        requests.push_back(request_of(value));
    }
    std_output printer;
    std::string const input = vm["input"].as<std::string>();
    // A file is an ASCII results text, imported into a repository in memory. Anything else
    // opens read only: a mistyped input names no repository, and none is created there.
    std::error_code ec;
    std::unique_ptr<resdbapi::repository> repo;
    if (std::filesystem::is_regular_file(input, ec)) {
        repo = resdbtool::ascii_to_resdb(input);
    } else {
        repo = std::make_unique<resdbapi::repository>(input,
                                                      resdbapi::repository::et_access::read_only);
    }
    {
        resdb2xxx::resdb2xxx driver(repo.get());
        driver.filter = vm.count("filter") != 0;
        driver.filter_alg = vm["filteralg"].as<std::string>();
        driver.filter_tol = vm["filtertol"].as<double>();
        driver.filter_reltol = 1e-5;
        driver.filter_abstol = 1e-12;
        driver.filter_iabstol = 1e-12;
        driver.filter_qabstol = 1e-20;
        driver.filter_vabstol = 1e-6;
        for (auto const& r : requests) {
            std::unique_ptr<resdb2xxx::resdb2xxx_impl> c(converter_of(r));
            driver.add_converter(c.release()); // sets the converter's owner
        }
        driver.run();
    }
    return 0;
}

int run(int argc, char** argv) {
    po::options_description options("Allowed options");
    options.add_options()("help,h", "Prints this message")("version,v", "Prints the version")(
        "input,i", po::value<std::string>(), "RESDB repository to translate.")(
        "output,o", po::value<std::vector<std::string>>()->composing(),
        "Output files.  arg can be: <format>[://<path>]")("filter", "Filter the output signals")(
        "filteralg", po::value<std::string>()->default_value("abstol"),
        "Filter algorithm")("filtertol", po::value<double>()->default_value(5e-8), "Filter tol")(
        "numcpus", po::value<std::uint64_t>(), "Number of CPUs to use");
    po::variables_map vm;
    po::store(po::parse_command_line(argc, argv, options), vm);
    po::notify(vm);

    if (vm.count("help") != 0) {
        usage(options, true);
        return 0;
    }
    if (vm.count("version") != 0) {
        std::cout << csVersion << std::endl;
        return 0;
    }
    if (vm.count("input") == 0) {
        usage(options, false);
        std::cerr << "ERROR: You must specify an resdb repository to read." << std::endl;
        return 1;
    }
    if (vm.count("output") == 0) {
        usage(options, false);
        std::cerr << "ERROR: You must specify an output file to create." << std::endl;
        return 1;
    }
    if (vm.count("numcpus") != 0) {
        osprey::os::set_num_cpus(vm["numcpus"].as<std::uint64_t>());
    }
    osprey::tbb::instance();
    osprey::tbb::start();
    return convert(vm);
}

} // namespace

int main(int argc, char** argv) {
    int code = 1;
    try {
        code = run(argc, argv);
    } catch (std::exception const& e) {
        std::cout.flush();
        std::cerr << "ERROR: " << e.what() << std::endl;
    } catch (...) {
        std::cout.flush();
        std::cerr << "ERROR: Unknown exception" << std::endl;
    }
    osprey::tbb::shutdown();
    return code;
}
