#include "osprey/plugin_manager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using osprey::plugin_manager;

TEST(plugin_manager, names_and_entry_symbols) {
    EXPECT_EQ(osprey::platform::with_shared_object_suffix("voltaic"), "voltaic.so");
    EXPECT_EQ(osprey::platform::with_shared_object_suffix("voltaic.dll"), "voltaic.so");
    EXPECT_EQ(osprey::platform::with_shared_object_suffix("voltaic.so"), "voltaic.so");
    EXPECT_EQ(plugin_manager::base_name("/opt/x/devpack_mos123.so"), "devpack_mos123");
    EXPECT_EQ(plugin_manager::init_symbol("devpack_mos123"), "_osprey_plugin_init_devpack_mos123");
    EXPECT_EQ(plugin_manager::main_symbol("voltaic"), "_osprey_plugin_main_voltaic");
    EXPECT_EQ(plugin_manager::exit_symbol("voltaic"), "_osprey_plugin_exit_voltaic");
}

// The base name is the stem of the file name the suffix rule gives, as std::filesystem has it.
TEST(plugin_manager, base_names_are_the_stems_of_the_file_names) {
    struct row {
        char const* name;
        char const* base;
        char const* why;
    };
    row const rows[] = {
        {"voltaic", "voltaic", "a bare name"},
        {"voltaic.so", "voltaic", "the suffix given"},
        {"voltaic.dll", "voltaic", "the other platform's suffix"},
        {"/opt/x/devpack_mos123.so", "devpack_mos123", "an absolute path"},
        {"./plugins/csdf_writer", "csdf_writer", "a relative path without the suffix"},
        {"a.b.so", "a.b", "only the last extension goes"},
        {"x.tar", "x.tar", "another extension stays: the suffix is added after it"},
        {"dir/", ".so", "a directory: the suffix alone is a hidden name"},
        {"", ".so", "empty"},
        {"d/.hidden", ".hidden", "a hidden name keeps its dot"},
        {"d/.a.so", ".a", "a hidden name with an extension"},
        {"...so", "..", "dots before the suffix"},
        {"a//b.so", "b", "a doubled separator"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const file = osprey::platform::with_shared_object_suffix(r.name);
        EXPECT_EQ(plugin_manager::base_name(r.name), r.base);
        EXPECT_EQ(plugin_manager::base_name(r.name), std::filesystem::path(file).stem().string());
    }
}

TEST(plugin_manager, a_local_library_can_be_made_global) {
    osprey::platform::dynamic_library lib;
    ASSERT_TRUE(lib.open(OSPREY_BUILD_ROOT "/tests/plugins/osprey_test_plain.so")) << lib.error();
    void* address = lib.symbol("osprey_test_plain_init_count");
    ASSERT_NE(address, nullptr);
    // Opened with local symbols: not visible to the global lookup.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "osprey_test_plain_init_count"), nullptr);
    std::string error;
    ASSERT_TRUE(osprey::platform::make_symbols_global(address, error)) << error;
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "osprey_test_plain_init_count"), address);
    int on_the_stack = 0;
    EXPECT_FALSE(osprey::platform::make_symbols_global(&on_the_stack, error));
    EXPECT_FALSE(error.empty());
}

TEST(plugin_manager, the_file_of_a_loaded_object_is_found_from_an_address_in_it) {
    osprey::platform::dynamic_library lib;
    std::string const path = OSPREY_BUILD_ROOT "/tests/plugins/osprey_test_plain.so";
    ASSERT_TRUE(lib.open(path)) << lib.error();
    EXPECT_EQ(osprey::platform::shared_object_file(lib.symbol("osprey_test_plain_init_count")),
              path);
    int on_the_stack = 0;
    EXPECT_EQ(osprey::platform::shared_object_file(&on_the_stack), "");
}

// A companion is found beside the object that asks: here the test program, whose plug-ins lie in
// its plugins/ directory.
TEST(plugin_manager, a_companion_is_loaded_from_beside_the_caller) {
    int (*self)() = [] { return 0; };
    void const* address = nullptr;
    std::memcpy(&address, &self, sizeof address);
    std::string error;
    void* entry = osprey::platform::companion_entry(address, "plugins/osprey_test_plain.so",
                                                    "osprey_test_plain_init_count", error);
    ASSERT_NE(entry, nullptr) << error;
    EXPECT_TRUE(error.empty());
    osprey::platform::dynamic_library lib;
    ASSERT_TRUE(lib.open(OSPREY_BUILD_ROOT "/tests/plugins/osprey_test_plain.so")) << lib.error();
    EXPECT_EQ(entry, lib.symbol("osprey_test_plain_init_count"));

    EXPECT_EQ(osprey::platform::companion_entry(address, "plugins/osprey_test_plain.so",
                                                "no_such_entry", error),
              nullptr);
    EXPECT_NE(error.find("no_such_entry"), std::string::npos) << error;
    EXPECT_EQ(osprey::platform::companion_entry(address, "plugins/no_such_library.so", "x", error),
              nullptr);
    EXPECT_NE(error.find("no_such_library.so"), std::string::npos) << error;
}

// A released library stays mapped (the manager releases plug-ins that other plug-ins loaded,
// and frees only its records of them).
TEST(plugin_manager, a_released_library_stays_loaded) {
    std::string const path = OSPREY_BUILD_ROOT "/tests/plugins/osprey_test_plain.so";
    void* handle = nullptr;
    {
        osprey::platform::dynamic_library lib;
        ASSERT_TRUE(lib.open(path)) << lib.error();
        handle = lib.release();
        EXPECT_NE(handle, nullptr);
        EXPECT_FALSE(lib.is_open());
    }
    void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(again, handle) << "the released handle was closed";
    if (again != nullptr)
        dlclose(again);
    dlclose(handle);
}

TEST(plugin_manager, loading_twice_counts_a_reference_and_the_last_unload_unloads) {
    auto& pm = plugin_manager::instance();
    pm.set_search_path({OSPREY_BUILD_ROOT "/tests/plugins"});
    ASSERT_TRUE(pm.load_plugin("osprey_test_plain"));
    auto const* p = pm.get_plugin("osprey_test_plain");
    ASSERT_NE(p, nullptr);
    auto count = reinterpret_cast<int (*)()>(p->library.symbol("osprey_test_plain_init_count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(pm.load_plugin("osprey_test_plain.dll")); // same plug-in, Windows spelling
    EXPECT_EQ(count(), 1) << "a loaded plug-in must not be initialised again";
    EXPECT_EQ(pm.get_plugin("osprey_test_plain")->references, 2);
    EXPECT_EQ(pm.get_main(), nullptr); // it has no main routine
    pm.unload_plugin("osprey_test_plain");
    EXPECT_TRUE(pm.is_loaded("osprey_test_plain"));
    pm.unload_plugin("osprey_test_plain");
    EXPECT_FALSE(pm.is_loaded("osprey_test_plain"));
    EXPECT_FALSE(pm.load_plugin("osprey_test_init_fails"));
    EXPECT_FALSE(pm.is_loaded("osprey_test_init_fails"))
        << "a plug-in whose init failed stays unloaded";
}

TEST(plugin_manager, search_path_comes_before_the_installation) {
    auto& pm = plugin_manager::instance();
    pm.set_search_path({"/nonexistent", OSPREY_BUILD_ROOT "/tests/plugins"});
    EXPECT_EQ(pm.find_plugin_file("osprey_test_main"),
              OSPREY_BUILD_ROOT "/tests/plugins/osprey_test_main.so");
    EXPECT_EQ(pm.find_plugin_file("nosuch"), "");
}

TEST(plugin_manager, each_look_up_sees_the_directories_as_they_are_now) {
    namespace fs = std::filesystem;
    fs::path const root =
        fs::temp_directory_path() / ("osprey_plugin_search_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    auto const touch = [](fs::path const& p) { std::ofstream(p) << "not a library"; };
    std::string const a = (root / "a").string();
    std::string const b = (root / "b").string();
    auto& pm = plugin_manager::instance();
    pm.set_search_path({a, b + "/"});

    struct step {
        char const* what;
        std::function<void()> change;
        std::string name;
        std::string found;
    };
    std::vector<step> const steps = {
        {"in no directory", [] {}, "x", ""},
        {"added to the second directory", [&] { touch(root / "b" / "x.so"); }, "x", b + "/x.so"},
        {"the Windows spelling names the same file", [] {}, "x.dll", b + "/x.so"},
        {"added to the first directory too: the first wins", [&] { touch(root / "a" / "x.so"); },
         "x", a + "/x.so"},
        {"removed from the first again", [&] { fs::remove(root / "a" / "x.so"); }, "x",
         b + "/x.so"},
        {"a directory of that name is no plug-in",
         [&] { fs::create_directory(root / "a" / "x.so"); }, "x", b + "/x.so"},
        {"a link is followed",
         [&] {
             fs::create_symlink(root / "b" / "x.so", root / "a" / "y.so");
             touch(root / "b" / "y.so");
         },
         "y", a + "/y.so"},
        {"a dangling link is skipped",
         [&] {
             fs::create_symlink(root / "gone.so", root / "a" / "z.so");
             touch(root / "b" / "z.so");
         },
         "z", b + "/z.so"},
        {"a path is taken as given", [] {}, b + "/z.so", b + "/z.so"},
        {"a path to nothing finds nothing", [] {}, b + "/w.so", ""},
    };
    for (auto const& s : steps) {
        s.change();
        EXPECT_EQ(pm.find_plugin_file(s.name), s.found) << s.what;
    }
    pm.set_search_path({});
    fs::remove_all(root);
}
