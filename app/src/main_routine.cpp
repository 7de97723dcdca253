#include "main_routine.h"

#include "command_line_copy.h"
#include "output_format.h"
#include "usage_record.h"

#include <voltaic/analyses/accuracy_settings.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device_table.h>
#include <voltaic/output/exit_exception.h>
#include <voltaic/simulation/ftsx/interface.h>
#include <voltaic/simulation/simulation.h>

#include <osprey/command_line.h>
#include <osprey/exception/signal_stack.h>
#include <osprey/exceptions.h>
#include <osprey/info.h>
#include <osprey/main.h>
#include <osprey/options.h>
#include <osprey/os/os.h>
#include <osprey/temp_files.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace voltaic {

namespace fs = std::filesystem;
using osprey::exception::os_signal_group;

namespace {

os_signal_group const csInterrupts{2, 15, osprey::exception::csSignalStop1,
                                   osprey::exception::csSignalStop2};

void say(std::string const& text) {
    glStdoutStr.output(text);
}

[[noreturn]] void refuse_command_line() {
    set_usage_entry("exitcode", "29");
    osprey::main::exit(29);
}

// The path of an input without its "<parser>://".
std::string input_file(std::string const& input) {
    auto const sep = input.find("://");
    return sep == std::string::npos ? input : input.substr(sep + 3);
}

void print_banner() {
    auto const& run_info = osprey::info::instance();
    say("\n");
    say("Version:  " + run_info.get_version() + "\n");
    say("Host:     " + osprey::os::get_hostname() + "\n");
    say("CPU:      " + osprey::os::get_num_cpu_info() + "\n");
    say("Mode:     64bit\n");
    set_usage_entry("mode", "64bit");
    say("Platform: " + osprey::os::get_platform() + "\n");
    say("Run Date: " + run_info.get_date() + "\n");
    say("Run Dir:  " + run_info.get_run_directory() + "\n");
    auto& temp = osprey::temp_files::instance();
    temp.make_temp_dir();
    say("Temp Dir: " + fs::path(temp.get_temp_dir()).generic_string() + "\n");
    say("\n");
}

// A fatal signal ends the process inside the framework's trap (its state cannot be trusted, so
// nothing resumes): the trap reports in the simulator's words, keeps the temporary directory
// and exits with the simulator's code.
void prepare_crash_report() {
    osprey::exception::set_crash_exit_code(SIGSEGV, 26);
    osprey::exception::set_crash_exit_code(SIGFPE, 27);
    osprey::exception::crash_report_texts texts;
    texts.first_line = "ERROR: Fatal signal caught.  Stopping simulator.\n";
    texts.after_name = ".\n\nBacktrace:\n";
    texts.frame_indent = "  ";
    texts.after_frames = "\n";
    texts.kept_prefix = "Saving temporary directory: ";
    texts.last_text = "\nSimulation: FAIL\n\n";
    texts.fd = 1;
    osprey::exception::set_crash_report_texts(texts);
}

// The run itself: the co-simulation interface when asked for, else the simulation.
std::int32_t run_job(simulation& sim, osprey::options& registry) {
    if (registry.get_option_as<bool>("cml::ftsx_mode")) {
        ftsx::interface co_simulation(registry.get_option_as<std::string>("cml::ftsx"),
                                      registry.get_option_as<std::string>("cml::ftsx_lib"));
        return co_simulation_code(co_simulation.run());
    }
    return sim.run();
}

std::int32_t on_exit_exception(exit_exception const& e) {
    say("ERROR: Exiting now...\n");
    return e.exit_code();
}

// A signal record thrown by the run: its texts and code; signals the simulator does not
// handle are thrown again.
std::int32_t on_signal(osprey::exception::os_signal const& s, bool& keep_temp) {
    auto const& group = s.get_group();
    if (!group.has_signals(os_signal_group{8, 11, 2, 15, 5901, 5902}))
        throw s;
    if (!group.has_signal(11) && !group.has_signal(8)) {
        say("INFO: User interrupt.  Stopping simulator.\n");
        return 30;
    }
    say("ERROR: Fatal signal caught.  Stopping simulator.\n");
    say(group.has_signal(11) ? "ERROR: Caught SIGSEGV.\n" : "ERROR: Caught SIGFPE.\n");
    say("\n");
    say("Backtrace:\n");
    for (auto const& line : s.get_backtrace())
        say("  " + line + "\n");
    say("\n");
    keep_temp = true;
    return group.has_signal(11) ? 26 : 27;
}

} // namespace

// The engine's interrupt path closes the results; the code is then 30.
std::int32_t run_guarded(std::function<std::int32_t()> const& job, bool& keep_temp) {
    auto& stack = osprey::exception::nsSignalStack;
    std::size_t const depth = stack.size();
    prepare_crash_report();
    std::cout.flush();
    // Only interrupts of this run count.
    for (int n : csInterrupts.get_signals())
        osprey::exception::nsException.signals.remove(n);
    stack.push().set_ignore(
        {osprey::exception::csSignalPartialResults, osprey::exception::csSignalIgnored});
    auto& level = stack.push();
    level.set_trap({8, 11, 2, 15, 5901, 5902});
    level.set_watch(csInterrupts);
    std::int32_t code = 0;
    bool interrupted = false;
    bool signalled = false; // a signal record was reported already
    try {
        try {
            code = job();
            interrupted = level.seen_any(csInterrupts);
        } catch (osprey::exception::os_signal const& s) {
            code = on_signal(s, keep_temp);
            signalled = true;
        } catch (exit_exception const& e) {
            code = on_exit_exception(e);
        } catch (std::bad_alloc const&) {
            say("ERROR: Out of memory.  Please run on a newer 64bit machine.  Stopping "
                "simulator.\n");
            code = 39;
        } catch (std::exception const& e) {
            say("ERROR: Unhandled exception: " + std::string(e.what()) + "\n");
            say("ERROR: Stopping simulator.\n");
            code = 28;
        } catch (...) {
            say("ERROR: Unhandled exception.  Stopping simulator.\n");
            code = 28;
        }
    } catch (exit_exception const& e) {
        // Raised while a handler ran.
        code = on_exit_exception(e);
    } catch (...) {
        while (stack.size() > depth)
            stack.pop();
        throw;
    }
    while (stack.size() > depth)
        stack.pop();
    // An interrupt the engine's own level watched reaches the record when that level is popped.
    if (!interrupted)
        interrupted = osprey::exception::nsException.signals.has_signals(csInterrupts);
    // One that arrived just before this run's level was in place stays with the level below.
    if (!interrupted && depth > 0)
        interrupted = osprey::exception::stop_requested();
    if (!signalled && (code == 30 || interrupted)) {
        say("INFO: User interrupt.  Stopping simulator.\n");
        code = 30;
    }
    return code;
}

std::int32_t co_simulation_code(std::int32_t result) {
    return result == 0 || result >= 20 ? result : 34;
}

void run_simulator() {
    auto const& cl = osprey::command_line::instance();

    // 1. The accuracy report alone.
    if (cl.has_option("accuracy_settings")) {
        analysis::accuracy_settings::instance()->report_settings();
        osprey::main::exit(0);
    }

    // A file-size limit (ulimit -f) makes a write fail (EFBIG), which the writers report as for a
    // full disk, instead of killing the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);

    // 2. The simulation lives in this frame until the process ends.
    simulation sim;
    sim.process_ends_after_run = true; // every way out below ends in osprey::main::exit
    auto& registry = osprey::options::instance();

    // 3. Inputs: each is offered, also after a refusal.
    if (!cl.has_option("input")) {
        glError.do_named_packet("CMDLINE-1");
        refuse_command_line();
    }
    std::vector<std::string> const inputs = cl.get_option_as<std::vector<std::string>>("input");
    bool refused = false;
    std::vector<std::string> input_paths;
    for (auto const& input : inputs) {
        if (!sim.parser.add_netlist(input)) {
            glError.do_named_packet("CMDLINE-2", input);
            refused = true;
        }
        input_paths.push_back(osprey::os::realpath(input_file(input)));
    }
    if (refused)
        refuse_command_line();
    set_protected_inputs(input_paths);

    // 4. Net assertion rules, into the rule set of the output controller, before the run.
    if (cl.has_option("net_assertions")) {
        // A rule file that is not read whole guards less than the user asked for: the run
        // does not start (each fault has been named with its line).
        if (!sim.output_controller.net_assertions.read_file(
                cl.get_option_as<std::string>("net_assertions"))) {
            set_usage_entry("exitcode", "29");
            osprey::main::exit(29);
        }
    }

    // 5 to 7. Command line, output requests and output plug-ins. A file-system failure on the
    //    way (an init directory, an old listing, a job directory) ends the run with 29.
    try {
        std::vector<std::string> const requests =
            copy_command_line_first(cl, registry, sim, inputs);
        std::string list;
        bool any_primary = false;
        for (auto const& request : requests) {
            auto const r = split_output_request(request);
            int const result = process_output_format(r.format, r.path, registry, list);
            if (result == csUnknownFormat) {
                glError.do_named_packet("OUTPUT-2", request);
                refuse_command_line();
            }
            any_primary = any_primary || result == csPrimaryOutput;
        }
        finish_output_setup(registry, list, any_primary);
        copy_command_line_second(cl, registry, sim,
                                 registry.get_option_as<std::string>("cml::id_basepath"));
    } catch (fs::filesystem_error const& e) {
        glError.do_named_packet("CMDLINE-12", e.path1().generic_string(),
                                std::string(e.code().message()));
        refuse_command_line();
    } catch (osprey::invalid_option const& e) {
        glError.do_named_packet("CMDLINE-12", std::string("the run settings"),
                                std::string(e.what()));
        refuse_command_line();
    } catch (osprey::invalid_option_type const& e) {
        glError.do_named_packet("CMDLINE-12", std::string("the run settings"),
                                std::string(e.what()));
        refuse_command_line();
    } catch (osprey::exit_request const& e) {
        // An output plug-in that could not prepare its files (OUTPUT-23) reported it.
        set_usage_entry("exitcode", std::to_string(e.exit_code()));
        osprey::main::exit(e.exit_code());
    }

    // 8. The simulation works on its own copy of the settings.
    if (&sim.options_snapshot != &registry) {
        sim.options_snapshot.clear();
        sim.options_snapshot.clone(registry);
    }

    // 9, 10. Devices, then the banner.
    devices::device_table::load_devices();
    print_banner();

    // 11 to 13.
    bool keep_temp = cl.has_option("savetmpdir");
    std::int32_t code = 0;
    // The framework watches interrupts from its start: one that arrived while the plug-ins
    // loaded or the inputs were offered ends the run before it starts.
    if (osprey::exception::stop_requested()) {
        say("INFO: User interrupt.  Stopping simulator.\n");
        code = 30;
    } else if (cl.has_option("notrap")) {
        try {
            code = run_job(sim, registry);
        } catch (exit_exception const& e) {
            code = on_exit_exception(e);
        }
        if (code == 30 && osprey::exception::stop_requested())
            say("INFO: User interrupt.  Stopping simulator.\n");
    } else {
        code = run_guarded([&] { return run_job(sim, registry); }, keep_temp);
    }

    // 14. End of run.
    if (keep_temp) {
        auto& temp = osprey::temp_files::instance();
        std::string const target =
            (fs::path(osprey::info::instance().get_run_directory()) / temp.get_temp_dir_name())
                .generic_string();
        say("Saving temporary directory: " + target + "\n");
        (void)temp.move_temp_dir(target);
    }
    say(code != 0 ? "\nSimulation: FAIL\n\n" : "\nSimulation: PASS\n\n");
    set_usage_entry("exitcode", std::to_string(code));
    osprey::main::exit(code);
}

} // namespace voltaic
