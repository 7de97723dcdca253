/*
 * Exercises the mapping from registry-style key texts to .ini files below a root folder, and the
 * round trip of values through them. The fixture gives each test an empty root inside a
 * per-process temporary folder, with room beside the root for a file that a bad key could reach.
 */
#include "host/platform/registry_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using host::platform::ini_file;
using host::platform::registry_store;

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("registry_store_" + std::to_string(getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "root");
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path base_;
};

TEST_F(RegistryStore, KeysAreFilesUnderTheRoot) {
    registry_store const store((base_ / "root").string());
    EXPECT_EQ(
        store.key_file("Software\\Altium\\DXP\\Preferences\\LMSE"),
        (base_ / "root" / "Software" / "Altium" / "DXP" / "Preferences" / "LMSE.ini").string());
    EXPECT_EQ(store.key_file("a/b"), (base_ / "root" / "a" / "b.ini").string());

    ini_file values;
    ASSERT_TRUE(values.write_string("LMSE", "ShowHints", "0"));
    ASSERT_TRUE(store.write_key("Software\\Old\\Preferences\\LMSE", values));
    ini_file const back = store.read_key("Software/Old/Preferences/LMSE");
    // Written as LMSE/ShowHints and read in lower case: a case-sensitive lookup would return the
    // default "x".
    EXPECT_EQ(back.read_string("lmse", "showhints", "x"), "0");
    // A key that is not stored reads as an empty set.
    EXPECT_FALSE(store.read_key("Software\\None").has_key("LMSE", "ShowHints"));
    // A store without a root has no keys.
    EXPECT_EQ(registry_store("").key_file("a"), "");
}

// Key texts come from outside: none of these may reach a file outside the root.
TEST_F(RegistryStore, RefusesKeysThatLeaveTheRoot) {
    // Lies beside the root, so a key "../secret" that got through would find ShowHints here and
    // fail the read check.
    std::ofstream(base_ / "secret.ini") << "[LMSE]\r\nShowHints=0\r\n";
    registry_store const store((base_ / "root").string());
    // The length 3 keeps the embedded NUL; without it the text would end at "a", a valid key.
    for (std::string const& key : std::vector<std::string>{
             "", "..\\secret", "../secret", "a\\..\\..\\secret", "a/./b", "\\abs", "/abs",
             "C:\\Windows", "a\\\\b", "a\\", std::string("a\0b", 3), ".", ".."}) {
        EXPECT_EQ(store.key_file(key), "") << key;
        EXPECT_FALSE(store.read_key(key).has_key("LMSE", "ShowHints")) << key;
        EXPECT_FALSE(store.write_key(key, ini_file())) << key;
    }
    // An empty key with the extension simply appended would have written this file.
    EXPECT_FALSE(fs::exists(base_ / "root" / ".ini"));
}

} // namespace
