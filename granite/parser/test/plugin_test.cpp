// The plug-in build: it loads, exports its entry and its init succeeds.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

TEST(plugin, loads_and_its_init_returns_one) {
    std::string const path = std::string(OSPREY_BUILD_ROOT) + "/plugins/granite_parser.so";
    // RTLD_NOW resolves undefined functions at load, so a missing one fails here with a dlerror
    // text and not at a later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    using init_fn = int (*)();
    // The name is looked up as written, so the entry must be exported unmangled.
    auto init = reinterpret_cast<init_fn>(::dlsym(handle, "_osprey_plugin_init_granite_parser"));
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(), 1);
    EXPECT_EQ(::dlsym(handle, "_osprey_plugin_main_granite_parser"), nullptr)
        << "the plug-in has no main";
    ::dlclose(handle);
}

} // namespace
