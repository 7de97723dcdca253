/*
 * Keeps ageing rows in SQLite, calling the library through a table of functions fetched at run
 * time. open() leads to init(), which creates the table when writing, checks the schema and
 * prepares the four statements that later calls reuse. add_value begins a transaction with the
 * first row of a batch and keeps a copy of each inserted row in pending_rows until commit()
 * succeeds; when the batch is lost, lose_batch moves these copies to lost_rows. The queries reset,
 * bind, step, read and release their statement in that order. close() also cleans up after a
 * failed open, so it accepts a store that is only partly set up.
 */
#include "agedbapi/file.h"

#include "sqlite_calls.h"

#include <osprey/platform/dynamic_library.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

namespace agedbapi {

namespace detail {

sqlite_calls const& sqlite() {
    // The initialiser runs on the first call only, and the language makes other threads wait for
    // it, so later calls just read the pointer.
    static sqlite_calls const* const calls = [] {
        auto* self = &sqlite;
        void const* address = nullptr;
        // The bytes are copied because C++ doesn't guarantee a cast from a function pointer to an
        // object pointer.
        std::memcpy(&address, &self, sizeof address);
        std::string error;
        void* entry = osprey::platform::companion_entry(address, AGEDB_SQLITE_COMPANION,
                                                        csSqliteEntry, error);
        if (entry == nullptr) {
            // Thrown from the initialiser: the next open tries again.
            throw invalid_sqlite(std::string("load ") + AGEDB_SQLITE_COMPANION, error);
        }
        sqlite_entry get = nullptr;
        std::memcpy(&get, &entry, sizeof get); // POSIX: dlsym's pointer converts to a function
        return get();
    }();
    return *calls;
}

} // namespace detail

namespace {

// An existing age_data is left as it is, whatever its columns. If one that is needed is missing,
// preparing the statements in init() fails.
char const* const csCreateTable =
    "CREATE TABLE IF NOT EXISTS age_data (instance TEXT, param TEXT, value double)";
char const* const csInsert = "INSERT INTO age_data (instance, param, value) VALUES (?1, ?2, ?3)";
char const* const csCountInstance = "SELECT COUNT(*) FROM age_data WHERE instance = ?1";
char const* const csCountValue = "SELECT COUNT(*) FROM age_data WHERE instance = ?1 AND param = ?2";
// The first matching row in insertion order.
char const* const csSelectValue =
    "SELECT value FROM age_data WHERE instance = ?1 AND param = ?2 ORDER BY rowid LIMIT 1";

// Everything that belongs to age_data: the table itself, its indexes and any triggers or a view
// of that name, which a file from outside may hold.
char const* const csSchemaCheck = "SELECT type, name, sql FROM sqlite_master WHERE "
                                  "lower(tbl_name) = 'age_data' OR lower(name) = 'age_data'";

// Several processes may share a store; waiting for a lock beats failing at once.
constexpr int csBusyTimeoutMs = 10000;

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must outlive the step;
// release() then drops the binding. Indexes count from 1, matching ?1 to ?3 in the statements.
void bind_text(sqlite3_stmt* s, int index, std::string const& text) {
    detail::sqlite().bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Resets a statement after use, so that it holds no lock and no pointer into the caller's texts.
void release(sqlite3_stmt* s) {
    detail::sqlite().reset(s);
    detail::sqlite().clear_bindings(s);
}

// Steps a query once; the first column of its row, or nothing when no row matches.
bool step_query(sqlite3* db, sqlite3_stmt* s, char const* text) {
    int const rc = detail::sqlite().step(s);
    if (rc == SQLITE_ROW) {
        // The statement stays on its row so that the caller can read the columns; the caller must
        // release it afterwards.
        return true;
    }
    if (rc != SQLITE_DONE) {
        // Copied before the release, because further SQLite calls may replace the connection's
        // message. The release happens here because the throw skips the caller's own.
        std::string const reason = detail::sqlite().errmsg(db);
        release(s);
        throw invalid_sqlite(text, reason);
    }
    return false;
}

// SQLite returns a null pointer for a NULL column, such as the sql text of an index it created
// itself; this becomes an empty string.
std::string column_text(sqlite3_stmt* s, int column) {
    auto const* text = reinterpret_cast<char const*>(detail::sqlite().column_text(s, column));
    return text != nullptr ? text : "";
}

// Changes only A to Z, whatever the locale, so the bytes of other characters stay as they are.
std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Names only the first and last row, which keeps the message short even for a full batch. Three
// rows give "3 rows lost (from instance x1, parameter a to instance x3, parameter b)".
std::string describe(std::vector<file::row> const& rows) {
    auto const name = [](file::row const& r) {
        return "instance " + r.instance + ", parameter " + r.param;
    };
    if (rows.empty()) {
        return "no row lost";
    }
    if (rows.size() == 1) {
        return "1 row lost (" + name(rows.front()) + ")";
    }
    return std::to_string(rows.size()) + " rows lost (from " + name(rows.front()) + " to " +
           name(rows.back()) + ")";
}

} // namespace

file::file() = default;

file::file(std::string p, et_mode m) : path(std::move(p)) {
    open(m);
}

// A closed source gives a closed copy with the same path and mode. If the source's commit fails,
// the exception leaves here and no copy comes into being. The source's lost rows are not taken
// over.
file::file(file const& other) : path(other.path), mode(other.mode) {
    if (!other.path.empty() && other.db != nullptr) {
        other.commit();
        open(other.mode);
    }
}

file::~file() {
    // An exception leaving a destructor would end the program, so a failed last commit is only
    // printed. A caller that has to react to it must call close() itself first.
    try {
        close();
    } catch (std::exception const& e) {
        std::cerr << e.what() << std::endl;
    }
}

void file::open(et_mode m) {
    // If the former batch can't be committed, this throws before lost_rows is cleared, so the
    // caller can still read those rows. The new path is then not opened.
    close();
    mode = m;
    lost_rows.clear();
    // A FIFO would block the open for ever, a device would be read as a database.
    std::error_code ec;
    // A missing file passes this test and is left to SQLite, which creates it in write mode and
    // refuses it in read mode. Links are followed, so a link to a regular file is accepted.
    auto const status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw invalid_file(path);
    }
    int const flags =
        m == em_read ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (detail::sqlite().open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        close(); // a failed open may still leave a handle to release
        throw invalid_file(path);
    }
    detail::sqlite().busy_timeout(db, csBusyTimeoutMs);
    // Functions with side effects may not run from the file's own schema.
    detail::sqlite().db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // init() may fail with some statements already prepared. close() releases them, and as no
    // batch is open yet, it has no commit failure of its own to put in place of the one passed on.
    try {
        init();
    } catch (...) {
        close();
        throw;
    }
}

void file::prepare(char const* text, sqlite3_stmt*& statement) {
    if (detail::sqlite().prepare_v2(db, text, -1, &statement, nullptr) != SQLITE_OK) {
        detail::sqlite().finalize(statement);
        // Cleared so that close() doesn't finalize the same statement a second time.
        statement = nullptr;
        throw invalid_sqlite(text);
    }
}

void file::exec(char const* text) {
    char* error = nullptr;
    if (detail::sqlite().exec(db, text, nullptr, nullptr, &error) != SQLITE_OK) {
        // The error text belongs to SQLite and must go back through its own free, so it is copied
        // first. The connection's message stands in when no text was supplied.
        std::string const reason = error != nullptr ? error : detail::sqlite().errmsg(db);
        detail::sqlite().free(error);
        throw invalid_sqlite(text, reason);
    }
}

void file::init() {
    if (mode != em_read) {
        sqlite3_stmt* create = nullptr;
        prepare(csCreateTable, create);
        int const rc = detail::sqlite().step(create);
        detail::sqlite().finalize(create);
        if (rc != SQLITE_DONE) {
            throw invalid_sqlite(csCreateTable, detail::sqlite().errmsg(db));
        }
    }
    // Comes after the creation, so that a new table is checked like an old one, and before the
    // statements that use age_data are prepared.
    check_schema();
    prepare(csInsert, insert_stmt);
    prepare(csCountInstance, count_instance_stmt);
    prepare(csCountValue, count_value_stmt);
    prepare(csSelectValue, select_value_stmt);
}

void file::check_schema() {
    sqlite3_stmt* query = nullptr;
    prepare(csSchemaCheck, query);
    std::string problem;
    int rc = SQLITE_ROW;
    // Stops at the first problem, in which case rc is still SQLITE_ROW; the test after the loop
    // therefore looks at problem first. Rows for indexes match no branch and are accepted.
    while (problem.empty() && (rc = detail::sqlite().step(query)) == SQLITE_ROW) {
        std::string const type = column_text(query, 0);
        if (type == "view") {
            problem = "age_data is a view, not a table";
        } else if (type == "trigger") {
            problem = "age_data carries the trigger " + column_text(query, 1);
        } else if (type == "table" &&
                   lower_ascii(column_text(query, 2)).rfind("create virtual", 0) == 0) {
            problem = "age_data is a virtual table";
        }
    }
    // Without a problem the loop ends only on something other than a row. Unless that is
    // SQLITE_DONE the schema could not be read to its end, for instance because the file is no
    // database.
    if (problem.empty() && rc != SQLITE_DONE) {
        problem = detail::sqlite().errmsg(db);
    }
    // Finalized before the throw, because SQLite refuses to close a connection that still has a
    // statement.
    detail::sqlite().finalize(query);
    if (!problem.empty()) {
        throw invalid_sqlite(csSchemaCheck, problem);
    }
}

std::string file::lose_batch(row const* also) const {
    in_batch = false;
    lost_rows = std::move(pending_rows);
    // A vector that was moved from has no specified content, so it is emptied explicitly for the
    // next batch.
    pending_rows.clear();
    if (also != nullptr) {
        // The row whose insert failed never reached pending_rows, so it is added here, last, which
        // keeps the insertion order.
        lost_rows.push_back(*also);
    }
    return describe(lost_rows);
}

// Const because the copy constructor commits its const source; the batch flag and the row lists
// are mutable for this reason.
void file::commit() const {
    if (!in_batch || db == nullptr) {
        return;
    }
    // Cleared before the attempt, so that after a failure the next add_value begins a new
    // transaction. The rows stay in pending_rows until the outcome is known.
    in_batch = false;
    char* error = nullptr;
    if (detail::sqlite().exec(db, "COMMIT", nullptr, nullptr, &error) != SQLITE_OK) {
        // Taken before the rollback below, which would replace the connection's message.
        std::string const reason = error != nullptr ? error : detail::sqlite().errmsg(db);
        detail::sqlite().free(error);
        // A commit that failed on a lock leaves the transaction open; others roll it back.
        if (detail::sqlite().get_autocommit(db) == 0) {
            detail::sqlite().exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        throw invalid_sqlite("COMMIT", reason + "; " + lose_batch(nullptr));
    }
    pending_rows.clear();
}

void file::flush() {
    commit();
}

void file::close() {
    // The commit's own failure is passed on once, as it is.
    std::optional<invalid_sqlite> failure;
    // A failure is held back until the statements and the connection have been dealt with, so that
    // a failed commit doesn't keep the store open.
    try {
        commit();
    } catch (invalid_sqlite const& e) {
        failure = e;
    }
    // The statements go first, because SQLite refuses to close a connection while one of them
    // remains; db would then stay set.
    for (sqlite3_stmt** s :
         {&insert_stmt, &count_instance_stmt, &count_value_stmt, &select_value_stmt}) {
        if (*s != nullptr) {
            detail::sqlite().finalize(*s);
            *s = nullptr;
        }
    }
    if (db != nullptr && detail::sqlite().close(db) == SQLITE_OK) {
        db = nullptr;
    }
    in_batch = false;
    pending_rows.clear();
    if (failure) {
        throw *failure;
    }
}

void file::add_value(std::string const& instance, std::string const& param, double value) {
    if (db == nullptr || insert_stmt == nullptr) {
        return;
    }
    row const added{instance, param, value};
    // The transaction begins with the first row, so a store that is open but unused holds none.
    if (!in_batch) {
        try {
            exec("BEGIN");
        } catch (invalid_sqlite const&) {
            // No batch was begun, so the only row lost is this one.
            lost_rows = {added};
            throw;
        }
        in_batch = true;
        pending_rows.clear();
    }
    detail::sqlite().reset(insert_stmt);
    bind_text(insert_stmt, 1, instance);
    bind_text(insert_stmt, 2, param);
    detail::sqlite().bind_double(insert_stmt, 3, value);
    int const rc = detail::sqlite().step(insert_stmt);
    if (rc != SQLITE_DONE) {
        std::string const reason = detail::sqlite().errmsg(db);
        release(insert_stmt);
        // A full disk or an I/O error may roll the whole transaction back, a constraint only
        // the one statement.
        if (detail::sqlite().get_autocommit(db) != 0) {
            throw invalid_sqlite(csInsert, reason + "; " + lose_batch(&added));
        }
        // The transaction is still open here, so the batch goes on: earlier rows stay in
        // pending_rows, and a later add_value or commit continues with them.
        lost_rows = {added};
        throw invalid_sqlite(csInsert, reason + "; " + describe(lost_rows));
    }
    release(insert_stmt);
    // Added only after the insert succeeded and before the size is tested. With row 10000 the
    // batch is committed, and if that fails this row is among the 10000 reported as lost.
    pending_rows.push_back(added);
    if (pending_rows.size() >= csBatchRows) {
        commit();
    }
}

bool file::has_instance(std::string const& instance) const {
    if (db == nullptr || count_instance_stmt == nullptr) {
        return false;
    }
    detail::sqlite().reset(count_instance_stmt);
    bind_text(count_instance_stmt, 1, instance);
    // COUNT(*) gives a row even when nothing matches, so the answer rests on the count being above
    // 0. Rows of the open batch are counted too, as the query runs on the same connection.
    bool const found = step_query(db, count_instance_stmt, csCountInstance) &&
                       detail::sqlite().column_int(count_instance_stmt, 0) > 0;
    release(count_instance_stmt);
    return found;
}

bool file::has_value(std::string const& instance, std::string const& param) const {
    if (db == nullptr || count_value_stmt == nullptr) {
        return false;
    }
    // Works as has_instance does, but both texts must match in the same row: an instance stored
    // only with other parameters gives false.
    detail::sqlite().reset(count_value_stmt);
    bind_text(count_value_stmt, 1, instance);
    bind_text(count_value_stmt, 2, param);
    bool const found = step_query(db, count_value_stmt, csCountValue) &&
                       detail::sqlite().column_int(count_value_stmt, 0) > 0;
    release(count_value_stmt);
    return found;
}

// A stored 0 and a missing row give the same result; has_value tells them apart. If 0.1 and then
// 0.2 were added for the same pair, the answer is 0.1.
double file::get_value(std::string const& instance, std::string const& param) const {
    if (db == nullptr || select_value_stmt == nullptr) {
        return 0.0;
    }
    detail::sqlite().reset(select_value_stmt);
    bind_text(select_value_stmt, 1, instance);
    bind_text(select_value_stmt, 2, param);
    // The column is read before the release, since a reset statement no longer has a row to read
    // from.
    double const value = step_query(db, select_value_stmt, csSelectValue)
                             ? detail::sqlite().column_double(select_value_stmt, 0)
                             : 0.0;
    release(select_value_stmt);
    return value;
}

} // namespace agedbapi
