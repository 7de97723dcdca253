#include "agedbapi/file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using agedbapi::file;

class age_store : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("agedb_") + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(std::string const& name) const { return (dir / name).string(); }

    // Runs a statement on a connection of its own; returns the first integer column or -1.
    static long long query(std::string const& db_path, char const* sql) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* s = nullptr;
        long long result = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
            int const rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                result = sqlite3_column_int64(s, 0);
            } else if (rc == SQLITE_DONE) {
                result = 0;
            }
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return result;
    }
    std::filesystem::path dir;
};

TEST_F(age_store, new_store_has_an_empty_table_and_keeps_rows) {
    {
        file store;
        store.path = path("age.db");
        store.open();
        EXPECT_TRUE(std::filesystem::exists(path("age.db")));
        EXPECT_EQ(query(path("age.db"), "SELECT COUNT(*) FROM age_data"), 0);
        store.add_value("x1.m1", "vth0", 0.45);
    }
    EXPECT_EQ(query(path("age.db"), "SELECT COUNT(*) FROM pragma_table_info('age_data') WHERE "
                                    "(cid = 0 AND name = 'instance' AND type = 'TEXT') OR "
                                    "(cid = 1 AND name = 'param' AND type = 'TEXT') OR "
                                    "(cid = 2 AND name = 'value' AND type = 'double')"),
              3);
    file reader(path("age.db"), file::em_read);
    EXPECT_TRUE(reader.has_instance("x1.m1"));
    EXPECT_TRUE(reader.has_value("x1.m1", "vth0"));
    EXPECT_DOUBLE_EQ(reader.get_value("x1.m1", "vth0"), 0.45);
}

TEST_F(age_store, repeated_pairs_keep_every_row_and_answer_the_first) {
    file store(path("age.db"));
    store.add_value("m1", "u0", 1.5);
    store.add_value("m1", "u0", 2.5);
    store.add_value("m2", "u0", 3.5);
    EXPECT_TRUE(store.has_value("m1", "u0"));
    EXPECT_DOUBLE_EQ(store.get_value("m1", "u0"), 1.5);
    EXPECT_FALSE(store.has_instance("m3"));
    EXPECT_FALSE(store.has_value("m1", "vth0"));
    EXPECT_EQ(store.get_value("m3", "u0"), 0.0);
    store.close();
    EXPECT_EQ(query(path("age.db"), "SELECT COUNT(*) FROM age_data WHERE instance = 'm1'"), 2);
}

TEST_F(age_store, closed_stores_do_nothing) {
    file store;
    EXPECT_NO_THROW(store.add_value("m1", "u0", 1.0));
    EXPECT_FALSE(store.has_instance("m1"));
    EXPECT_FALSE(store.has_value("m1", "u0"));
    EXPECT_EQ(store.get_value("m1", "u0"), 0.0);
    EXPECT_NO_THROW(store.close());
    EXPECT_NO_THROW(store.flush());
}

TEST_F(age_store, copies_have_their_own_connection) {
    file closed;
    closed.path = path("c.db");
    file const closed_copy(closed);
    EXPECT_FALSE(closed_copy.is_open());
    EXPECT_EQ(closed_copy.path, path("c.db"));

    file open(path("o.db"));
    open.add_value("m1", "u0", 7.0); // still in the open batch
    file const copy(open);
    EXPECT_TRUE(copy.is_open());
    EXPECT_DOUBLE_EQ(copy.get_value("m1", "u0"), 7.0);
    open.close();
    EXPECT_DOUBLE_EQ(copy.get_value("m1", "u0"), 7.0);
}

TEST_F(age_store, unopenable_files_throw_invalid_file) {
    std::string const missing_dir = path("no/such/dir.db");
    try {
        file store(missing_dir);
        FAIL() << "no exception";
    } catch (agedbapi::invalid_file const& e) {
        EXPECT_STREQ(e.what(),
                     ("agedbapi::invalid_file: Invalid file requested: " + missing_dir).c_str());
    }
    // Reading never creates a missing store.
    file store;
    store.path = path("absent.db");
    EXPECT_THROW(store.open(file::em_read), agedbapi::invalid_file);
    EXPECT_FALSE(std::filesystem::exists(path("absent.db")));
    EXPECT_FALSE(store.is_open());
}

TEST_F(age_store, foreign_files_and_shapes_throw_invalid_sqlite) {
    struct row {
        char const* setup;
        char const* statement;
        char const* why;
    } const rows[] = {
        {nullptr, "CREATE TABLE IF NOT EXISTS age_data", "a text file is not a database"},
        {"CREATE TABLE age_data (a TEXT, b TEXT)", "INSERT INTO age_data",
         "a table of another shape"},
    };
    int n = 0;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const p = path("f" + std::to_string(n++) + ".db");
        if (r.setup == nullptr) {
            std::ofstream(p)
                << "this is not a database file, only some text that is long enough to be read\n";
        } else {
            sqlite3* db = nullptr;
            sqlite3_open(p.c_str(), &db);
            sqlite3_exec(db, r.setup, nullptr, nullptr, nullptr);
            sqlite3_close(db);
        }
        file store;
        store.path = p;
        try {
            store.open();
            FAIL() << "no exception";
        } catch (agedbapi::invalid_sqlite const& e) {
            std::string const text = e.what();
            EXPECT_EQ(
                text.rfind(std::string("agedbapi::invalid_sqlite: Invalid sqlite statement: ") +
                               r.statement,
                           0),
                0u)
                << text;
        }
        EXPECT_FALSE(store.is_open());
    }
}

// A row that cannot be stored is reported, not lost in silence.
TEST_F(age_store, failed_inserts_are_reported) {
    sqlite3* db = nullptr;
    sqlite3_open(path("c.db").c_str(), &db);
    sqlite3_exec(
        db, "CREATE TABLE age_data (instance TEXT, param TEXT, value double CHECK (value < 100))",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    file store(path("c.db"));
    store.add_value("m1", "u0", 1.0);
    EXPECT_THROW(store.add_value("m1", "u0", 500.0), agedbapi::invalid_sqlite);
    store.close();
    EXPECT_EQ(query(path("c.db"), "SELECT COUNT(*) FROM age_data"), 1);

    file reader(path("c.db"), file::em_read);
    EXPECT_THROW(reader.add_value("m2", "u0", 1.0), agedbapi::invalid_sqlite);
}

// Inserts run in one transaction per batch: other connections see rows batch by batch.
TEST_F(age_store, inserts_are_committed_per_batch) {
    file store(path("b.db"));
    auto const n = static_cast<int>(file::csBatchRows) * 2 + 5;
    for (int i = 0; i < n; ++i) {
        store.add_value("m" + std::to_string(i), "u0", i);
    }
    EXPECT_EQ(query(path("b.db"), "SELECT COUNT(*) FROM age_data"),
              2 * static_cast<long long>(file::csBatchRows));
    store.flush();
    EXPECT_EQ(query(path("b.db"), "SELECT COUNT(*) FROM age_data"), n);
    store.add_value("last", "u0", 1.0);
    store.close();
    EXPECT_EQ(query(path("b.db"), "SELECT COUNT(*) FROM age_data"), n + 1);
}

// A query leaves no lock behind: another process may write between the expander's questions.
TEST_F(age_store, queries_hold_no_lock) {
    { file(path("l.db")).add_value("m1", "u0", 1.0); }
    file reader(path("l.db"), file::em_read);
    EXPECT_TRUE(reader.has_instance("m1"));
    EXPECT_DOUBLE_EQ(reader.get_value("m1", "u0"), 1.0);
    EXPECT_EQ(query(path("l.db"), "INSERT INTO age_data VALUES ('m2', 'u0', 2.0)"), 0);
    EXPECT_TRUE(reader.has_instance("m2"));
}

TEST(age_exceptions, texts_and_type_identities) {
    agedbapi::invalid_sqlite const e("SELECT 1");
    EXPECT_STREQ(e.what(), "agedbapi::invalid_sqlite: Invalid sqlite statement: SELECT 1");
    EXPECT_STREQ(agedbapi::invalid().what(), "");
    EXPECT_EQ(agedbapi::invalid::csTypeInfo, typeid(agedbapi::invalid));
    EXPECT_EQ(agedbapi::invalid_file::csTypeInfo, typeid(agedbapi::invalid_file));
    EXPECT_EQ(agedbapi::invalid_sqlite::csTypeInfo, typeid(agedbapi::invalid_sqlite));
    std::exception const& base = e;
    EXPECT_EQ(typeid(base), agedbapi::invalid_sqlite::csTypeInfo);
}

} // namespace
