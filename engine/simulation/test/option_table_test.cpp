// The engine's option table: every name reads back with the type its readers ask for, the
// defaults the engine depends on, and registration that never overrides a value.
#include "voltaic/simulation/option_table.h"

#include "osprey/exceptions.h"
#include "osprey/options.h"
#include "osprey/os/os.h"

#include <gtest/gtest.h>

// Pins down the contract of the option table that voltaic::register_options fills. Four tests each
// build their own osprey::options object, register into it and read back through get_option_as, so
// no value set in one test reaches another through that object. The first walks lists of names
// grouped by read type and reconciles their number with the table's own counts; two others compare
// defaults with literal values. The remaining one sets values before and between two
// registrations, because the order of setting and registering must not matter to the value a
// reader gets.
TEST(option_table, every_name_reads_with_its_readers_type) {
    osprey::options reg;
    voltaic::register_options(reg);
    // Names read as double. The list a name stands in is itself the assertion: a stored type must
    // match the requested one, so moving "gmin" from here to the integers would make its read
    // throw, as the invalid_option_type check at the end of this test shows.
    char const* const numbers[] = {"capmax",          "device_gmin",   "geq",
                                   "geq_isspice",     "geq_pspice",    "gmin",
                                   "iabstol",         "maxmos_dim",    "minmos_dim",
                                   "pivrel",          "pwl_smooth",    "pst_ramp_time",
                                   "pst_stop_time",   "resmax",        "rmin",
                                   "rshunt",          "rthresh",       "temp_scale_tol",
                                   "tempmax",         "tnom",          "lone",
                                   "lthresh",         "lzero",         "curmax",
                                   "reltol",          "vabstol",       "voltmax",
                                   "abstol",          "filter_abstol", "filter_iabstol",
                                   "filter_qabstol",  "filter_reltol", "filter_tol",
                                   "filter_vabstol",  "init_vbe",      "init_vgs",
                                   "min_start_phase", "nl_dev_gmax",   "pivabs",
                                   "round_abstol",    "round_reltol",  "vccs_cmin"};
    // Names read as int. A whole-number option does not double as a floating-point one:
    // "fixed_biased_dev" reads as int here, and the last test expects the same name to throw when
    // read as double. Changing a row's type therefore means moving its name and changing its
    // readers together.
    char const* const integers[] = {"diag_damp",
                                    "fillctrl",
                                    "fixed_biased_dev",
                                    "itl1",
                                    "itl2",
                                    "numdgt",
                                    "pst_iterations",
                                    "pst_points",
                                    "pst_resets",
                                    "cml::testmode",
                                    "cml::memory",
                                    "algdc",
                                    "cml::debug",
                                    "cml::rseed",
                                    "dispfreq",
                                    "ox_bsim3_noise",
                                    "psfxl_flush_interval",
                                    "psfxl_init_flush_interval",
                                    "psfxl_max_flush_interval",
                                    "random_seed",
                                    "cml::ac_testmode",
                                    "cml::ctrl_node"};
    // Names read as bool. Similar names do not imply the same type, so go by how the option is
    // read: "cml::pst_debug" is a bool while "cml::debug" is an int and "cml::matrix_debug" is
    // text, and "cml::punch" is a bool while "cml::punch_path" is text.
    char const* const booleans[] = {"allow_dangling_nets",
                                    "allow_neg_rlc",
                                    "cap",
                                    "check_dcmax",
                                    "check_pnjunc",
                                    "dcnode",
                                    "dcnode_resist",
                                    "ignore_output_lte",
                                    "list",
                                    "mod",
                                    "node",
                                    "op",
                                    "parallel_gmin",
                                    "pst_skip_newton",
                                    "res_limiting",
                                    "src_squelching",
                                    "stick_slip_limiting",
                                    "subckt",
                                    "table_fit",
                                    "cml::diag_pivot",
                                    "cml::ef",
                                    "cml::fs",
                                    "cml::guess",
                                    "cml::init_internal",
                                    "cml::krylov_enable",
                                    "cml::mat_cond",
                                    "cml::previewsource",
                                    "cml::pst_debug",
                                    "cml::reduction",
                                    "cml::remove_short",
                                    "cml::stats",
                                    "cml::matrix_testing",
                                    "tpunch_small_signal",
                                    "tranac",
                                    "cml::devicelist",
                                    "asserts_device_centric",
                                    "cml::vavo",
                                    "autodc",
                                    "force_selfheating",
                                    "new_fet_limiting",
                                    "cml::opmat",
                                    "adaptive_extrapolation",
                                    "create_bridge_points",
                                    "debug_signals",
                                    "digital_allowx",
                                    "expression_selftesting",
                                    "filter",
                                    "hold_ic",
                                    "mextram_fex",
                                    "nport_fft",
                                    "partial_op",
                                    "psf_legacy_mode",
                                    "skip_tranop",
                                    "tran_limiting",
                                    "vcvs_gmin",
                                    "cml::altiumcsv",
                                    "cml::ascii",
                                    "cml::check",
                                    "cml::csdf",
                                    "cml::desert",
                                    "cml::dmuonly",
                                    "cml::ftsx_mode",
                                    "cml::none",
                                    "cml::noturbo",
                                    "cml::opt_step",
                                    "cml::print_fourier",
                                    "cml::print_measures",
                                    "cml::psdat",
                                    "cml::psf",
                                    "cml::psf_upper_case",
                                    "cml::psfop",
                                    "cml::punch",
                                    "cml::resdb",
                                    "cml::resdb_monte_carlo_only",
                                    "cml::resdb_skip_convert",
                                    "cml::resdbperf",
                                    "cml::rjf",
                                    "cml::rjf_resdb_remove",
                                    "cml::sgdf",
                                    "cml::shm",
                                    "cml::shorted_node",
                                    "cml::va_no_ramping",
                                    "cml::vcd",
                                    "cml::verbose",
                                    "cml::wavx",
                                    "cml::wavx_monte_carlo_only"};
    // Names read as std::string. Besides paths and formats, these include options that select a
    // mode by word, such as "matrix_ordering" with "markowitz" or "cml::pms" with "off". The
    // latter looks like a switch but would fail a bool read.
    char const* const texts[] = {"dangling_devices",
                                 "isolated_nets",
                                 "kcl_node_list",
                                 "laplace",
                                 "punch_select",
                                 "cml::dump_bsmp_before",
                                 "cml::matrix_debug",
                                 "cml::misc_base",
                                 "cml::node_debug",
                                 "cml::pms",
                                 "cml::restart",
                                 "cml::id_basepath",
                                 "cml::matrix_dump_format",
                                 "cml::aged_path",
                                 "cml::init_dir",
                                 "cml::asserts_path",
                                 "cml::vavo_path",
                                 "kcl_check",
                                 "matrix_ordering",
                                 "matrix_reordering",
                                 "breakpoint",
                                 "filter_alg",
                                 "lte_check",
                                 "mextram_clip",
                                 "simenv",
                                 "simenv_tool",
                                 "cml::altiumcsv_path",
                                 "cml::ascii_path",
                                 "cml::csdf_flavor",
                                 "cml::csdf_path",
                                 "cml::digcfg",
                                 "cml::digres",
                                 "cml::digsim",
                                 "cml::ftsx",
                                 "cml::ftsx_lib",
                                 "cml::loops_path",
                                 "cml::mcruns",
                                 "cml::psdat_path",
                                 "cml::psf_format",
                                 "cml::psf_path",
                                 "cml::psfsimid",
                                 "cml::punch_format",
                                 "cml::punch_path",
                                 "cml::resdb_path",
                                 "cml::rjf_dir",
                                 "cml::rjf_logs",
                                 "cml::rjf_resdb",
                                 "cml::rjfcfg",
                                 "cml::sgdf_path",
                                 "cml::sgdf_tool",
                                 "cml::shared_resdb",
                                 "cml::shm_path",
                                 "cml::stopbefore",
                                 "cml::vcd_path",
                                 "cml::wavx_format",
                                 "cml::wavx_path"};
    // Counts reads, not distinct names, so each name has to be listed exactly once: a repeated
    // entry would raise the total without covering another row.
    std::size_t n = 0;
    // The read is passed in as a callable because the requested type is a template argument of
    // get_option_as: each loop supplies a lambda fixed to one type, and the counting and reporting
    // stay in one place. Both n and the lambdas' reg are captured by reference, so all loops add
    // to the same total and read the same table.
    auto check = [&](char const* name, auto read) {
        // Counted before the read, so a name that throws still enters the total. A wrong type then
        // shows up as a failure for that name alone and does not also upset the count comparison
        // below.
        ++n;
        // EXPECT_NO_THROW does not end the test, so one run reports every mismatched name, with
        // the streamed name telling which loop entry failed.
        EXPECT_NO_THROW(read(name)) << name;
    };
    for (auto const* name : numbers)
        check(name, [&](char const* k) { (void)reg.get_option_as<double>(k); });
    for (auto const* name : integers)
        check(name, [&](char const* k) { (void)reg.get_option_as<int>(k); });
    for (auto const* name : booleans)
        check(name, [&](char const* k) { (void)reg.get_option_as<bool>(k); });
    for (auto const* name : texts)
        check(name, [&](char const* k) { (void)reg.get_option_as<std::string>(k); });
    // The one option read as an unsigned 64-bit integer, so it is checked directly instead of
    // through a list. It adds the last one to the total: 42 doubles, 22 ints, 86 bools and 56
    // strings make 206, and this read makes 207.
    check("cml::num_parts", [&](char const* k) { (void)reg.get_option_as<std::uint64_t>(k); });
    // Every row is listed above: a new row must say how it is read.
    EXPECT_EQ(n, voltaic::netlist_option_count() + voltaic::run_setting_count() +
                     voltaic::run_name_count());
    // The sum above compares the lists with the sizes the table reports; this compares them with
    // what actually arrived in the options object. A row that is counted but not registered would
    // pass the first and fail here.
    EXPECT_EQ(reg.names().size(), n);
    // Asking for the wrong type must throw rather than convert, since a silent conversion to int
    // would turn the 1e-12 default of "gmin" into 0. The strictness also gives the typed loops
    // above their meaning.
    EXPECT_THROW((void)reg.get_option_as<int>("gmin"), osprey::invalid_option_type);
    // An unregistered name must throw as well, so a misspelt name in a reader cannot quietly yield
    // a zero or an empty value.
    EXPECT_THROW((void)reg.get_option_as<double>("no_such_option"), osprey::invalid_option);
}

// Only registration runs before these reads, so each value is the plain default. Doubles are
// compared exactly, without a tolerance, which works because a default is expected to be the very
// same constant as the literal here. Changing a default in the table means changing it here too,
// after checking the engine code that relies on it.
TEST(option_table, defaults_the_engine_depends_on) {
    osprey::options reg;
    voltaic::register_options(reg);
    EXPECT_EQ(reg.get_option_as<double>("rshunt"), -1.0); // no shunts unless asked for
    // The three geq options have separate defaults, 1000, 500 and 1, so a reader that picks the
    // wrong name gets a value off by a factor of 2 to 1000 with no error to show for it.
    EXPECT_EQ(reg.get_option_as<double>("geq"), 1000.0);
    EXPECT_EQ(reg.get_option_as<double>("geq_pspice"), 500.0);
    EXPECT_EQ(reg.get_option_as<double>("geq_isspice"), 1.0);
    EXPECT_EQ(reg.get_option_as<double>("gmin"), 1e-12);
    // What the passive elements read: limits of the resistance, the nominal temperature in
    // degrees Celsius, and no negative R, C or L unless allowed.
    EXPECT_EQ(reg.get_option_as<double>("rmin"), 1e-6);
    EXPECT_EQ(reg.get_option_as<double>("rthresh"), 1e-12);
    EXPECT_EQ(reg.get_option_as<double>("tnom"), 27.0);
    EXPECT_EQ(reg.get_option_as<double>("tempmax"), 0.0);
    EXPECT_TRUE(reg.get_option_as<bool>("res_limiting"));
    EXPECT_FALSE(reg.get_option_as<bool>("allow_neg_rlc"));
    EXPECT_EQ(reg.get_option_as<double>("minmos_dim"), 0.01);
    EXPECT_EQ(reg.get_option_as<double>("maxmos_dim"), 10000.0);
    EXPECT_FALSE(reg.get_option_as<bool>("table_fit"));
    EXPECT_EQ(reg.get_option_as<int>("fillctrl"), 10);
    // Text defaults are compared whole and case-sensitively, so renaming a mode word in the table
    // breaks this test even if its meaning stays the same.
    EXPECT_EQ(reg.get_option_as<std::string>("kcl_node_list"), "selective");
    // The pivots the Markowitz search picks unless a minimum-degree pre-order is asked for.
    EXPECT_EQ(reg.get_option_as<std::string>("matrix_ordering"), "markowitz");
    EXPECT_EQ(reg.get_option_as<std::string>("isolated_nets"), "error");
    EXPECT_EQ(reg.get_option_as<std::string>("dangling_devices"), "prune");
    EXPECT_EQ(reg.get_option_as<std::string>("cml::pms"), "off");
    EXPECT_TRUE(reg.get_option_as<bool>("cml::init_internal"));
    EXPECT_TRUE(reg.get_option_as<bool>("cml::diag_pivot"));
    EXPECT_TRUE(reg.get_option_as<bool>("allow_dangling_nets"));
    EXPECT_FALSE(reg.get_option_as<bool>("cml::stats"));
    // This default depends on the machine, so it is compared with the same CPU query and not with
    // a literal. The read type has to be std::uint64_t, matching the first test.
    EXPECT_EQ(reg.get_option_as<std::uint64_t>("cml::num_parts"), osprey::os::get_num_cpus());
    auto const* o = reg.find("gmin");
    // ASSERT rather than EXPECT, because the next lines dereference the pointer: a null result
    // must end the test here.
    ASSERT_NE(o, nullptr);
    // An option records where its value came from as well as the value. After registration alone
    // it has to count as defaulted, with the application's definition as its source, which keeps
    // it distinguishable from one that was set explicitly.
    EXPECT_EQ(o->get_state(), osprey::option::defaulted);
    EXPECT_EQ(o->get_source(), osprey::option::appdef);
}

// Covers both orders in which a value can meet registration. "kcl_node_list" is set before the
// table is registered at all, "rshunt" between two registrations, and both must keep the set
// value. Callers may thus register more than once, or after options have been set, without losing
// anything.
TEST(option_table, registering_again_keeps_what_was_set) {
    osprey::options reg;
    reg.set_option_as<std::string>("kcl_node_list", "abc"); // e.g. the netlist's options line
    voltaic::register_options(reg);
    reg.set_option_as<double>("rshunt", 1e6);
    voltaic::register_options(reg);
    // Had registration overwritten the early value, this would read the table default "selective".
    EXPECT_EQ(reg.get_option_as<std::string>("kcl_node_list"), "abc");
    EXPECT_EQ(reg.get_option_as<double>("rshunt"), 1e6);
    // The default is kept apart from the current value: "rshunt" now reads 1e6, yet its default is
    // still the -1.0 from the table. Setting an option must not alter its default, and registering
    // again must not take the current value as the new one.
    EXPECT_EQ(reg.find("rshunt")->get_default_as<double>(), -1.0);
}

// Fixes the size of two parts of the table and a further set of defaults. The counts are literals,
// so adding a row takes two edits in this file: the name in its typed list in the first test and
// the number here. With 111 and 94 fixed, the 207 names of the first test leave 2 for
// run_name_count().
TEST(option_table, the_simulator_defaults) {
    osprey::options reg;
    voltaic::register_options(reg);
    // 110 and "matrix_ordering", the opt-in minimum-degree pre-order of large matrices.
    EXPECT_EQ(voltaic::netlist_option_count(), 111u);
    EXPECT_EQ(voltaic::run_setting_count(), 94u);
    EXPECT_EQ(reg.get_option_as<std::string>("punch_select"), "error");
    EXPECT_EQ(reg.get_option_as<int>("numdgt"), 8);
    EXPECT_EQ(reg.get_option_as<int>("fixed_biased_dev"), 1);
    // The counterpart of reading "gmin" as int: even int to double, which would lose nothing, is
    // refused.
    EXPECT_THROW((void)reg.get_option_as<double>("fixed_biased_dev"), osprey::invalid_option_type);
    EXPECT_EQ(reg.get_option_as<double>("filter_qabstol"), 1e-20);
    EXPECT_EQ(reg.get_option_as<double>("min_start_phase"), -180.0);
    EXPECT_EQ(reg.get_option_as<int>("dispfreq"), -100);
    EXPECT_EQ(reg.get_option_as<std::string>("simenv_tool"), "VoltaicD");
    // What a run without any command-line option reads.
    for (char const* name :
         {"cml::print_fourier", "cml::print_measures", "cml::diag_pivot", "cml::fs",
          "cml::init_internal", "cml::remove_short", "cml::resdb_monte_carlo_only"})
        EXPECT_TRUE(reg.get_option_as<bool>(name)) << name;
    EXPECT_EQ(reg.get_option_as<int>("cml::memory"), -1);
    EXPECT_EQ(reg.get_option_as<int>("cml::rseed"), 123);
    EXPECT_EQ(reg.get_option_as<std::string>("cml::pms"), "off");
    EXPECT_EQ(reg.get_option_as<std::string>("cml::digres"), "detailed");
    EXPECT_EQ(reg.get_option_as<std::string>("cml::digsim"), "irun");
    EXPECT_EQ(reg.get_option_as<std::string>("cml::sgdf_tool"), "Voltaic");
    EXPECT_EQ(reg.get_option_as<std::string>("cml::csdf_flavor"), "voltaic");
    // The directory in front depends on the installation, so only the end of the path is fixed. It
    // is kept in a local because two checks use it, and the first prints the whole path on
    // failure.
    std::string const cfg = reg.get_option_as<std::string>("cml::digcfg");
    EXPECT_TRUE(cfg.ends_with("/etc/ams.cfg")) << cfg;
    // The path must use forward slashes throughout, on Windows too; the literal is a single
    // backslash character, and npos means none was found.
    EXPECT_EQ(cfg.find('\\'), std::string::npos);
}
