/*
 * Enters the default values of the netlist options and run settings into an options registry.
 * Three tables pair names with values, and register_options sends them row by row through enter,
 * which leaves alone any option that already has a value. The C++ type of a table entry decides
 * the type under which its value is set. Two defaults are functions, called during registration
 * because they depend on the machine or the installation. The count functions at the end give the
 * table sizes.
 */
#include "voltaic/simulation/option_table.h"

#include "osprey/info.h"
#include "osprey/options.h"
#include "osprey/os/os.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace voltaic {

namespace {

// A default computed at registration (a processor count, a path under the installation).
using computed_count = std::uint64_t (*)();
using computed_text = std::string (*)();

// One option and its default. The literal's spelling matters, because it picks the alternative of
// the variant: 1.0 for curmax is a double and 8 for numdgt an int. Writing curmax as 1 would make
// it an integer option, and options_walker, which converts netlist text by the option's type,
// would then treat its values as integers.
struct row {
    // Points at a string literal, so the name lives as long as the program and needs no owner.
    char const* name;
    // The last two alternatives are pointers to functions without arguments. They delay the work
    // until enter visits the row, so filling the tables neither queries the processor nor looks up
    // a path.
    std::variant<bool, int, double, char const*, computed_count, computed_text> value;
};

// Default for cml::num_parts. It is called only if that option is still unset, so an earlier
// explicit count also saves the query.
std::uint64_t processor_count() {
    return osprey::os::get_num_cpus();
}

// The mixed-signal configuration shipped with the installation.
std::string ams_config_path() {
    // The root is read when the option is registered and its value is then fixed in the option.
    // generic_string writes forward slashes on every platform, so a root of /opt/sim gives
    // /opt/sim/etc/ams.cfg, and on Windows the separators come out the same way.
    return (std::filesystem::path(osprey::info::instance().get_root()) / "etc" / "ams.cfg")
        .generic_string();
}

// Netlist options, by name. Keep each group sorted.
row const nsNetlistOptions[] = {
    // Numbers.
    {"abstol", 1e-12},
    {"capmax", 0.001},
    {"curmax", 1.0},
    {"device_gmin", 1e-12},
    {"filter_abstol", 1e-12},
    {"filter_iabstol", 1e-12},
    {"filter_qabstol", 1e-20},
    {"filter_reltol", 1e-5},
    {"filter_tol", 5e-8},
    {"filter_vabstol", 1e-6},
    {"geq", 1000.0},
    {"geq_isspice", 1.0},
    {"geq_pspice", 500.0},
    {"gmin", 1e-12},
    {"iabstol", 1e-12},
    {"init_vbe", 0.7},
    {"init_vgs", 0.7},
    {"lone", 3.5},
    {"lthresh", 1.5},
    {"lzero", 0.3},
    {"maxmos_dim", 10000.0},
    {"min_start_phase", -180.0},
    {"minmos_dim", 0.01},
    {"nl_dev_gmax", 1e6},
    {"pivabs", 1e-13},
    {"pivrel", 0.001},
    {"pst_ramp_time", 1e6},
    {"pst_stop_time", 1e14},
    {"pwl_smooth", 0.5},
    {"reltol", 1e-4},
    {"resmax", 1e6},
    {"rmin", 1e-6},
    {"round_abstol", 1e-13},
    {"round_reltol", 0.03125},
    {"rshunt", -1.0},
    {"rthresh", 1e-12},
    {"temp_scale_tol", 100.0},
    {"tempmax", 0.0},
    {"tnom", 27.0},
    {"vabstol", 1e-6},
    {"vccs_cmin", 1e-12},
    {"voltmax", 50.0},
    // Integers.
    {"algdc", -1},
    {"diag_damp", 1},
    {"dispfreq", -100},
    {"fillctrl", 10},
    {"fixed_biased_dev", 1},
    {"itl1", 300},
    {"itl2", 300},
    {"numdgt", 8},
    {"ox_bsim3_noise", 1},
    {"psfxl_flush_interval", 300},
    {"psfxl_init_flush_interval", 300},
    {"psfxl_max_flush_interval", 1200},
    {"pst_iterations", 15},
    {"pst_points", 20000},
    {"pst_resets", 100},
    {"random_seed", 123},
    // Booleans.
    {"adaptive_extrapolation", false},
    {"allow_dangling_nets", true},
    {"allow_neg_rlc", false},
    {"asserts_device_centric", true},
    {"autodc", true},
    {"cap", false},
    {"check_dcmax", true},
    {"check_pnjunc", true},
    {"create_bridge_points", false},
    {"dcnode", false},
    {"dcnode_resist", false},
    {"debug_signals", false},
    {"digital_allowx", false},
    {"expression_selftesting", false},
    {"filter", true},
    {"force_selfheating", false},
    {"hold_ic", false},
    {"ignore_output_lte", false},
    {"list", false},
    {"mextram_fex", true},
    {"mod", false},
    {"new_fet_limiting", false},
    {"node", false},
    {"nport_fft", false},
    {"op", false},
    {"parallel_gmin", false},
    {"partial_op", false},
    {"psf_legacy_mode", false},
    {"pst_skip_newton", false},
    {"res_limiting", true},
    {"skip_tranop", false},
    {"src_squelching", true},
    {"stick_slip_limiting", true},
    {"subckt", false},
    {"table_fit", false},
    {"tpunch_small_signal", false},
    {"tran_limiting", false},
    {"tranac", false},
    {"vcvs_gmin", true},
    // Texts.
    {"breakpoint", "broken"},
    {"dangling_devices", "prune"},
    {"filter_alg", "deviation"},
    {"isolated_nets", "error"},
    {"kcl_check", "on"},
    {"kcl_node_list", "selective"},
    {"laplace", "fitting"},
    {"lte_check", "selective"},
    {"matrix_ordering", "markowitz"},
    {"matrix_reordering", "basic"},
    {"mextram_clip", "error"},
    {"punch_select", "error"},
    {"simenv", "artist"},
    {"simenv_tool", "VoltaicD"},
};

// Run settings: the command line and the output requests as every part of the system sees them.
row const nsRunSettings[] = {
    {"cml::ac_testmode", 0},
    {"cml::aged_path", ""},
    {"cml::altiumcsv", false},
    {"cml::altiumcsv_path", ""},
    {"cml::ascii", false},
    {"cml::ascii_path", ""},
    {"cml::asserts_path", ""},
    {"cml::check", false},
    {"cml::csdf", false},
    {"cml::csdf_flavor", "voltaic"},
    {"cml::csdf_path", ""},
    {"cml::ctrl_node", 0},
    {"cml::debug", 0},
    {"cml::desert", false},
    {"cml::devicelist", false},
    {"cml::diag_pivot", true},
    {"cml::digcfg", &ams_config_path},
    {"cml::digres", "detailed"},
    {"cml::digsim", "irun"},
    {"cml::dmuonly", false},
    {"cml::dump_bsmp_before", ""},
    {"cml::ef", false},
    {"cml::fs", true},
    {"cml::ftsx", ""},
    {"cml::ftsx_lib", ""},
    {"cml::ftsx_mode", false},
    {"cml::guess", false},
    {"cml::init_internal", true},
    {"cml::krylov_enable", false},
    {"cml::loops_path", ""},
    {"cml::mat_cond", false},
    {"cml::matrix_debug", ""},
    {"cml::matrix_dump_format", ""},
    {"cml::matrix_testing", false},
    {"cml::mcruns", ""},
    {"cml::memory", -1},
    {"cml::misc_base", ""},
    {"cml::node_debug", ""},
    {"cml::none", false},
    {"cml::noturbo", false},
    {"cml::num_parts", &processor_count},
    {"cml::opmat", false},
    {"cml::opt_step", false},
    {"cml::pms", "off"},
    {"cml::previewsource", false},
    {"cml::print_fourier", true},
    {"cml::print_measures", true},
    {"cml::psdat", false},
    {"cml::psdat_path", ""},
    {"cml::psf", false},
    {"cml::psf_format", "binary"},
    {"cml::psf_path", ""},
    {"cml::psf_upper_case", false},
    {"cml::psfop", false},
    {"cml::psfsimid", "Voltaic4"},
    {"cml::pst_debug", false},
    {"cml::punch", false},
    {"cml::punch_format", "binary"},
    {"cml::punch_path", ""},
    {"cml::reduction", false},
    {"cml::remove_short", true},
    {"cml::resdb", false},
    {"cml::resdb_monte_carlo_only", true},
    {"cml::resdb_path", ""},
    {"cml::resdb_skip_convert", false},
    {"cml::resdbperf", false},
    {"cml::restart", ""},
    {"cml::rjf", false},
    {"cml::rjf_dir", ""},
    {"cml::rjf_logs", ""},
    {"cml::rjf_resdb", ""},
    {"cml::rjf_resdb_remove", false},
    {"cml::rjfcfg", ""},
    {"cml::rseed", 123},
    {"cml::sgdf", false},
    {"cml::sgdf_path", ""},
    {"cml::sgdf_tool", "Voltaic"},
    {"cml::shared_resdb", ""},
    {"cml::shm", false},
    {"cml::shm_path", ""},
    {"cml::shorted_node", false},
    {"cml::stats", false},
    {"cml::stopbefore", ""},
    {"cml::testmode", 0},
    {"cml::va_no_ramping", false},
    {"cml::vavo", false},
    {"cml::vavo_path", ""},
    {"cml::vcd", false},
    {"cml::vcd_path", ""},
    {"cml::verbose", false},
    {"cml::wavx", false},
    {"cml::wavx_format", "binary"},
    {"cml::wavx_monte_carlo_only", false},
    {"cml::wavx_path", ""},
};

// Run names the simulator's main routine works out from the first netlist. They are entered
// empty here only so that engine code run without the simulator (tests, benchmarks) finds them;
// a run sets them before anything reads them.
row const nsRunNames[] = {
    {"cml::id_basepath", ""},
    {"cml::init_dir", ""},
};

// Enters one row. The registry is searched once, and the reference found or created there serves
// both the state test and the assignment.
void enter(osprey::options& registry, row const& r) {
    // One look-up: an option given a value before (by the command line, a plug-in) keeps it.
    auto& o = registry.get_or_create(r.name);
    // If cml::rseed was already given as 7, the 123 in the table is ignored. Returning before the
    // visit also means that a computed default is not evaluated for nothing.
    if (o.get_state() != osprey::option::unset)
        return;
    // The first value an option receives becomes its default.
    std::visit(
        [&](auto const& v) {
            using T = std::decay_t<decltype(v)>;
            // v arrives as a const reference, so T is the decayed type, without which none of
            // these comparisons would match. Texts are stored as std::string rather than as bare
            // pointers, and the computed kinds are called and their results stored. The final
            // branch takes bool, int and double as they are: numdgt is set as the int 8, tnom as
            // the double 27.0 and autodc as the bool true. An alternative added to the variant
            // would also land in that last branch, so give it a branch of its own if it needs
            // converting.
            if constexpr (std::is_same_v<T, char const*>)
                o.set_value_as<std::string>(v, false);
            else if constexpr (std::is_same_v<T, computed_count>)
                o.set_value_as<std::uint64_t>(v(), false);
            else if constexpr (std::is_same_v<T, computed_text>)
                o.set_value_as<std::string>(v(), false);
            else
                o.set_value_as<T>(v, false);
        },
        r.value);
}

} // namespace

// Has to run before a netlist's option statements are applied to the same registry, because
// options_walker drops names it cannot find there. It should also come after any early source of
// values, such as the command line, whose settings enter then respects. Netlist options have plain
// names, while both run tables use the cml:: prefix, so the tables do not overlap.
void register_options(osprey::options& registry) {
    for (auto const& r : nsNetlistOptions)
        enter(registry, r);
    for (auto const& r : nsRunSettings)
        enter(registry, r);
    for (auto const& r : nsRunNames)
        enter(registry, r);
}

// Taken from the array itself, so it follows any edit of the table. It counts rows, not what the
// registry holds, which may include options from elsewhere.
std::size_t netlist_option_count() {
    return std::size(nsNetlistOptions);
}
// Rows with a computed default count like the others.
std::size_t run_setting_count() {
    return std::size(nsRunSettings);
}
// Counted apart from the run settings, since these names only hold a place until a run fills them
// in.
std::size_t run_name_count() {
    return std::size(nsRunNames);
}

} // namespace voltaic
