// The built plug-in as the host loads it: both entries are found by name, and the output
// generator's entry hands out independent generators with their factories.
#include <lumenta/netlist/output_generator.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

namespace {

using output_entry = int (*)(std::shared_ptr<lumenta::TOutputGenerator>*);

// The library stays loaded for the rest of the test program: objects it made may outlive a
// test.
void* plugin() {
    static void* const handle =
        dlopen(OSPREY_BUILD_ROOT "/plugins/libLUMENTA.so", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// Would catch: an entry not exported (or under a mangled name), a generator shared between
// calls, a factory left out of the library's generator.
TEST(plugin_exports, OutputGeneratorEntryOfTheLibrary) {
    void* const handle = plugin();
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "PluginFactory"), nullptr);
    auto const entry = reinterpret_cast<output_entry>(dlsym(handle, "GetOutputGenerator_Plugin"));
    ASSERT_NE(entry, nullptr);

    std::shared_ptr<lumenta::TOutputGenerator> first;
    std::shared_ptr<lumenta::TOutputGenerator> second;
    ASSERT_EQ(entry(&first), 0);
    ASSERT_EQ(entry(&second), 0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Name, "Sample SDK XSpiceNetlist");
    EXPECT_EQ(second->Name, "Sample SDK XSpiceNetlist");
    EXPECT_EQ(first->ProjectFullPath(), "") << "no project bound";
    ASSERT_TRUE(first->CreateOutputSettings && first->CreateOutputPropertiesForm &&
                first->CreateOutputFileMaker);
    auto const settings = first->CreateOutputSettings(first);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->OutputGenerator(), first);
    EXPECT_EQ(entry(nullptr), lumenta::csCreationFailed);
}

} // namespace
