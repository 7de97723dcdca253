#include "voltaic/option_table.h"

#include "osprey/options.h"
#include "osprey/os/os.h"

#include <cstdint>
#include <string>
#include <variant>

namespace voltaic {

namespace {

// A default computed at registration (a processor count, a path under the installation).
using computed_count = std::uint64_t (*)();

struct row {
    char const* name;
    std::variant<bool, int, double, char const*, computed_count> value;
};

std::uint64_t processor_count() { return osprey::os::get_num_cpus(); }

// Netlist options, by name. Keep each group sorted.
row const nsNetlistOptions[] = {
    // Numbers.
    {"capmax", 0.001},
    {"curmax", 1.0},
    {"device_gmin", 1e-12},
    {"geq", 1000.0},
    {"geq_isspice", 1.0},
    {"geq_pspice", 500.0},
    {"gmin", 1e-12},
    {"iabstol", 1e-12},
    {"lone", 3.5},
    {"lthresh", 1.5},
    {"lzero", 0.3},
    {"maxmos_dim", 10000.0},
    {"minmos_dim", 0.01},
    {"pivrel", 0.001},
    {"pwl_smooth", 0.5},
    {"pst_ramp_time", 1e6},
    {"pst_stop_time", 1e14},
    {"reltol", 1e-4},
    {"resmax", 1e6},
    {"rmin", 1e-6},
    {"rshunt", -1.0},
    {"rthresh", 1e-12},
    {"temp_scale_tol", 100.0},
    {"tempmax", 0.0},
    {"tnom", 27.0},
    {"vabstol", 1e-6},
    {"vccs_cmin", 0.0}, // F across table-controlled current sources of the PSpice dialects
    {"voltmax", 50.0},
    // Integers.
    {"algdc", -1},
    {"diag_damp", 1},
    {"fillctrl", 10},
    {"fixed_biased_dev", 1},
    {"itl1", 300},
    {"itl2", 300},
    {"numdgt", 8},
    {"pst_iterations", 15},
    {"pst_points", 20000},
    {"pst_resets", 100},
    // Booleans.
    {"allow_dangling_nets", true},
    {"allow_neg_rlc", false},
    {"asserts_device_centric", true},
    {"autodc", true},
    {"cap", false},
    {"check_dcmax", true},
    {"check_pnjunc", true},
    {"dcnode", false},
    {"dcnode_resist", false},
    {"force_selfheating", false},
    {"ignore_output_lte", false},
    {"list", false},
    {"mod", false},
    {"new_fet_limiting", false},
    {"node", false},
    {"op", false},
    {"parallel_gmin", false},
    {"pst_skip_newton", false},
    {"res_limiting", true},
    {"src_squelching", true},
    {"stick_slip_limiting", true},
    {"subckt", false},
    {"table_fit", false},
    {"tpunch_small_signal", false},
    {"tranac", false},
    {"vcvs_gmin", false}, // a gmin conductance across nonlinear vcvs outputs
    // Texts.
    {"dangling_devices", "prune"},
    {"isolated_nets", "error"},
    {"kcl_check", "on"},
    {"kcl_node_list", "selective"},
    {"laplace", "fitting"},
    {"matrix_reordering", "basic"},
    {"punch_select", "error"},
};

// Run settings: the command line and the output requests as every part of the system sees them.
row const nsRunSettings[] = {
    {"cml::aged_path", ""},
    {"cml::devicelist", false},
    {"cml::asserts_path", ""},
    {"cml::diag_pivot", true},
    {"cml::debug", 0},
    {"cml::dump_bsmp_before", ""},
    {"cml::ef", false},
    {"cml::fs", true},
    {"cml::guess", false},
    {"cml::id_basepath", ""},
    {"cml::init_dir", ""},
    {"cml::init_internal", true},
    {"cml::krylov_enable", false},
    {"cml::mat_cond", false},
    {"cml::matrix_debug", ""},
    {"cml::matrix_dump_format", ""},
    {"cml::matrix_testing", false},
    {"cml::memory", 0},
    {"cml::misc_base", ""},
    {"cml::node_debug", ""},
    {"cml::num_parts", &processor_count},
    {"cml::opmat", false},
    {"cml::pms", "off"},
    {"cml::previewsource", false},
    {"cml::pst_debug", false},
    {"cml::reduction", false},
    {"cml::remove_short", true},
    {"cml::restart", ""},
    {"cml::rseed", 123},
    {"cml::stats", false},
    {"cml::testmode", 0},
    {"cml::vavo", false},
    {"cml::vavo_path", ""},
};

void enter(osprey::options& registry, row const& r) {
    auto* present = registry.find(r.name);
    if (present != nullptr && present->get_state() != osprey::option::unset) return;
    auto& o = registry.get_or_create(r.name);
    // The first value an option receives becomes its default.
    std::visit(
        [&](auto const& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, char const*>) o.set_value_as<std::string>(v, false);
            else if constexpr (std::is_same_v<T, computed_count>) o.set_value_as<std::uint64_t>(v(), false);
            else o.set_value_as<T>(v, false);
        },
        r.value);
}

} // namespace

void register_options(osprey::options& registry) {
    for (auto const& r : nsNetlistOptions) enter(registry, r);
    for (auto const& r : nsRunSettings) enter(registry, r);
}

std::size_t netlist_option_count() { return std::size(nsNetlistOptions); }
std::size_t run_setting_count() { return std::size(nsRunSettings); }

} // namespace voltaic
