// SQLite is loaded with the first store a process opens, not with the ageing data library:
// a run that opens no store (most runs) never maps it. This executable does not link SQLite.
#include "agedbapi/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <link.h>
#include <unistd.h>

namespace {

// Whether a loaded object's file name holds the text.
bool loaded(char const* text) {
    struct search {
        char const* text;
        bool found;
    } wanted{text, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* w = static_cast<search*>(data);
            if (info->dlpi_name != nullptr &&
                std::string(info->dlpi_name).find(w->text) != std::string::npos) {
                w->found = true;
            }
            return 0;
        },
        &wanted);
    return wanted.found;
}

TEST(age_store_loading, sqlite_comes_with_the_first_store_opened) {
    ASSERT_TRUE(loaded("libagedb")) << "the test links the store's library";
    agedbapi::file closed;
    EXPECT_FALSE(closed.has_instance("x1")); // a closed store answers without SQLite
    EXPECT_FALSE(loaded("libsqlite3")) << "SQLite was loaded before any store was opened";

    auto const path = std::filesystem::temp_directory_path() /
                      ("agedb_loading_" + std::to_string(::getpid()) + ".db");
    {
        agedbapi::file store(path.string());
        store.add_value("x1.m1", "vth0", 0.45);
    }
    EXPECT_TRUE(loaded("libsqlite3"));
    agedbapi::file reader(path.string(), agedbapi::file::em_read);
    EXPECT_DOUBLE_EQ(reader.get_value("x1.m1", "vth0"), 0.45);
    reader.close();
    std::filesystem::remove(path);
}

} // namespace
