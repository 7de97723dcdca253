// IBIS file records: existence, lower-case aliases, look-ups, copies; the set by real path.
#include "granite/circuit/flattened/ibis_file.h"

#include <osprey/os/os.h>

#include <granite/util/duplicate.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using granite::circuit::ibis_buffer_model;
using granite::circuit::ibis_file;
using granite::circuit::ibis_files;

ibis_buffer_model model_named(std::string const& name) {
    ibis_buffer_model m;
    m.name = name;
    m.first_pins = {{"pad", ""}, {"in", ""}};
    m.tables[1] = granite::circuit::ibis_vector(3);
    m.tables[1].column(2)[1] = 7.5;
    m.waveforms.emplace_back();
    m.waveforms.back().first = granite::circuit::ibis_vector(2);
    m.values[55] = 1.25;
    return m;
}

TEST(ibis_file, extract_reports_existence_once) {
    auto const missing =
        std::filesystem::temp_directory_path() / "no_such_ibis_file_for_this_test.ibs";
    ibis_file f(missing.string());
    EXPECT_FALSE(f.extracted);
    EXPECT_FALSE(f.extract()) << "nothing at the path";
    EXPECT_TRUE(f.extracted);
    EXPECT_TRUE(f.extract()) << "later calls answer true without looking";

    ibis_file dir(std::filesystem::temp_directory_path().string());
    EXPECT_TRUE(dir.extract()) << "a directory exists too";
}

TEST(ibis_file, aliases_find_models_by_lower_case_names) {
    ibis_file empty("e.ibs");
    empty.populate_aliases();
    EXPECT_TRUE(empty.aliases.aliases.empty());

    ibis_file f("a.ibs");
    f.buffer_models.emplace("AbC", model_named("AbC"));
    f.populate_aliases();
    EXPECT_TRUE(f.has_buffer_model("abc"));
    EXPECT_TRUE(f.has_buffer_model("AbC"));
    EXPECT_FALSE(f.has_buffer_model("ABC"));
    EXPECT_EQ(f.get_buffer_model("abc").values[55], 1.25);
    try {
        static_cast<void>(f.get_buffer_model("ABC"));
        FAIL() << "no such model";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "error");
    }

    ibis_file twins("t.ibs");
    twins.buffer_models.emplace("X", model_named("X"));
    twins.buffer_models.emplace("x", model_named("x"));
    twins.populate_aliases();
    EXPECT_EQ(twins.aliases.aliases.at("x").size(), 2U) << "one alias, two entries";
    try {
        static_cast<void>(twins.has_buffer_model("x"));
        FAIL() << "ambiguous";
    } catch (granite::duplicate_alias const& e) {
        EXPECT_STREQ(e.what(), "granite::duplicate_alias: Duplicate alias found: x");
    }
    EXPECT_TRUE(twins.has_buffer_model("X")) << "X itself is no alias";
}

TEST(ibis_file, copies_are_deep_and_independent) {
    granite::alias_map parent;
    auto source = std::make_unique<ibis_file>("/ibis/a.ibs");
    source->buffer_models.emplace("drv", model_named("drv"));
    source->populate_aliases();
    source->aliases.parent = &parent;
    source->extracted = true;

    ibis_file copy(*source);
    ibis_file assigned;
    assigned = *source;
    ibis_file self = *source;
    self.clone(self);
    EXPECT_EQ(self.buffer_models.size(), 1U) << "cloning onto itself changes nothing";

    double const* source_column = source->buffer_models.at("drv").tables[1].column(2);
    source.reset(); // the copies must not share what the source frees
    for (ibis_file const* f : {&copy, &assigned}) {
        EXPECT_EQ(f->path, "/ibis/a.ibs");
        EXPECT_TRUE(f->extracted);
        EXPECT_EQ(f->aliases.parent, &parent);
        ASSERT_TRUE(f->has_buffer_model("drv"));
        ibis_buffer_model const& m = f->get_buffer_model("drv");
        EXPECT_NE(m.tables[1].column(2), source_column);
        EXPECT_EQ(m.tables[1].column(2)[1], 7.5);
        EXPECT_EQ(m.first_pins.size(), 2U);
        EXPECT_EQ(m.waveforms.size(), 1U);
    }
    EXPECT_GT(copy.get_mem_usage(), ibis_file().get_mem_usage());

    copy.clear();
    EXPECT_TRUE(copy.buffer_models.empty() && copy.aliases.aliases.empty());
    EXPECT_TRUE(copy.path.empty());
    EXPECT_FALSE(copy.extracted);
    EXPECT_EQ(copy.aliases.parent, &parent) << "the parent link stays";
}

TEST(ibis_files, one_record_per_real_path) {
    auto const dir = std::filesystem::temp_directory_path();
    ibis_files set;
    ibis_file first((dir / "x.ibs").string());
    first.extracted = true;
    ibis_file second((dir / "." / "x.ibs").string()); // the same file, another spelling
    EXPECT_TRUE(set.add_ibis_file(first));
    EXPECT_FALSE(set.add_ibis_file(second)) << "the first record stays";
    EXPECT_EQ(set.size(), 1U);
    ibis_file const* kept = set.find(osprey::os::realpath((dir / "x.ibs").string()));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->extracted);
    EXPECT_GT(set.get_mem_usage(), 0U);
}

// A file reached through a linked directory or through ".." is one record, and its key is
// the resolved path in generic form.
TEST(ibis_files, links_and_dot_dot_name_one_file) {
    auto const base =
        std::filesystem::temp_directory_path() / ("ibis_keys_" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "real" / "sub");
    std::ofstream(base / "real" / "f.ibs") << "[IBIS Ver] 3.2\n";
    std::filesystem::create_directory_symlink(base / "real", base / "link");
    std::string const resolved =
        std::filesystem::canonical(base / "real" / "f.ibs").generic_string();

    struct row {
        std::string path;
        char const* why;
    };
    std::vector<row> const rows = {
        {(base / "real" / "f.ibs").string(), "the plain path"},
        {(base / "link" / "f.ibs").string(), "through a linked directory"},
        {(base / "real" / "sub" / ".." / "f.ibs").string(), "through .."},
        {(base / "real" / "." / "f.ibs").string(), "through ."},
    };
    for (row const& r : rows) {
        EXPECT_EQ(ibis_files::key_of(r.path), resolved) << r.why;
    }
    EXPECT_EQ(ibis_files::key_of((base / "link" / "none" / ".." / "g.ibs").string()),
              std::filesystem::canonical(base / "real").generic_string() + "/g.ibs")
        << "a missing tail is normalised after the existing part is resolved";

    ibis_files set;
    ibis_file first(rows[1].path);
    first.extracted = true;
    EXPECT_TRUE(set.add_ibis_file(first));
    for (row const& r : rows) {
        EXPECT_FALSE(set.add_ibis_file(ibis_file(r.path))) << r.why;
    }
    EXPECT_EQ(set.size(), 1U);
    ibis_file const* kept = set.find(resolved);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->extracted) << "the first statement's record stays";
    EXPECT_EQ(kept->path, rows[1].path) << "the copy keeps the path as written";
    std::filesystem::remove_all(base);
}

} // namespace
