// The built earlier plug-in as the host loads it: its one entry is found by name, the
// connector's factory is not there, and its generators write the earlier netlist.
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
        dlopen(OSPREY_BUILD_ROOT "/plugins/libNetlist_LMSE.so", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// Would catch: the entry not exported (or mangled), the connector's factory or another
// netlist symbol exported beside it, a generator without its factories.
TEST(netlist_lmse_exports, OnlyTheOutputGeneratorEntry) {
    void* const handle = plugin();
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(dlsym(handle, "PluginFactory"), nullptr);
    EXPECT_EQ(
        dlsym(handle, "_ZN7lumenta18GetOutputGeneratorEPSt10shared_ptrINS_16TOutputGeneratorEE"),
        nullptr)
        << "the netlist library's own functions stay hidden";
    EXPECT_EQ(dlsym(handle, "_ZN7lumenta14glNetlistBuildE"), nullptr);
    auto const entry = reinterpret_cast<output_entry>(dlsym(handle, "GetOutputGenerator_Plugin"));
    ASSERT_NE(entry, nullptr);

    std::shared_ptr<lumenta::TOutputGenerator> first;
    std::shared_ptr<lumenta::TOutputGenerator> second;
    ASSERT_EQ(entry(&first), 0);
    ASSERT_EQ(entry(&second), 0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Name, "Sample SDK XSpiceNetlist");
    ASSERT_TRUE(first->CreateOutputSettings && first->CreateOutputPropertiesForm &&
                first->CreateOutputFileMaker);
    // Settings made by the library carry the earlier transient values.
    auto const settings = first->CreateOutputSettings(first);
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->Transient.TranLimiting);
    EXPECT_EQ(settings->Transient.StepTime, 1e-6);
    EXPECT_EQ(entry(nullptr), lumenta::csCreationFailed);
}

} // namespace
