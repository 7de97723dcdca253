/*
 * Sets the simulator up before a run: builds the Boost option groups and hands them to the shared
 * command line, fills the exit-code table, and exports environment variables. initialise_simulator
 * ties these steps together and also loads two plug-ins, names the program, registers option
 * defaults and prepares the usage record. The results live in process-wide osprey singletons and
 * in the environment, not in objects kept here. The small helpers at the top fix how each kind of
 * option takes its value, so a group's table needs only a name, a helper and a text.
 */
#include "simulator_options.h"

#include "usage_record.h"

#include <voltaic/simulation/option_table.h>

#include <osprey/command_line.h>
#include <osprey/exit_code.h>
#include <osprey/info.h>
#include <osprey/options.h>
#include <osprey/os/os.h>
#include <osprey/plugin_manager.h>
#include <osprey/temp_files.h>

#include <boost/program_options.hpp>

#include <string>
#include <utility>
#include <vector>

namespace voltaic {

namespace po = boost::program_options;

namespace {

// A switch is present only when given, so that a presence test tells whether the user wrote it.
po::typed_value<bool>* presence() {
    // zero_tokens stops the switch from swallowing the next word: in "--verbose rc.vlt" the
    // netlist remains a bare argument. Unlike Boost's bool_switch there is no default of false,
    // which would make the option present in every run.
    return po::value<bool>()->zero_tokens()->implicit_value(true, "");
}
po::typed_value<std::string>* text() {
    // Any text passes here, so a malformed value is not caught while the command line is parsed.
    return po::value<std::string>();
}
po::typed_value<int>* integer() {
    // Boost rejects a word that is not a whole integer, so "--num_parts two" is a parse error.
    return po::value<int>();
}
po::typed_value<bool>* boolean() {
    // Needs a value, unlike presence(), so the user can also state "off": "--reduction 0" differs
    // from leaving the option out.
    return po::value<bool>();
}
po::typed_value<std::vector<std::string>>* texts() {
    // Each occurrence takes one word, since multitoken is not set: "-o csdf rc.vlt" leaves rc.vlt
    // as an input, and two outputs need two "-o". composing() adds values from a later stored
    // source instead of ignoring them.
    return po::value<std::vector<std::string>>()->composing();
}

// Boost lays a group out at its default line length with the descriptions at half of it.
po::options_description group(char const* title) {
    unsigned const width = po::options_description::m_default_line_length;
    // The last argument is the least width kept for descriptions; Boost requires it to be smaller
    // than the line length, which half of it satisfies.
    return po::options_description(title, width, width / 2);
}

} // namespace

void declare_command_line() {
    auto& cl = osprey::command_line::instance();
    cl.set_usage("<input> [ opts ]");

    // clang-format off
    auto file = group("File Options");
    // The positional entry further down refers to "input" by name, with -1 for an unlimited count,
    // so "a.vlt b.vlt" fills the same vector as "-i a.vlt -i b.vlt". Renaming the option means
    // renaming it there as well.
    file.add_options()
        ("input,i", texts(), "Input netlists.  arg can be: [<parser>://]<path>")
        ("output,o", texts(), "Output files.  arg can be: <format>[://<path>]")
        ("initdir", text(), "Init file cache directory.")
        ("id", text(), "Unique name prefix for output file names.")
        ("shared_resdb", text(), "Path to a shared RESDB location for parallel runs to concurrently write data into.");

    auto output = group("Output Options");
    // The two print options take 0 or 1, so a user can turn them off explicitly; the switches in
    // this group can only be turned on.
    output.add_options()
        ("accuracy_settings", presence(), "Print the transient accuracy settings and exit.")
        ("ctrl_node", integer(), "display controlling node")
        ("devicelist", presence(), "Create element_listing and model_listing files")
        ("net_assertions", text(), "Net name based assertions.")
        ("print_fourier", boolean(), "Print fourier analysis results to stdout. (arg:0 or 1)")
        ("print_measures", boolean(), "Print .measure result points to stdout. (arg:0 or 1)")
        ("verbose", presence(), "Run in verbose mode");

    auto debug = group("Debug Options");
    // Two integers here have an implicit value: a bare "--debug" means 1 and a bare "--memory"
    // means 2, while leaving them out stores nothing.
    debug.add_options()
        ("ac_testmode", integer(), "ac matrix solver test mode")
        ("sgdf_tool", text(), "SGDF simulator/tool name.")
        ("desert", presence(), "spice3 output compatibility for comparison purposes")
        ("debug", integer()->implicit_value(1), "print out debug information")
        ("dmuonly", presence(), "run dmu only while turning off other turbo algorithms")
        ("dump_bsmp_before", text(), "dump bsmp matrix at various point")
        ("enable_sigfpe", presence(), "Generate SIGFPE signal for floating point math errors.")
        ("fs", boolean(), "fast setup option")
        ("guess", boolean(), "Use the solution in guess.dat as a starting point for Newton.")
        ("init_internal", boolean(), "allow to initialize internal nodes")
        ("krylov_enable", boolean(), "Krylov method enable")
        ("mat_cond", boolean(), "check the residual of the linear system")
        ("matrix_debug", text(), "matrix debugging")
        ("matrix_dump_format", text(), "matrix dump format")
        ("matrix_testing", boolean(), "matrix testing")
        ("diag_pivot", boolean(), "diagonal pivoting enable")
        ("memory", integer()->implicit_value(2), "memory stats")
        ("node_debug", text(), "node debugging")
        ("notrap", presence(), "Do not trap errors in the code flow.")
        ("noturbo", presence(), "disable all the turbo algorithms")
        ("num_parts", integer(), "number of partitions")
        ("opmat", boolean(), "output matrices at the operating point")
        ("opt_step", presence(), "optimal time stepping")
        ("previewsource", presence(), "preview independent sources")
        ("pms", text(), "partition matrix solver (on/off/auto)")
        ("psf_upper_case", boolean(), "change PSF signal names to upper case")
        ("psfsimid", text(), "PSF simulator name.")
        ("pst_debug", presence(), "run time and iteration stats")
        ("rseed", integer(), "seed for random sequence")
        ("savetmpdir", presence(), "Copy the temp files at the end of the run.")
        ("shorted_node", boolean(), "bypass KCL check on near shorted nodes")
        ("stats", presence(), "run time and iteration stats")
        ("testmode", integer(), "matrix solver test mode")
        ("va_no_ramping", presence(), "disable src scaling for veriloga modules");

    auto control = group("Control Flow Options");
    // The selections for changes and mcruns stay plain strings at this stage; nothing here checks
    // their syntax.
    control.add_options()
        ("check", presence(), "Verify the netlist without running the simulation")
        ("changes", text(), "Selective list of changes to run in the simulation.")
        ("mcruns", text(), "Selective list of Monte Carlo runs to run in the simulation.")
        ("reduction", boolean(), "Network reduction")
        ("remove_short", boolean(), "Remove shorted device during expansion")
        ("restart", text(), "Restore the transient run using the restart file")
        ("rjf", presence(), "Split changes and Monte Carlo runs into separate RJF jobs.")
        ("rjfcfg", text(), "RJF config file for controlling available resources.")
        ("stopbefore", text(), "Stop the simulation before analysis");

    auto ams = group("AMS Options");
    // digsim is the one option with a default, so a presence test finds it in every run; Boost's
    // defaulted() tells whether the user wrote it.
    ams.add_options()
        ("digsim", text()->default_value("irun"), "The AMS digital simulator.")
        ("digcfg", text(), "The AMS config file.")
        ("digres", text(), "The AMS discipline resolution mode: basic or detailed");

    // clang-format on

    cl.get_positional().add("input", -1);
    cl.add_group(file);
    cl.add_group(output);
    cl.add_group(control);
    cl.add_group(ams);
    cl.add_unlisted_group(debug);
}

void set_exit_codes() {
    // Only the meanings are stored here; the code that ends the run picks the number. For example,
    // a violated assertion of level error ends with 36. The numbers run from 21 to 41 without a
    // gap.
    static std::pair<int, char const*> const codes[] = {
        {21, "Error parsing netlist."},
        {22, "Error expanding circuit."},
        {23, "Error initializing matrix."},
        {24, "Error running analysis."},
        {25, "Error writing final output."},
        {26, "Caught Segmentation Fault (SIGSEGV)."},
        {27, "Caught Floating Point Error (SIGFPE)."},
        {28, "Caught unhandled exception."},
        {29, "Bad command line argument."},
        {30, "User interrupt."},
        {31, "Failed to get DC convergence."},
        {32, "Failed to get initial transient convergence."},
        {33, "Failed to get transient convergence."},
        {34, "Error due to unsupported features."},
        {35, "Exit requested by co-simulator."},
        {36, "Failure due to .assert violation."},
        {37, "Failure in processing output during analysis."},
        {38, "Failure during tpunch small signal analysis."},
        {39, "Out of memory."},
        // The stored text is what scripts have matched for years; it stays as it is.
        {40, "Mulitple failures due when running changes."},
        {41, "Failure setting up MonteCarlo."},
    };
    auto& table = osprey::exit_code::instance();
    // The texts are string literals, so the pointers stay valid for the whole process.
    for (auto const& [code, meaning] : codes)
        table.set_meaning(code, meaning);
}

void set_environment() {
    std::string const root = osprey::info::instance().get_root();
    std::string const platform = osprey::os::get_platform();
    osprey::os::setenv("_VOLTAIC_BASE", root);
    osprey::os::setenv("_VOLTAIC_CPU", platform);
    // Joined from the two values above: root "/r" and platform "p" give "/r/lib/p".
    osprey::os::setenv("_VOLTAIC_LD_LIB_PATH", root + "/lib/" + platform);
    osprey::os::setenv("SIMULATOR", csProgramName);
}

// Returns 1 on every path that reaches the end, even when a plug-in failed to load, so the result
// does not tell whether the output plug-ins are there.
int initialise_simulator() {
    auto& plugins = osprey::plugin_manager::instance();
    // Failures are reported by the manager; the run goes on without them.
    (void)plugins.load_plugin("voltaic_output_std");
    (void)plugins.load_plugin("granite");

    auto& run_info = osprey::info::instance();
    run_info.set_program_name(csProgramName);
    run_info.set_version(csProgramVersion);
    auto& temp = osprey::temp_files::instance();
    // The prefix is set only while the manager still accepts one; otherwise the run keeps the
    // prefix it has.
    if (temp.can_set_prefix())
        temp.set_prefix(csProgramName);

    declare_command_line();
    set_exit_codes();
    register_options(osprey::options::instance());
    set_environment();
    // The keys are allowed during init, ahead of the entries that the run sets.
    configure_alf();
    return 1;
}

} // namespace voltaic
