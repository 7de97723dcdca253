// Hardware-description file records, their set and the default HDL ward.
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/hdl_file.h"
#include "granite/circuit/flattened/hdl_ward.h"
#include "granite/circuit/flattened/names.h"

#include <granite/params/scope.h>
#include <granite/util/duplicate.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using granite::circuit::hdl_file;
using granite::circuit::hdl_files;
using granite::circuit::id;

// Stand-ins for descriptors a compiled library would supply: only their addresses count.
int const csModuleA = 1;
int const csModuleB = 2;
int const csConnect = 3;
int const csRules[4] = {10, 11, 12, 13};
int const csLibrary = 0;

std::shared_ptr<void const* []> descriptor_array(std::uint64_t n) {
    std::shared_ptr<void const*[]> array(new void const*[n]);
    for (std::uint64_t i = 0; i < n; ++i) {
        array[i] = &csRules[i % 4];
    }
    return array;
}

// A record as a loaded library would fill it.
hdl_file loaded(std::string const& path) {
    hdl_file f(path);
    f.library = &csLibrary;
    f.module_descriptors["amp"] = &csModuleA;
    f.module_descriptors["mixer"] = &csModuleB;
    f.module_aliases.insert_alias("AMP", "amp");
    f.module_aliases.insert_alias("Amplifier", "AMP"); // an alias of an alias
    f.connect_module_descriptors["c2e"] = &csConnect;
    f.connect_module_aliases.insert_alias("C2E", "c2e");
    f.paramset_descriptors["ps"] = {3, descriptor_array(3)};
    f.paramset_aliases.insert_alias("PS", "ps");
    f.paramset_aliases.insert_alias("PSX", "PS");
    return f;
}

TEST(hdl_file, a_record_without_a_library_answers_absent) {
    hdl_file f("/a/amp.va");
    // Even duplicate aliases are never consulted behind the guard.
    f.module_aliases.insert_alias("x", "one");
    f.module_aliases.insert_alias("x", "two");
    f.module_descriptors["x"] = &csModuleA;
    EXPECT_EQ(f.get_module_descriptor("x"), nullptr);
    EXPECT_EQ(f.get_connect_module_descriptor("x"), nullptr);
    EXPECT_EQ(f.get_connect_rules_descriptor("x"), nullptr);
    EXPECT_EQ(f.get_paramset_descriptors("x"), nullptr);
    EXPECT_EQ(f.get_paramset_descriptors_count("x"), 0U);
    void const** array = reinterpret_cast<void const**>(&f);
    int count = -1;
    f.tda_resolve_paramset("x", &array, &count);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(f.fetch_hash(), "");
    EXPECT_TRUE(f.run_oxhdlc("--anything"));
    hdl_file no_load = loaded("/a/b.va");
    no_load.no_load = true;
    EXPECT_EQ(no_load.get_module_descriptor("amp"), nullptr) << "no_load guards too";

    hdl_file with_aliases("/a/c.va");
    with_aliases.module_aliases.insert_alias("alias", "real");
    for (std::string const name : {"amp", "alias"}) {
        try {
            static_cast<void>(with_aliases.get_module_parameter_aliases(name));
            FAIL() << "no module has parameter aliases";
        } catch (granite::circuit::invalid_hdl_object const& e) {
            EXPECT_EQ(std::string(e.what()),
                      "granite::circuit::invalid_hdl_object: Invalid HDL object: " + name)
                << "the name as requested, also for an alias";
        }
    }
}

TEST(hdl_file, look_ups_of_a_loaded_record) {
    hdl_file const f = loaded("/a/amp.va");
    // The copy dropped the library handle; put one back on a record of our own.
    hdl_file g = f;
    EXPECT_EQ(g.get_module_descriptor("amp"), nullptr) << "a copy answers absent";
    g.library = &csLibrary;

    struct row {
        std::string name;
        void const* expected;
        char const* why;
    };
    std::vector<row> const rows = {
        {"amp", &csModuleA, "a module"},
        {"AMP", &csModuleA, "an alias"},
        {"Amplifier", &csModuleA, "an alias of an alias"},
        {"c2e", &csConnect, "not a module: the connect modules of the file"},
        {"C2E", &csConnect, "through the connect-module aliases"},
        {"nothing", nullptr, "neither"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(g.get_module_descriptor(r.name), r.expected);
    }
    EXPECT_EQ(g.get_paramset_descriptors_count("ps"), 3U);
    EXPECT_EQ(g.get_paramset_descriptors_count("PSX"), 3U) << "two steps for paramsets too";
    EXPECT_EQ(g.get_paramset_descriptors("PS")[2], &csRules[2]);
    EXPECT_EQ(g.get_paramset_descriptors("c2e"), nullptr) << "no connect-module fallback";
    void const** array = nullptr;
    int count = 0;
    g.tda_resolve_paramset("PS", &array, &count);
    EXPECT_EQ(array, g.get_paramset_descriptors("ps"));
    EXPECT_EQ(count, 3);

    g.module_aliases.insert_alias("dup", "amp");
    g.module_aliases.insert_alias("dup", "mixer");
    EXPECT_THROW(static_cast<void>(g.get_module_descriptor("dup")), granite::duplicate_alias);
}

TEST(hdl_file, copies_clone_and_clear) {
    granite::alias_map parent;
    hdl_file f = loaded("/a/amp.va");
    f.module_aliases.parent = &parent;
    f.options = "-O2";
    f.force = true;
    f.is_digital = true;
    f.macros.set_macro("W", "8");
    f.macros.set_macro("ADD(a,b)", "a+b");
    f.module_parameter_aliases["amp"].insert_alias("gain", "g");

    hdl_file copy(f);
    EXPECT_EQ(copy.path, "/a/amp.va");
    EXPECT_EQ(copy.options, "-O2");
    EXPECT_TRUE(copy.force && copy.is_digital);
    EXPECT_EQ(copy.module_aliases.parent, &parent);
    EXPECT_EQ(copy.module_descriptors.size(), 2U);
    EXPECT_EQ(copy.library, nullptr);
    EXPECT_TRUE(copy.module_parameter_aliases.empty()) << "not copied";
    EXPECT_EQ(copy.macros.bodies.size(), 2U);
    EXPECT_EQ(copy.paramset_descriptors.at("ps").descriptors.get(),
              f.paramset_descriptors.at("ps").descriptors.get())
        << "the array is shared, and freed once";

    hdl_file self = loaded("/a/self.va");
    self.clone(self);
    EXPECT_EQ(self.module_descriptors.size(), 2U) << "cloning onto itself changes nothing";
    EXPECT_EQ(self.library, &csLibrary);

    copy.clear();
    EXPECT_EQ(copy.path, "/a/amp.va");
    EXPECT_TRUE(copy.is_digital);
    EXPECT_TRUE(copy.options.empty());
    EXPECT_FALSE(copy.force);
    EXPECT_TRUE(copy.module_descriptors.empty() && copy.paramset_descriptors.empty());
    EXPECT_TRUE(copy.module_aliases.aliases.empty());
    EXPECT_EQ(copy.module_aliases.parent, &parent) << "the parent link stays";
    EXPECT_TRUE(copy.macros.bodies.empty());
    EXPECT_EQ(copy.macros.arguments.size(), 1U) << "the argument lists stay";
    copy.clear();
    EXPECT_EQ(copy.path, "/a/amp.va");
    EXPECT_GT(f.get_mem_usage(), copy.get_mem_usage());
}

TEST(hdl_files, queries_over_all_files) {
    granite::circuit::names n;
    auto file_id = [&n](std::string const& path) {
        return n.get_map(id::evHdlFile).add_name(path);
    };
    hdl_files set;
    hdl_file digital_b("/z/b.v");
    digital_b.is_digital = true;
    hdl_file digital_a("/z/a.v");
    digital_a.is_digital = true;
    EXPECT_TRUE(set.insert(file_id("/z/b.v"), digital_b));
    EXPECT_TRUE(set.insert(file_id("/z/a.v"), digital_a));
    EXPECT_TRUE(set.insert(file_id("/z/m.va"), hdl_file("/z/m.va")));
    hdl_file again("/z/b.v");
    again.options = "second";
    EXPECT_FALSE(set.insert(file_id("/z/b.v"), again)) << "the first record stays";
    EXPECT_TRUE(set.find(file_id("/z/b.v"))->options.empty());

    EXPECT_EQ(set.get_additional_digital_files(), (std::vector<std::string>{"/z/a.v", "/z/b.v"}))
        << "every digital file, in name order";
    EXPECT_EQ(set.find_hdl_connect_module("c2e"), nullptr);
    EXPECT_EQ(set.get_next_hdl_connect_rule(nullptr), nullptr);

    // Two analogue files with connect rules (and loaded), one digital file with rules that
    // never count.
    hdl_files loaded_set;
    hdl_file first = loaded("/y/1.va");
    first.connect_rules_descriptors = {{"r0", &csRules[0]}, {"r1", &csRules[1]}};
    hdl_file second = loaded("/y/2.va");
    second.connect_rules_descriptors = {{"r2", &csRules[2]}};
    hdl_file dig = loaded("/y/3.v");
    dig.is_digital = true;
    dig.connect_rules_descriptors = {{"r3", &csRules[3]}};
    loaded_set.insert(file_id("/y/1.va"), first);
    loaded_set.insert(file_id("/y/2.va"), second);
    loaded_set.insert(file_id("/y/3.v"), dig);
    for (auto const& [key, record] : loaded_set.get_records()) {
        const_cast<hdl_file&>(record).library = &csLibrary; // copies drop it
    }
    EXPECT_EQ(loaded_set.find_hdl_connect_module("C2E"), &csConnect);
    EXPECT_TRUE(loaded_set.get_additional_digital_files().empty()) << "a library covers it";
    std::set<void const*> seen;
    void const* d = loaded_set.get_next_hdl_connect_rule(nullptr);
    for (int guard = 0; d != nullptr && guard < 10; ++guard) {
        EXPECT_TRUE(seen.insert(d).second) << "each once";
        d = loaded_set.get_next_hdl_connect_rule(d);
    }
    EXPECT_EQ(seen, (std::set<void const*>{&csRules[0], &csRules[1], &csRules[2]}));
    EXPECT_EQ(loaded_set.get_next_hdl_connect_rule(&csModuleA), nullptr) << "not in the sequence";
    EXPECT_EQ(loaded_set.get_mem_usage() > set.get_mem_usage(), true);
}

TEST(hdl_ward, the_default_accepts_everything) {
    granite::circuit::hdl_ward ward;
    EXPECT_EQ(ward.hco, nullptr);
    EXPECT_EQ(ward.fco, nullptr);
    granite::scope parameters;
    EXPECT_TRUE(ward.initialize_interface());
    EXPECT_TRUE(ward.pre_expansion());
    EXPECT_TRUE(ward.add_hdl_search_directory("/nowhere"));
    EXPECT_TRUE(ward.add_hdl_file("__source__", 0, "/a.va", "", "amp", "", false, false, {"x"}));
    EXPECT_TRUE(ward.add_hdl_instance("x1", "amp", {"a"}, {"b"}, parameters, true, false, {}, {}));
    EXPECT_TRUE(ward.elaborate());
}

} // namespace
