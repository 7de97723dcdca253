// psdattool: prints a probe data file as text, or writes a file of three fixed test analyses
// (DC, AC and transient) with the probe data library.
#include <psdatapi/file.h>

#include <boost/program_options.hpp>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace po = boost::program_options;

namespace {

constexpr double csVersion = 0.1;

void usage(po::options_description const& options) {
    std::cout << "\n"
              << "pspice_dat_tool - v" << csVersion << "\n"
              << "\n"
              << options << "\n";
    std::cout.flush();
}

// Every progress line of the test writer goes out at once, so a failure shows where it stopped.
void say(std::string const& text) {
    std::cout << text << std::endl;
}

void say_sweep(double x) {
    std::ostringstream text;
    text << "write sweep: " << x;
    say(text.str());
}

// The values of a signal, checked against the analysis's point count: a file whose data
// containers are shorter than its headers claim is refused, not read past.
std::vector<double> const& checked(std::vector<double> const* values, std::uint64_t points,
                                   std::string const& what, std::string const& signal) {
    if (values == nullptr || values->size() < points) {
        throw std::runtime_error("Cannot read the " + what + " of signal " + signal);
    }
    return *values;
}

void dump(std::string const& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        throw std::runtime_error("No such file: " + path);
    }
    psdatapi::file f(path, psdatapi::file::em_read);
    // The library stops at the first block it cannot read; a part of a file is no answer.
    if (!f.valid) {
        throw std::runtime_error("Not a readable probe data file: " + path);
    }
    for (psdatapi::analysis& a : f.analyses) {
        for (auto const& [name, value] : a.headers) {
            std::cout << name << " = " << value << "\n";
        }
        std::uint64_t const points = a.get_header_num_points();
        bool const real = a.get_header_data_size() == 1;
        for (psdatapi::signal& s : a.signals) {
            std::cout << s.name << ":\n";
            auto const& x = checked(s.get_sweep_values(), points, "sweep values", s.name);
            if (real) {
                auto const& y = checked(s.get_y_values(), points, "values", s.name);
                for (std::uint64_t i = 0; i < points; ++i) {
                    std::cout << "    " << x[i] << "    " << y[i] << "\n";
                }
            } else {
                auto const& re = checked(s.get_real_values(), points, "real values", s.name);
                auto const& im = checked(s.get_imag_values(), points, "imaginary values", s.name);
                for (std::uint64_t i = 0; i < points; ++i) {
                    std::cout << "    " << x[i] << "    " << re[i] << "    " << im[i] << "\n";
                }
            }
        }
        std::cout << "\n\n";
    }
    std::cout.flush();
}

// The header values the three test analyses share, set in the library's header order.
struct test_analysis {
    char const* announce;
    std::vector<std::string> signals;
    char const* kind;
    std::uint64_t data_size; // 0: left at the library's default (real values)
    double end_sweep;
    double start_sweep;
};

void write_headers(psdatapi::analysis& a, test_analysis const& t) {
    a.set_header_analysis(t.kind);
    if (t.data_size != 0) {
        a.set_header_data_size(t.data_size);
    }
    a.set_header_circuit_name("* rc test");
    a.set_header_run_date("03/08/13");
    a.set_header_end_sweep(t.end_sweep);
    a.set_header_sweep_param(t.signals.front());
    a.set_header_tool_name("0");
    a.set_header_tool_version("16.2.");
    a.set_header_start_sweep(t.start_sweep);
    a.set_header_temperature(27);
    a.set_header_run_time("16:12:57");
    if (!a.write_headers()) {
        a.close(); // names the system's reason
        throw std::runtime_error("Cannot write the headers of the " + std::string(t.kind));
    }
}

void write_point(psdatapi::analysis& a, double x, std::vector<double> const& values) {
    bool ok = a.write_sweep_value(x);
    for (double v : values) {
        ok = a.write_value(v) && ok;
    }
    if (!ok) {
        a.close(); // throws with the reason of the failed write
        throw std::runtime_error("Cannot write to the probe data file");
    }
}

void create_test(std::string const& path) {
    // Asked to write there: a file or an empty directory in the way goes (a directory that
    // holds anything is refused by remove, with the system's reason).
    std::filesystem::remove(path);
    say("open file...");
    psdatapi::file f(path, psdatapi::file::em_write);
    if (!f.valid) {
        f.close(); // throws with the system's reason
        throw std::runtime_error("Cannot open " + path + " for writing");
    }
    std::vector<std::string> const probes = {"V(1)", "V(2)", "V(3)", "V(4)"};
    auto with_sweep = [&probes](std::string const& sweep) {
        std::vector<std::string> all{sweep};
        all.insert(all.end(), probes.begin(), probes.end());
        return all;
    };
    test_analysis const dc{"create dc analysis...", with_sweep("v1"), "DC Sweep", 0, 0.25, -0.25};
    test_analysis const ac{
        "create ac analysis...", with_sweep("Frequency"), "AC Sweep", 2, 200, 100};
    test_analysis const tran{
        "create tran analysis...", with_sweep("Time"), "Transient Analysis", 0, 1e-6, 0};

    auto begin = [&f](test_analysis const& t) -> psdatapi::analysis& {
        say(t.announce);
        psdatapi::analysis& a = f.create_analysis();
        say("add signals...");
        for (auto const& name : t.signals) {
            a.add_signal(name);
        }
        say("add headers...");
        write_headers(a, t);
        return a;
    };

    {
        psdatapi::analysis& a = begin(dc);
        for (int i = -5; i <= 5; ++i) {
            double const v = i * 0.05;
            say_sweep(v);
            write_point(a, v, {v, 2, 3, 4});
        }
        a.close();
    }
    {
        psdatapi::analysis& a = begin(ac);
        for (int k = 100; k <= 200; ++k) {
            say("write sweep: " + std::to_string(k));
            write_point(a, k, {1, 0, 0, 0, 0, 0, 0, 0});
        }
        a.close();
    }
    {
        psdatapi::analysis& a = begin(tran);
        for (int k = 0; k <= 1900; ++k) {
            double const t = k * 5.263157894736842e-10;
            say_sweep(t);
            write_point(a, t, {1, 2, 3, 4});
        }
        a.close();
    }
    f.close();
}

int run(int argc, char** argv) {
    po::options_description options("Allowed options");
    options.add_options()("help,h", "Prints this message")("version,v", "Prints the version")(
        "infile,i", po::value<std::string>(),
        "File to read.")("outfile,o", po::value<std::string>(),
                         "File to write.")("createtest", "Create a new file using fake data.");
    po::positional_options_description positional;
    positional.add("infile", 1);
    po::variables_map vm;
    po::store(po::command_line_parser(argc, argv).options(options).positional(positional).run(),
              vm);
    po::notify(vm);

    if (vm.count("help") != 0) {
        usage(options);
        return 0;
    }
    if (vm.count("version") != 0) {
        std::cout << csVersion << std::endl;
        return 0;
    }
    if (vm.count("createtest") != 0) {
        if (vm.count("outfile") == 0) {
            usage(options);
            std::cerr << "ERROR: You must specify a -o file to write." << std::endl;
            return 1;
        }
        create_test(vm["outfile"].as<std::string>());
        return 0;
    }
    if (vm.count("infile") != 0) {
        dump(vm["infile"].as<std::string>());
        return 0;
    }
    usage(options);
    std::cerr << "ERROR: You must specify a -i file to read." << std::endl;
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
