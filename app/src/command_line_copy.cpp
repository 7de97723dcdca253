/*
 * Turns the parsed command line into run settings in two passes around the output set-up. The
 * first pass derives names and paths from the first input, stores them with the plain options and
 * hands back the output requests; processing those requests reads cml::id_basepath, cml::input_dir
 * and cml::id, so it cannot come earlier. The second pass adds lists, defaults and job-farm
 * directories. Both must be over before the main routine clones the registry for the simulation,
 * because the clone is a copy. Bad values end the process with 29.
 */
#include "command_line_copy.h"

#include "usage_record.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/simulation/simulation.h>

#include <osprey/command_line.h>
#include <osprey/main.h>
#include <osprey/options.h>
#include <osprey/os/os.h>
#include <osprey/utils/range.h>

#include <cstdint>
#include <filesystem>

namespace voltaic {

namespace fs = std::filesystem;

namespace {

// How a value is read and stored: presence stores true without reading a value, boolean reads one
// and so can store false, and widened is read as int but stored as std::uint64_t.
enum class kind { text, presence, integer, widened, boolean };

struct plain_copy {
    char const* name;
    kind how;
};

// Copied when given, in this order, to "cml::" and the same name.
plain_copy const csPlainCopies[] = {
    {"digcfg", kind::text},
    {"digsim", kind::text},
    {"digres", kind::text},
    {"verbose", kind::presence},
    {"check", kind::presence},
    {"stopbefore", kind::text},
    {"num_parts", kind::widened},
    {"pms", kind::text},
    {"previewsource", kind::presence},
    {"matrix_testing", kind::boolean},
    {"matrix_dump_format", kind::text},
    {"krylov_enable", kind::boolean},
    {"diag_pivot", kind::boolean},
    {"mat_cond", kind::boolean},
    {"guess", kind::boolean},
    {"init_internal", kind::boolean},
    {"dump_bsmp_before", kind::text},
    {"shorted_node", kind::boolean},
    {"ctrl_node", kind::integer},
    {"fs", kind::boolean},
    {"stats", kind::presence},
    {"pst_debug", kind::presence},
    {"debug", kind::integer},
    {"memory", kind::integer},
    {"dmuonly", kind::presence},
    {"noturbo", kind::presence},
    {"opt_step", kind::presence},
    {"va_no_ramping", kind::presence},
    {"matrix_debug", kind::text},
    {"node_debug", kind::text},
    {"testmode", kind::integer},
    {"ac_testmode", kind::integer},
    {"print_measures", kind::boolean},
    {"print_fourier", kind::boolean},
    {"restart", kind::text},
};

// Accepted for compatibility, acted on by nothing yet: the user is told once per option.
char const* const csWithoutEffect[] = {"check", "stopbefore", "digcfg", "digsim", "digres"};

// Given by the user (a default of the command line does not count).
bool written(osprey::command_line const& cl, char const* name) {
    // An entry can be there just through a default, so finding the name is not enough.
    auto const& values = cl.get_values();
    auto it = values.find(name);
    return it != values.end() && !it->second.defaulted();
}

// A list of run numbers given for the option: noted in the usage record, then read; a
// malformed list ends the process with 29.
osprey::utils::range read_run_list(osprey::command_line const& cl, char const* option) {
    // Noted before the list is read, so the usage record shows the option even when its list is
    // then refused.
    set_usage_entry(option, "y");
    std::string const value = cl.get_option_as<std::string>(option);
    osprey::utils::range r(value);
    if (!r.is_valid()) {
        glError.do_named_packet("CMDLINE-5", "--" + std::string(option), value);
        osprey::main::exit(29);
    }
    return r;
}

std::string generic(fs::path const& p) {
    return p.generic_string();
}

} // namespace

// Each name builds on the ones before: input_path gives input_dir and the default run_name, and
// these two give base_path. For "dir/a.cir" below "/w", without links, the result is "/w/dir",
// "a.cir" and "/w/dir/a.cir". The extension stays, so output suffixes follow it, as in
// "a.cir.vcd".
run_names derive_run_names(osprey::command_line const& cl, std::vector<std::string> const& inputs) {
    run_names n;
    if (inputs.empty()) {
        n.input_path = "./ftsx";
    } else {
        std::string const& first = inputs.front();
        auto const sep = first.find("://");
        if (sep == std::string::npos) {
            n.input_path = first;
        } else {
            auto const next = first.find("://", sep + 3);
            n.input_path = first.substr(sep + 3, next == std::string::npos ? std::string::npos
                                                                           : next - sep - 3);
        }
    }
    // The parent is taken after realpath, as a bare file name such as "a.cir" has no parent of its
    // own.
    n.input_dir = fs::path(osprey::os::realpath(n.input_path)).parent_path().string();
    n.run_name = cl.has_option("id") ? cl.get_option_as<std::string>("id")
                                     : fs::path(n.input_path).filename().string();
    // An id that is itself an absolute path replaces input_dir here, as the / of std::filesystem
    // then drops its left side.
    n.base_path = generic(fs::path(n.input_dir) / n.run_name);
    return n;
}

std::vector<std::string> copy_command_line_first(osprey::command_line const& cl,
                                                 osprey::options& registry, simulation& sim,
                                                 std::vector<std::string> const& inputs) {
    // 1. Run names and paths.
    run_names const n = derive_run_names(cl, inputs);
    sim.verbose = cl.has_option("verbose");
    registry.set_option_as<std::string>("cml::input", osprey::os::realpath(n.input_path));
    registry.set_option_as<std::string>("cml::input_dir", osprey::os::realpath(n.input_dir));
    registry.set_option_as<std::string>("cml::input_base",
                                        fs::path(n.input_path).filename().string());
    registry.set_option_as<std::string>("cml::id", n.run_name);
    // process_output_format builds its default file names from this setting, and the main routine
    // passes it on to copy_command_line_second, so it has to be written in this pass.
    registry.set_option_as<std::string>("cml::id_basepath", n.base_path);
    registry.set_option_as<std::string>("cml::shm_path", n.base_path + ".shm");
    registry.set_option_as<std::string>("cml::vcd_path", n.base_path + ".vcd");
    registry.set_option_as<std::string>("cml::sqlite_path", n.base_path + ".sqlite");
    registry.set_option_as<std::string>(
        "cml::init_dir", cl.has_option("initdir") ? cl.get_option_as<std::string>("initdir")
                                                  : n.base_path + ".init");

    // 2. Output requests; the implicit ones come last, so that the user's own win.
    std::vector<std::string> requests;
    if (cl.has_option("output"))
        requests = cl.get_option_as<std::vector<std::string>>("output");
    // process_output_format skips loops and misc_dir when their path is already set, and wavxmc
    // when cml::wavx is on. Placed first, these would displace a path the user gave for the same
    // format.
    for (char const* implicit : {"loops", "misc_dir", "wavxmc"})
        requests.emplace_back(implicit);

    // 3. Desert mode: also by the environment, whatever its value.
    if (cl.has_option("desert") || osprey::os::hasenv("VOLTAIC4_DESERT_MODE")) {
        glStdoutStr.output("Turning on desert mode. (spice3 output compatibility)\n\n");
        registry.set_option_as<bool>("cml::desert", true);
    }

    // 4. Plain copies.
    for (auto const& c : csPlainCopies) {
        if (!cl.has_option(c.name))
            continue;
        std::string const target = std::string("cml::") + c.name;
        switch (c.how) {
        case kind::text:
            registry.set_option_as<std::string>(target, cl.get_option_as<std::string>(c.name));
            break;
        case kind::presence:
            registry.set_option_as<bool>(target, true);
            break;
        case kind::boolean:
            registry.set_option_as<bool>(target, cl.get_option_as<bool>(c.name));
            break;
        case kind::integer:
            registry.set_option_as<int>(target, cl.get_option_as<int>(c.name));
            break;
        case kind::widened: {
            // Tested while still signed: -1 cast to std::uint64_t would be 18446744073709551615.
            // Zero is refused too.
            int const parts = cl.get_option_as<int>(c.name);
            // A count below 1 would become an enormous unsigned one.
            if (parts < 1) {
                glError.do_named_packet("CMDLINE-8", parts);
                osprey::main::exit(29);
            }
            registry.set_option_as<std::uint64_t>(target, static_cast<std::uint64_t>(parts));
            break;
        }
        }
    }
    // These options are in the table above as well, so their values are stored like the others and
    // the warning comes on top.
    for (char const* name : csWithoutEffect)
        if (written(cl, name))
            glWarning.do_named_packet("CMDLINE-10", "--" + std::string(name));
    return requests;
}

// Runs after the output plug-ins are loaded, so the values written here are not yet set while a
// plug-in loads. base_path is the cml::id_basepath of the first pass and places the job-farm
// directory.
void copy_command_line_second(osprey::command_line const& cl, osprey::options& registry,
                              simulation& sim, std::string const& base_path) {
    // 5. Two switches, always written.
    registry.set_option_as<bool>("cml::devicelist", cl.has_option("devicelist"));
    registry.set_option_as<bool>("cml::ef", cl.has_option("ef"));

    // 6. Circuit reduction.
    registry.set_option_as<bool>("cml::remove_short", cl.has_option("remove_short")
                                                          ? cl.get_option_as<bool>("remove_short")
                                                          : true);
    registry.set_option_as<bool>(
        "cml::reduction", cl.has_option("reduction") ? cl.get_option_as<bool>("reduction") : false);

    // 7. Selected changes.
    if (cl.has_option("changes")) {
        osprey::utils::range const r = read_run_list(cl, "changes");
        // Added to whatever selected_changes already holds; nothing is cleared.
        sim.selected_changes.insert(r.get_items().begin(), r.get_items().end());
    }

    // 8. Selected Monte Carlo runs: the text itself is the setting.
    if (cl.has_option("mcruns")) {
        (void)read_run_list(cl, "mcruns");
        // read_run_list was called for its check and its usage entry, so a malformed list ends the
        // process before this setting is made.
        registry.set_option_as<std::string>("cml::mcruns", cl.get_option_as<std::string>("mcruns"));
        registry.set_option_as<bool>("cml::resdb_skip_convert", true);
    }

    // 9. Job-farm run.
    if (cl.has_option("rjf")) {
        set_usage_entry("rjf", "y");
        // Checked before a directory is made, so a missing configuration leaves nothing behind on
        // disk.
        if (!cl.has_option("rjfcfg")) {
            glError.do_named_packet("CMDLINE-7");
            osprey::main::exit(29);
        }
        registry.set_option_as<bool>("cml::rjf", true);
        registry.set_option_as<std::string>("cml::rjfcfg", cl.get_option_as<std::string>("rjfcfg"));
        // With base_path "/w/a.cir" this is "/w/a.cir.rjf". It is made before "logs" and "resdb",
        // since both lie inside it.
        fs::path const job = base_path + ".rjf";
        osprey::os::make_dir(job.string());
        registry.set_option_as<std::string>("cml::rjf_dir", generic(job));
        registry.set_option_as<std::string>("cml::rjf_logs", generic(job / "logs"));
        osprey::os::make_dir((job / "logs").string());
        if (!cl.has_option("shared_resdb")) {
            registry.set_option_as<std::string>("cml::rjf_resdb", generic(job / "resdb"));
            // True for the directory made here for this job; a repository named by the user gets
            // false and is not created here.
            registry.set_option_as<bool>("cml::rjf_resdb_remove", true);
            osprey::os::make_dir((job / "resdb").string());
        } else {
            registry.set_option_as<std::string>("cml::rjf_resdb",
                                                cl.get_option_as<std::string>("shared_resdb"));
            registry.set_option_as<bool>("cml::rjf_resdb_remove", false);
        }
    }

    // 10. Last copies.
    if (cl.has_option("shared_resdb"))
        registry.set_option_as<std::string>("cml::shared_resdb",
                                            cl.get_option_as<std::string>("shared_resdb"));
    registry.set_option_as<bool>("cml::opmat",
                                 cl.has_option("opmat") ? cl.get_option_as<bool>("opmat") : false);
    // Without the option the seed is fixed, so the setting is the same from run to run.
    registry.set_option_as<int>("cml::rseed",
                                cl.has_option("rseed") ? cl.get_option_as<int>("rseed") : 123);
}

} // namespace voltaic
