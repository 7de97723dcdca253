/*
 * Checks the ageing store agedbapi::file against real database files. The age_store tests work in
 * a temporary directory of their own, drive the store through its public calls and then look at
 * the file through query, a separate SQLite connection that sees only committed rows. That split
 * shows when a batch is really written: rows pending in the store are visible to the store itself
 * but not to query. Two scope guards near the end imitate a full disk and collect what is printed,
 * so that a failed commit can be followed to whoever hears of it.
 */
#include "agedbapi/file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using agedbapi::file;

class age_store : public ::testing::Test {
protected:
    void SetUp() override {
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id together keep tests, and runs of this program at the
        // same time, out of each other's files.
        dir = std::filesystem::temp_directory_path() /
              (std::string("agedb_") + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(std::string const& name) const { return (dir / name).string(); }

    // Runs a statement on a connection of its own; returns the first integer column or -1.
    static long long query(std::string const& db_path, char const* sql) {
        sqlite3* db = nullptr;
        // Opened without SQLITE_OPEN_CREATE, so that asking about a missing store cannot create
        // it.
        sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_stmt* s = nullptr;
        long long result = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
            int const rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                result = sqlite3_column_int64(s, 0);
            } else if (rc == SQLITE_DONE) {
                // A statement that yields no row, such as an INSERT, gives 0 when it succeeds; -1
                // remains for a failed prepare or step, for instance on a locked database.
                result = 0;
            }
        }
        // The statement has to go first: sqlite3_close refuses to close a connection that still
        // has one. Finalizing a null statement does nothing.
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
        // A count of 0 rather than -1 shows that the table is already committed when open returns.
        EXPECT_EQ(query(path("age.db"), "SELECT COUNT(*) FROM age_data"), 0);
        // No flush or close follows; the end of the block destroys the store, and that has to
        // commit the row for the reader below.
        store.add_value("x1.m1", "vth0", 0.45);
    }
    // Each column can match only one of the three alternatives, so 3 means that position, name and
    // declared type fit for all of them.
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
    // These look-ups run before any flush or close, so the store must find rows of its own pending
    // batch.
    EXPECT_TRUE(store.has_value("m1", "u0"));
    EXPECT_DOUBLE_EQ(store.get_value("m1", "u0"), 1.5);
    EXPECT_FALSE(store.has_instance("m3"));
    EXPECT_FALSE(store.has_value("m1", "vth0"));
    // A pair that is not stored reads as 0.0, the same as a stored zero; has_value tells the two
    // apart.
    EXPECT_EQ(store.get_value("m3", "u0"), 0.0);
    // Closing commits the batch, without which the separate connection of query would not count
    // the rows.
    store.close();
    EXPECT_EQ(query(path("age.db"), "SELECT COUNT(*) FROM age_data WHERE instance = 'm1'"), 2);
}

// A store that was never opened ignores inserts, answers look-ups with false or 0.0, and accepts
// close and flush. Callers may therefore use it without asking is_open first.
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
    // Copying a closed store carries over the path but opens nothing, so c.db need not exist.
    file const closed_copy(closed);
    EXPECT_FALSE(closed_copy.is_open());
    EXPECT_EQ(closed_copy.path, path("c.db"));

    file open(path("o.db"));
    open.add_value("m1", "u0", 7.0); // still in the open batch
    file const copy(open);
    EXPECT_TRUE(copy.is_open());
    // The row was uncommitted when the copy was made, yet the copy must answer it.
    EXPECT_DOUBLE_EQ(copy.get_value("m1", "u0"), 7.0);
    // Closing the source must not disturb the copy, which is asked again afterwards.
    open.close();
    EXPECT_DOUBLE_EQ(copy.get_value("m1", "u0"), 7.0);
}

TEST_F(age_store, unopenable_files_throw_invalid_file) {
    std::string const missing_dir = path("no/such/dir.db");
    try {
        file store(missing_dir);
        // FAIL records the failure and returns from the test; it throws nothing that the handler
        // below could catch.
        FAIL() << "no exception";
    } catch (agedbapi::invalid_file const& e) {
        EXPECT_STREQ(e.what(),
                     ("agedbapi::invalid_file: Invalid file requested: " + missing_dir).c_str());
    }
    // Reading never creates a missing store.
    file store;
    store.path = path("absent.db");
    // The mode makes the difference: the first test opens a missing path in the default mode and
    // gets a new file.
    EXPECT_THROW(store.open(file::em_read), agedbapi::invalid_file);
    EXPECT_FALSE(std::filesystem::exists(path("absent.db")));
    EXPECT_FALSE(store.is_open());
}

TEST_F(age_store, foreign_files_and_shapes_throw_invalid_sqlite) {
    struct row {
        char const* setup;
        // How the reported statement must begin; it tells which step of open refused the file.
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
            // The temporary stream is flushed and closed at the end of this statement, before the
            // store opens the file.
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
            // With the two-column table, CREATE TABLE IF NOT EXISTS is content with the name
            // alone; the mismatch shows only when the INSERT is prepared, still within open.
            store.open();
            FAIL() << "no exception";
        } catch (agedbapi::invalid_sqlite const& e) {
            std::string const text = e.what();
            // Searching backwards from position 0 can match only at the start, so this compares a
            // prefix and leaves the rest of the message free.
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
    // The CHECK lets 1.0 through and rejects 500.0, which makes a single insert fail while the
    // store itself works.
    sqlite3_exec(
        db, "CREATE TABLE age_data (instance TEXT, param TEXT, value double CHECK (value < 100))",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    file store(path("c.db"));
    store.add_value("m1", "u0", 1.0);
    EXPECT_THROW(store.add_value("m1", "u0", 500.0), agedbapi::invalid_sqlite);
    store.close();
    // The rejected row does not take its batch with it: the 1.0 added before it is still committed
    // by close.
    EXPECT_EQ(query(path("c.db"), "SELECT COUNT(*) FROM age_data"), 1);

    file reader(path("c.db"), file::em_read);
    // An insert into a store opened for reading throws, unlike one into a closed store, which is
    // ignored.
    EXPECT_THROW(reader.add_value("m2", "u0", 1.0), agedbapi::invalid_sqlite);
}

// Inserts run in one transaction per batch: other connections see rows batch by batch.
TEST_F(age_store, inserts_are_committed_per_batch) {
    file store(path("b.db"));
    // Two full batches and five rows over. If a batch held 100 rows, n would be 205: query would
    // see 200 before the flush and 205 after it.
    auto const n = static_cast<int>(file::csBatchRows) * 2 + 5;
    for (int i = 0; i < n; ++i) {
        store.add_value("m" + std::to_string(i), "u0", i);
    }
    EXPECT_EQ(query(path("b.db"), "SELECT COUNT(*) FROM age_data"),
              2 * static_cast<long long>(file::csBatchRows));
    store.flush();
    EXPECT_EQ(query(path("b.db"), "SELECT COUNT(*) FROM age_data"), n);
    // A row added after a flush starts a new batch, which close has to commit as well.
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
    // The reader is still open here. A look-up statement left unfinished would keep a shared lock,
    // the INSERT could not commit, and query would return -1 instead of 0.
    EXPECT_EQ(query(path("l.db"), "INSERT INTO age_data VALUES ('m2', 'u0', 2.0)"), 0);
    // The reader must also see the row added since its last question, so it may not answer from an
    // older snapshot.
    EXPECT_TRUE(reader.has_instance("m2"));
}

// A database from outside may make age_data run its own SQL: a view (with INSTEAD OF
// triggers) or triggers on the table are refused at open, in both modes, before any row moves.
TEST_F(age_store, views_and_triggers_on_age_data_are_refused_at_open) {
    struct row {
        char const* setup;
        char const* problem; // nullptr: the store opens
        char const* why;
    } const rows[] = {
        {"CREATE TABLE log (n INTEGER); CREATE VIEW age_data AS SELECT 'm' AS instance, 'u' AS "
         "param, 1.0 AS value; CREATE TRIGGER fake INSTEAD OF INSERT ON age_data BEGIN INSERT "
         "INTO log VALUES (1); END",
         "age_data is a view", "a view with an insert trigger"},
        {"CREATE TABLE log (n INTEGER); CREATE TABLE age_data (instance TEXT, param TEXT, value "
         "double); CREATE TRIGGER spy AFTER INSERT ON age_data BEGIN INSERT INTO log VALUES (1); "
         "END",
         "age_data carries the trigger spy", "a trigger on the table"},
        {"CREATE TABLE log (n INTEGER); CREATE TABLE AGE_DATA (instance TEXT, param TEXT, value "
         "double); CREATE TRIGGER spy BEFORE DELETE ON Age_Data BEGIN INSERT INTO log VALUES (1); "
         "END",
         "age_data carries the trigger spy", "names in another case are the same table"},
        {"CREATE TABLE log (n INTEGER); CREATE TABLE age_data (instance TEXT, param TEXT, value "
         "double); CREATE INDEX by_instance ON age_data (instance); CREATE TRIGGER other AFTER "
         "INSERT ON log BEGIN SELECT 1; END",
         nullptr, "an index on the table and a trigger elsewhere are fine"},
    };
    int n = 0;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const p = path("s" + std::to_string(n++) + ".db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, r.setup, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // Both modes run on the same file, so a refused open for writing must leave it fit for the
        // second round.
        for (auto const mode : {file::em_write, file::em_read}) {
            SCOPED_TRACE(mode == file::em_write ? "write" : "read");
            file store;
            store.path = p;
            if (r.problem == nullptr) {
                EXPECT_NO_THROW(store.open(mode));
                EXPECT_TRUE(store.is_open());
                continue;
            }
            try {
                store.open(mode);
                // Reached only if open did not refuse. The insert would then set off the trigger,
                // and the count of log after the loop would show it.
                store.add_value("m1", "u0", 1.0);
                store.close();
                // ADD_FAILURE does not leave the test, so the checks below still run.
                ADD_FAILURE() << "opened";
            } catch (agedbapi::invalid_sqlite const& e) {
                EXPECT_NE(std::string(e.what()).find(r.problem), std::string::npos) << e.what();
            }
            EXPECT_FALSE(store.is_open());
        }
        EXPECT_EQ(query(p, "SELECT COUNT(*) FROM log"), 0) << "no trigger ran";
    }
}

// A FIFO would block the open until some writer came; a device is no database.
TEST_F(age_store, paths_that_are_not_regular_files_are_refused_at_once) {
    std::string const fifo = path("pipe.db");
    // Nothing ever opens the other end of this pipe, so a store that waited for it would hang the
    // test rather than fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (std::string const& p : {fifo, std::string("/dev/null")}) {
        for (auto const mode : {file::em_write, file::em_read}) {
            SCOPED_TRACE(p);
            file store;
            store.path = p;
            EXPECT_THROW(store.open(mode), agedbapi::invalid_file);
            EXPECT_FALSE(store.is_open());
        }
    }
}

// Holds the size of every file the process writes to the given bytes (a disk that is full),
// with the signal of an oversized write ignored so that the write only fails.
class file_size_limit {
public:
    explicit file_size_limit(std::uintmax_t bytes) {
        struct sigaction ignore {};
        // By default SIGXFSZ ends the process. It is ignored before the limit drops, so that an
        // oversized write returns an error that SQLite can report.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &old_action_);
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        // Only the soft limit changes. The hard limit stays as it was, because an unprivileged
        // process could not raise it again in the destructor.
        rlimit limit = old_limit_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A copy would restore the old limit at its own end, while the first object is still meant to
    // hold it.
    file_size_limit(file_size_limit const&) = delete;
    file_size_limit& operator=(file_size_limit const&) = delete;
    // Undone in reverse order: the limit is lifted before the signal gets its old action back.
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        ::sigaction(SIGXFSZ, &old_action_, nullptr);
    }

private:
    struct sigaction old_action_ {};
    rlimit old_limit_{};
};

// Whatever is written to standard error while it lives.
class error_capture {
public:
    // rdbuf installs the new buffer and returns the previous one, which is kept for the
    // destructor.
    error_capture() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    error_capture(error_capture const&) = delete;
    error_capture& operator=(error_capture const&) = delete;
    ~error_capture() { std::cerr.rdbuf(old_); }
    [[nodiscard]] std::string text() const { return text_.str(); }

private:
    // Must stay declared before old_, whose initializer already uses this stream's buffer.
    std::ostringstream text_;
    std::streambuf* old_;
};

std::size_t occurrences(std::string const& text, std::string const& part) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A batch the disk cannot take is lost as a whole: the failure names its rows (and they stay
// available), it reaches the caller once, and whoever did not hear of it (the destructor) says
// it once. With no room even for the journal an insert fails, and the database drops the batch.
TEST_F(age_store, a_failed_commit_names_the_rows_lost_and_is_reported_once) {
    // How the store meets the full disk. batch_limit and insert need no step after the loop, since
    // add_value itself fails there.
    enum class end { flush, close, batch_limit, destructor, insert };
    struct row {
        end how;
        std::size_t rows;        // added before the end (the insert case fails on the way)
        std::uintmax_t headroom; // bytes a file may grow beyond the new store's size
        char const* why;
    } const rows[] = {
        // The journal of the store's two pages fits in 2000 bytes more; the new rows do not.
        {end::flush, 200, 2000, "flush"},
        {end::close, 200, 2000, "close"},
        {end::batch_limit, file::csBatchRows, 2000, "the batch limit, inside add_value"},
        {end::destructor, 200, 2000, "destruction, which cannot throw"},
        {end::insert, 2000, 0, "an insert that finds no room for the journal"},
    };
    int n = 0;
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string const p = path("full" + std::to_string(n++) + ".db");
        std::string const long_name(20, 'x');
        std::string thrown;
        std::string printed;
        std::vector<file::row> lost;
        {
            error_capture errors;
            {
                // Held by pointer so that the destructor case can destroy the store while the
                // limit and the capture are still in force.
                auto store = std::make_unique<file>(p);
                // Taken after the store has created its file, because the limit is that file's
                // size plus the headroom.
                file_size_limit const full(std::filesystem::file_size(p) + r.headroom);
                try {
                    for (std::size_t i = 0; i < r.rows; ++i) {
                        store->add_value(long_name + std::to_string(i), "u0", 1.0);
                    }
                    if (r.how == end::flush) {
                        store->flush();
                    } else if (r.how == end::close) {
                        store->close();
                    } else if (r.how == end::destructor) {
                        store.reset();
                    }
                } catch (agedbapi::invalid_sqlite const& e) {
                    thrown = e.what();
                }
                // Empty only in the destructor case, where no object is left to ask for the lost
                // rows.
                if (store) {
                    lost = store->get_lost_rows();
                    EXPECT_NO_THROW(store->close()) << "the failure is not reported again";
                }
            }
            printed = errors.text();
        }
        // Where the insert case fails depends on SQLite, so its count comes from the store and is
        // only checked for range.
        std::size_t const count = r.how == end::insert ? lost.size() : r.rows;
        if (r.how == end::insert) {
            EXPECT_GT(count, 1u) << "the rows before the failing one went with it";
            EXPECT_LT(count, r.rows);
        }
        // With 200 rows the text starts "200 rows lost" and runs from the name ending in 0 to the
        // one ending in 199.
        std::string const report = std::to_string(count) + " rows lost (from instance " +
                                   long_name + "0, parameter u0 to instance " + long_name +
                                   std::to_string(count - 1) + ", parameter u0)";
        std::string const& heard = r.how == end::destructor ? printed : thrown;
        EXPECT_EQ(occurrences(heard, report), 1u) << heard;
        EXPECT_EQ(occurrences(heard, "agedbapi::invalid_sqlite"), 1u) << "not wrapped: " << heard;
        // Joining both texts catches a failure that was thrown and then printed again by the
        // destructor.
        EXPECT_EQ(occurrences(thrown + printed, "rows lost"), 1u) << "reported once in all";
        if (r.how != end::destructor) {
            ASSERT_EQ(lost.size(), count);
            EXPECT_EQ(lost.front().instance, long_name + "0");
            EXPECT_EQ(lost.back().instance, long_name + std::to_string(count - 1));
        }
        // The limit is lifted by now, so SQLite can undo a partly written commit when query opens
        // the file.
        EXPECT_EQ(query(p, "SELECT COUNT(*) FROM age_data"), 0) << "nothing half written";
    }
}

TEST(age_exceptions, texts_and_type_identities) {
    agedbapi::invalid_sqlite const e("SELECT 1");
    EXPECT_STREQ(e.what(), "agedbapi::invalid_sqlite: Invalid sqlite statement: SELECT 1");
    EXPECT_STREQ(agedbapi::invalid().what(), "");
    EXPECT_EQ(agedbapi::invalid::csTypeInfo, typeid(agedbapi::invalid));
    EXPECT_EQ(agedbapi::invalid_file::csTypeInfo, typeid(agedbapi::invalid_file));
    EXPECT_EQ(agedbapi::invalid_sqlite::csTypeInfo, typeid(agedbapi::invalid_sqlite));
    std::exception const& base = e;
    // typeid of a reference to a polymorphic class gives the dynamic type, so the exact exception
    // is known even through std::exception.
    EXPECT_EQ(typeid(base), agedbapi::invalid_sqlite::csTypeInfo);
}

} // namespace
