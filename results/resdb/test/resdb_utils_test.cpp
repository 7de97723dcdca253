// Set names as file names, and the paths of locks and data files.
#include "resdbapi/utils.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace resdbapi::utils;

// Pins down how set names turn into file names and back, and how lock and data file paths are laid
// out. Known pairs come first, then random byte strings, then file names that can be read but that
// escaping does not produce. Together they require that unescaping reverses escaping, and that
// is_escaped_filename tells the two kinds of file name apart.
TEST(resdb_escape, names_and_their_file_names) {
    struct row {
        // A std::string, because one name contains a NUL byte: built with an explicit length of 3
        // it keeps all its bytes, where a plain literal would stop after "a".
        std::string name;
        std::string file;
        char const* why;
    };
    row const rows[] = {
        {"tran 1/v(out)", "tran_spc_1_fwsl_v(out)",
         "blank and slash become tokens, parentheses pass"},
        {"a_b", "a_uscr_b", "the underscore is escaped, so tokens stay unambiguous"},
        {"AC:1", "AC_col_1", "a colon"},
        {"", "_empty_", "the empty name gets a directory of its own, not its container's"},
        {"__", "_uscr__uscr_", "adjacent tokens"},
        {"_spc_", "_uscr_spc_uscr_", "a name that spells a token comes back as itself"},
        {"_#&", "_uscr__pnd__amp_", "only special characters"},
        {"#&*:;\\/<>'\" ", "_pnd__amp__ast__col__scol__bksl__fwsl__lt__gt__apos__quot__spc_",
         "all the others"},
        {".", "_dot_", "\".\" would be the sets directory itself"},
        {"..", "_dot__dot_", "\"..\" would step out of the repository"},
        {"...", "...", "three dots are an ordinary name"},
        {"a.b", "a.b", "dots inside a name pass"},
        {std::string("a\0b", 3), "a_nul_b", "a NUL byte would cut the path short"},
        {"\xc3\xa9t\xe9?|-", "\xc3\xa9t\xe9?|-", "bytes above 0x7f and other signs pass"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(escape_filename(r.name), r.file);
        EXPECT_EQ(unescape_filename(r.file), r.name);
        EXPECT_TRUE(is_escaped_filename(r.file));
    }
}

TEST(resdb_escape, random_byte_strings_come_back_unchanged) {
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<int> length(0, 24);
    // Drawn as int because the standard distribution does not support char types; the range covers
    // each byte value, NUL included.
    std::uniform_int_distribution<int> byte(0, 255);
    // Special characters often, so that tokens meet each other and ordinary text.
    std::string const specials = "_#&*:;\\/<>'\" .";
    // One draw in four takes a special character; the others take any byte, which may be special
    // too.
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<std::size_t> special(0, specials.size() - 1);
    for (int i = 0; i < 10000; ++i) {
        std::string s;
        int const n = length(gen);
        for (int k = 0; k < n; ++k)
            s += pick(gen) == 0 ? specials[special(gen)] : static_cast<char>(byte(gen));
        std::string const file = escape_filename(s);
        // ASSERT ends the test at the first bad string instead of reporting up to 10000 of them.
        ASSERT_EQ(unescape_filename(file), s) << "escaped as " << file;
        ASSERT_EQ(file.find('/'), std::string::npos);
        ASSERT_EQ(file.find('\0'), std::string::npos);
        ASSERT_NE(file, ".");
        ASSERT_NE(file, "..");
        ASSERT_TRUE(is_escaped_filename(file));
    }
}

TEST(resdb_escape, file_names_no_set_name_escapes_to) {
    struct row {
        std::string file;
        std::string read_as;
        char const* why;
    };
    // Reading these raises no error but loses information: "my_set" reads as "my", which does not
    // escape back to "my_set". In the third row _spc_ gives a blank and _foo_ gives that blank
    // again, hence "x y z".
    row const rows[] = {
        {"my_set", "my", "an open group at the end is dropped"},
        {"a_foo_b", "ab", "an unknown group with no token before it adds nothing"},
        {"x_spc_y_foo_z", "x y z", "an unknown group repeats the last token's character"},
        {"_dot_x", ".x", "the dot token stands only for the names . and .."},
        {"a_empty_", "a", "_empty_ is the whole name of the empty set only"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(unescape_filename(r.file), r.read_as);
        EXPECT_FALSE(is_escaped_filename(r.file));
    }
}

TEST(resdb_paths, data_file_directories) {
    struct row {
        std::uint64_t n;
        char const* dir;
    };
    // The levels are n % 100, n % 1000 and n itself, without zero padding: 12345 gives 45, 345,
    // 12345. The top level therefore has at most 100 directories, and each of those at most ten,
    // such as 45, 145 and so on to 945.
    row const rows[] = {{0, "s/data_files/0/0/0"},
                        {7, "s/data_files/7/7/7"},
                        {99, "s/data_files/99/99/99"},
                        {100, "s/data_files/0/100/100"},
                        {999, "s/data_files/99/999/999"},
                        {1000, "s/data_files/0/0/1000"},
                        {1234, "s/data_files/34/234/1234"},
                        {12345, "s/data_files/45/345/12345"},
                        {123456, "s/data_files/56/456/123456"}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.n);
        EXPECT_EQ(build_data_file_path("s", r.n), r.dir);
    }
}

TEST(resdb_paths, lock_files) {
    EXPECT_EQ(build_lock_file_path_for_dir("runs/r1"), "runs/r1/lock");
    EXPECT_EQ(build_lock_file_path_for_dir("runs/r1/"), "runs/r1/lock");
    // An empty directory must give a relative path; "/lock" would lie in the file system root.
    EXPECT_EQ(build_lock_file_path_for_dir(""), "lock");
    EXPECT_EQ(build_lock_file_path_for_file("a/info"), "a/info.lock");
    EXPECT_EQ(join_path("", "x"), "x");
}
