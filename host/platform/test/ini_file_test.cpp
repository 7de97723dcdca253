#include "host/platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using host::platform::ini_file;

ini_file const& sample() {
    static ini_file const file = ini_file::parse("; a comment\r\n"
                                                 "[SimPrefs]\r\n"
                                                 "  Folder = /opt/lmse  \r\n"
                                                 "Quoted=\"  padded \"\n"
                                                 "Empty=\n"
                                                 "folder=second\n"
                                                 "[Other]\r"
                                                 "Key=other\n"
                                                 "[simprefs]\n"
                                                 "Late=in a repeated section\n");
    return file;
}

TEST(IniFile, ReadsLikeThePrivateProfileReader) {
    struct row {
        char const* section;
        char const* key;
        char const* expected;
        char const* why;
    } const rows[] = {
        {"SimPrefs", "Folder", "/opt/lmse", "blanks around key and value go"},
        {"SIMPREFS", "FOLDER", "/opt/lmse", "sections and keys ignore case; first key wins"},
        {"SimPrefs", "Quoted", "  padded ", "one pair of quotes comes off, keeping the inside"},
        {"SimPrefs", "Empty", "", "an empty value is a value, not the default"},
        {"Other", "Key", "other", "a bare CR ends a line"},
        {"Other", "Folder", "dflt", "keys stay in their section"},
        {"SimPrefs", "Late", "dflt", "only the first section of a name is read"},
        {"Missing", "Folder", "dflt", "missing section"},
        {"SimPrefs", "; a comment", "dflt", "comments are not keys"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(sample().read_string(r.section, r.key, "dflt"), r.expected);
    }
    EXPECT_TRUE(sample().has_key("simprefs", "empty"));
    EXPECT_FALSE(sample().has_key("simprefs", "late"));
    EXPECT_EQ(sample().section_names(), (std::vector<std::string>{"SimPrefs", "Other"}));
}

TEST(IniFile, CutsValuesAtTheBufferSize) {
    std::string const longValue(600, 'x');
    ini_file file = ini_file::parse("[s]\nk=" + longValue + "\n");
    EXPECT_EQ(file.read_string("s", "k", "").size(), ini_file::csShortValue);
    EXPECT_EQ(file.read_string("s", "k", "", ini_file::csLongValue).size(), ini_file::csLongValue);
    EXPECT_EQ(file.read_string("s", "none", longValue).size(), ini_file::csShortValue);
}

TEST(IniFile, WritesKeysInPlaceAndNewSectionsAtTheEnd) {
    ini_file file = ini_file::parse("[A]\nx=1\n\n[B]\ny=2\n");
    EXPECT_TRUE(file.write_string("a", "X", "10")); // replaces, keeping the stored key name
    EXPECT_TRUE(file.write_string("A", "z", "3"));  // after the section's last entry
    EXPECT_TRUE(file.write_string("C", "w", "4"));  // a new section
    EXPECT_FALSE(file.write_string("A", "bad", "two\nlines"));
    EXPECT_FALSE(file.write_string("A", "k=v", "1"));
    EXPECT_EQ(file.text(), "[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
}

TEST(IniFile, ErasesEveryOccurrenceOfASection) {
    ini_file file = ini_file::parse("; head\n[LMSE]\nold=1\n[Other]\nk=v\n[lmse]\nlate=2\n");
    file.erase_section("Lmse");
    EXPECT_FALSE(file.has_key("LMSE", "old"));
    EXPECT_FALSE(file.has_key("LMSE", "late"));
    EXPECT_EQ(file.text(), "; head\r\n[Other]\r\nk=v\r\n");
    file.erase_section("none"); // nothing to erase
    EXPECT_TRUE(file.write_string("LMSE", "new", "3"));
    EXPECT_EQ(file.text(), "; head\r\n[Other]\r\nk=v\r\n[LMSE]\r\nnew=3\r\n");
}

TEST(IniFile, MissingFileReadsEmptyAndSaveRoundTrips) {
    auto const dir =
        std::filesystem::temp_directory_path() / ("host_platform_ini_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string const path = (dir / "prefs.ini").string();
    EXPECT_EQ(ini_file::load(path).read_string("s", "k", "dflt"), "dflt");

    ini_file file;
    ASSERT_TRUE(file.write_string("SimPrefs_Voltaic", "ShowHints", "1"));
    ASSERT_TRUE(file.save(path));
    EXPECT_EQ(ini_file::load(path).read_string("simprefs_voltaic", "showhints", "0"), "1");
    EXPECT_FALSE(file.save((dir / "no" / "such" / "dir.ini").string()));
    std::filesystem::remove_all(dir);
}

} // namespace
