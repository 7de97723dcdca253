// The engine's option table: every name reads back with the type its readers ask for, the
// defaults the engine depends on, and registration that never overrides a value.
#include "voltaic/option_table.h"

#include "osprey/exceptions.h"
#include "osprey/options.h"
#include "osprey/os/os.h"

#include <gtest/gtest.h>

TEST(option_table, every_name_reads_with_its_readers_type) {
    osprey::options reg;
    voltaic::register_options(reg);
    char const* const numbers[] = {"capmax", "device_gmin", "geq", "geq_isspice", "geq_pspice", "gmin",
                                   "iabstol", "maxmos_dim", "minmos_dim", "pivrel", "pwl_smooth", "pst_ramp_time",
                                   "pst_stop_time", "resmax", "rmin", "rshunt", "rthresh", "temp_scale_tol",
                                   "tempmax", "tnom", "lone", "lthresh", "lzero", "curmax", "reltol", "vabstol",
                                   "voltmax", "vccs_cmin"};
    char const* const integers[] = {"diag_damp", "fillctrl", "fixed_biased_dev", "itl1", "itl2", "numdgt",
                                    "pst_iterations", "pst_points", "pst_resets", "cml::testmode", "cml::memory",
                                    "algdc", "cml::debug", "cml::rseed"};
    char const* const booleans[] = {"allow_dangling_nets", "allow_neg_rlc", "cap", "check_dcmax", "check_pnjunc",
                                    "dcnode", "dcnode_resist", "ignore_output_lte", "list", "mod", "node", "op",
                                    "parallel_gmin", "pst_skip_newton", "res_limiting", "src_squelching",
                                    "stick_slip_limiting", "subckt", "table_fit", "cml::diag_pivot", "cml::ef",
                                    "cml::fs", "cml::guess", "cml::init_internal", "cml::krylov_enable",
                                    "cml::mat_cond", "cml::previewsource", "cml::pst_debug", "cml::reduction",
                                    "cml::remove_short", "cml::stats", "cml::matrix_testing", "tpunch_small_signal",
                                    "tranac", "cml::devicelist", "asserts_device_centric", "cml::vavo", "autodc",
                                    "force_selfheating", "new_fet_limiting", "cml::opmat",
                                    "vcvs_gmin"};
    char const* const texts[] = {"dangling_devices", "isolated_nets", "kcl_node_list", "laplace", "punch_select",
                                 "cml::dump_bsmp_before", "cml::matrix_debug", "cml::misc_base", "cml::node_debug",
                                 "cml::pms", "cml::restart", "cml::id_basepath", "cml::matrix_dump_format",
                                 "cml::aged_path", "cml::init_dir", "cml::asserts_path", "cml::vavo_path",
                                 "kcl_check", "matrix_reordering"};
    std::size_t n = 0;
    auto check = [&](char const* name, auto read) {
        ++n;
        EXPECT_NO_THROW(read(name)) << name;
    };
    for (auto const* name : numbers) check(name, [&](char const* k) { (void)reg.get_option_as<double>(k); });
    for (auto const* name : integers) check(name, [&](char const* k) { (void)reg.get_option_as<int>(k); });
    for (auto const* name : booleans) check(name, [&](char const* k) { (void)reg.get_option_as<bool>(k); });
    for (auto const* name : texts) check(name, [&](char const* k) { (void)reg.get_option_as<std::string>(k); });
    check("cml::num_parts", [&](char const* k) { (void)reg.get_option_as<std::uint64_t>(k); });
    // Every row is listed above: a new row must say how it is read.
    EXPECT_EQ(n, voltaic::netlist_option_count() + voltaic::run_setting_count());
    EXPECT_EQ(reg.names().size(), n);
    EXPECT_THROW((void)reg.get_option_as<int>("gmin"), osprey::invalid_option_type);
    EXPECT_THROW((void)reg.get_option_as<double>("no_such_option"), osprey::invalid_option);
}

TEST(option_table, defaults_the_engine_depends_on) {
    osprey::options reg;
    voltaic::register_options(reg);
    EXPECT_EQ(reg.get_option_as<double>("rshunt"), -1.0); // no shunts unless asked for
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
    EXPECT_EQ(reg.get_option_as<std::string>("kcl_node_list"), "selective");
    EXPECT_EQ(reg.get_option_as<std::string>("isolated_nets"), "error");
    EXPECT_EQ(reg.get_option_as<std::string>("dangling_devices"), "prune");
    EXPECT_EQ(reg.get_option_as<std::string>("cml::pms"), "off");
    EXPECT_TRUE(reg.get_option_as<bool>("cml::init_internal"));
    EXPECT_TRUE(reg.get_option_as<bool>("cml::diag_pivot"));
    EXPECT_TRUE(reg.get_option_as<bool>("allow_dangling_nets"));
    EXPECT_FALSE(reg.get_option_as<bool>("cml::stats"));
    EXPECT_EQ(reg.get_option_as<std::uint64_t>("cml::num_parts"), osprey::os::get_num_cpus());
    auto const* o = reg.find("gmin");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->get_state(), osprey::option::defaulted);
    EXPECT_EQ(o->get_source(), osprey::option::appdef);
}

TEST(option_table, registering_again_keeps_what_was_set) {
    osprey::options reg;
    reg.set_option_as<std::string>("kcl_node_list", "abc"); // e.g. the netlist's options line
    voltaic::register_options(reg);
    reg.set_option_as<double>("rshunt", 1e6);
    voltaic::register_options(reg);
    EXPECT_EQ(reg.get_option_as<std::string>("kcl_node_list"), "abc");
    EXPECT_EQ(reg.get_option_as<double>("rshunt"), 1e6);
    EXPECT_EQ(reg.find("rshunt")->get_default_as<double>(), -1.0);
}
