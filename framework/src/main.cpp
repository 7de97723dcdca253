#include "osprey/main.h"

#include "osprey/command_line.h"
#include "osprey/exception/signal_stack.h"
#include "osprey/exceptions.h"
#include "osprey/exit_code.h"
#include "osprey/help.h"
#include "osprey/info.h"
#include "osprey/options.h"
#include "osprey/os/os.h"
#include "osprey/os/stats.h"
#include "osprey/output/default_printer.h"
#include "osprey/output/named_formats.h"
#include "osprey/output/proxy.h"
#include "osprey/platform/output_file.h"
#include "osprey/plugin_manager.h"
#include "osprey/tbb.h"
#include "osprey/temp_files.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>

namespace po = boost::program_options;

namespace osprey {

namespace {

std::once_flag run_once;
std::once_flag shutdown_once;
std::vector<std::string> message_dirs;

void load_catalogues() {
    output::nsOutputNamedFormats.load_directories(message_dirs);
}

std::string doc_dir() {
    return (std::filesystem::path(info::instance().get_root()) / "doc").string();
}

// Enters "-D name=value" assignments into the option registry as command-line values.
bool apply_defines(std::vector<std::string> const& defines) {
    auto& reg = options::instance();
    for (auto const& d : defines) {
        auto eq = d.find('=');
        if (eq == std::string::npos || eq == 0) {
            output::proxy("osprey/error").do_named_packet("OSPREY-12", d);
            return false;
        }
        std::string name = d.substr(0, eq);
        reg.get_or_create(name);
        if (!reg.extract_option(name, d.substr(eq + 1), option::cmdln))
            return false;
    }
    return true;
}

// Copies the values given on the command line into registered options of the same name.
void copy_command_line_values(command_line const& cl) {
    auto& reg = options::instance();
    for (auto const& [name, value] : cl.get_values()) {
        if (value.defaulted() || name == "define" || !reg.has(name))
            continue;
        reg.extract_option(name, cl.get_option_text(name), option::cmdln);
    }
}

// Handles the requests that print and end the run; returns the exit code, or -1 to go on.
int print_requests(command_line const& cl) {
    auto flag = [&](char const* n) { return cl.has_option(n) && cl.get_option_as<bool>(n); };
    auto const& inf = info::instance();
    if (flag("version")) {
        std::cout << inf.get_program_name() << " version " << inf.get_version() << '\n';
        return exit_code::success;
    }
    if (flag("help") || flag("helpfull")) {
        // The framework's own placeholder version is not worth a line.
        std::string const version = inf.get_version() == "none" ? "" : inf.get_version();
        cl.print_help(std::cout, inf.get_program_name(), flag("helpfull"), version);
        return exit_code::success;
    }
    if (flag("exitcodes")) {
        exit_code::instance().print(std::cout);
        return exit_code::success;
    }
    if (cl.has_option("exitcode")) {
        int code = cl.get_option_as<int>("exitcode");
        if (!exit_code::instance().has_meaning(code)) {
            output::proxy("osprey/error").do_named_packet("OSPREY-10", code);
            return exit_code::command_line;
        }
        exit_code::instance().print(std::cout, code);
        return exit_code::success;
    }
    if (flag("helptopics") || cl.has_option("helptopic")) {
        auto& h = help::instance();
        h.load_directories({doc_dir()});
        if (h.get_topics().empty()) {
            output::proxy("osprey/error").do_named_packet("OSPREY-8");
            return exit_code::no_helptopics;
        }
        if (flag("helptopics")) {
            h.print_topics(std::cout);
            return exit_code::success;
        }
        std::string t = cl.get_option_as<std::string>("helptopic");
        if (!h.print_topic(std::cout, t)) {
            output::proxy("osprey/error").do_named_packet("OSPREY-7", t);
            return exit_code::invalid_helptopic;
        }
        return exit_code::success;
    }
    return -1;
}

void flush_all() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

} // namespace

int main::run(int argc, char const* const* argv) {
    std::vector<std::string> args(argv, argv + argc);
    return run(args);
}

int main::run(std::vector<std::string> const& args) {
    int code = exit_code::success;
    bool first = false;
    int stopped_by = 0;
    std::call_once(run_once, [&] {
        first = true;
        try {
            code = run_actual(args);
        } catch (exit_request const& e) {
            code = e.exit_code(); // reported where it was raised
        } catch (exception::os_signal const& e) {
            // A stop check of a long phase (a parse, an expansion) in a program that does not
            // handle it: the process ends, after its clean-up, as the signal ends a process that
            // does not watch it.
            for (int n : e.get_group().get_signals())
                if (stopped_by == 0 && exception::stop_signals().has_signal(n))
                    stopped_by = exception::to_os_signal(n);
            if (stopped_by == 0) {
                output::proxy("osprey/error").do_named_packet("OSPREY-6", e.what());
                code = unexpected_error;
            }
        } catch (std::exception const& e) {
            output::proxy("osprey/error").do_named_packet("OSPREY-6", e.what());
            code = unexpected_error;
        } catch (...) {
            output::proxy("osprey/error").do_named_packet("OSPREY-6", "unknown exception");
            code = unexpected_error;
        }
        shutdown();
    });
    if (stopped_by != 0) {
        flush_all();
        std::signal(stopped_by, SIG_DFL);
        std::raise(stopped_by);
    }
    return first ? code : unexpected_error;
}

int main::run_actual(std::vector<std::string> const& args) {
    // First of all, so that an interrupt while the plug-ins load or the command line is read is
    // recorded for the program's routine, not the end of the process by the default action.
    exception::watch_stop_signals_from_start();
    if (!nsDefaultOspreyOutputPtr)
        nsDefaultOspreyOutputPtr = new default_osprey_output();
    os::stats::instance();
    exception::install_crash_trap();
    auto& inf = info::instance();
    inf.set_arguments(args);
    exit_code::instance();
    os::default_blas_threads(); // before any plug-in brings a BLAS library in
    // Singletons that parallel code reaches are made before any thread starts.
    options::instance();
    temp_files::instance();

    auto pre = command_line::pre_parse(args);
    message_dirs.clear();
    message_dirs.push_back((std::filesystem::path(inf.get_root()) / "messages").string());
    for (auto const& d : pre.msgdirs)
        message_dirs.push_back(d);
    load_catalogues();

    auto& cl = command_line::instance();
    auto& pm = plugin_manager::instance();
    pm.set_search_path(pre.plugin_path);
    // While the memory map oneTBB reads is still short; without plug-ins nothing runs in parallel.
    if (!pre.plugins.empty())
        tbb::attach_thread();
    pm.load_command_line_plugins(pre.plugins);
    load_catalogues();

    try {
        cl.parse(args);
    } catch (po::error const& e) {
        output::proxy("osprey/error").do_named_packet("OSPREY-5", e.what());
        return exit_code::command_line;
    }
    if (!apply_defines(cl.get_defines()))
        return exit_code::command_line;

    int printed = print_requests(cl);
    if (printed >= 0)
        return printed;

    if (cl.has_option("tmpdir"))
        temp_files::instance().set_base(cl.get_option_as<std::string>("tmpdir"));
    if (cl.has_option("numcpus"))
        os::set_num_cpus(cl.get_option_as<std::uint64_t>("numcpus"));
    tbb::start();
    copy_command_line_values(cl);

    auto routine = pm.get_main();
    if (!routine) {
        output::proxy("osprey/error").output(exit_code::instance().get_meaning(exit_code::no_main));
        return exit_code::no_main;
    }
    routine();
    return exit_code::success;
}

void main::exit(int code) {
    if (code < 0 || (code > 0 && code < 20))
        throw invalid_exit_code(code);
    shutdown();
    flush_all();
    std::_Exit(code);
}

void main::shutdown() {
    std::call_once(shutdown_once, [] {
        command_line::shutdown();
        plugin_manager::shutdown();
        // A result file not completed keeps its earlier contents: its temporary goes.
        platform::file_replacement::remove_pending();
        options::shutdown();
        info::shutdown();
        temp_files::shutdown();
        help::shutdown();
        exit_code::shutdown();
        tbb::shutdown();
        os::stats::shutdown();
        flush_all();
        event::nsTransmitter.clear();
        delete nsDefaultOspreyOutputPtr;
        nsDefaultOspreyOutputPtr = nullptr;
    });
}

} // namespace osprey
