// The ageing data store: aged device parameter values kept between simulation runs in an
// SQLite database, one row per (instance, parameter, value) in the table age_data.
//
// Writing (the ageing report): assign path, open(), then add_value per result; rows are
// inserted in one transaction per batch, committed every csBatchRows rows, by flush() and by
// close(). Reading (the circuit expander): assign path, open(file::em_read) (a missing file is
// an error, never created), then has_instance, has_value and get_value; close() at the end.
// Every operation on a closed store does nothing and answers false or 0.
//
// The file comes from the user: only a regular file is opened, and age_data must be a plain
// table without triggers (a view or a trigger would run the file's own SQL on every insert).
// A batch that cannot be committed is lost as a whole: the failure names the rows, and
// get_lost_rows holds them, so that nothing disappears without a word.
#pragma once

#include "agedbapi/exceptions.h"
#include "agedbapi/export.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace agedbapi {

class AGEDB_API file {
public:
    enum et_mode { em_write = 0, em_read = 1 };
    static constexpr std::uint64_t csBatchRows = 10000;

    // One row of age_data.
    struct row {
        std::string instance;
        std::string param;
        double value = 0.0;
    };

    file();
    // Opens the path as open(mode) does; throws as open does.
    explicit file(std::string path, et_mode mode = em_write);
    // Copies the path; an open source gets a connection of its own to the same file (its pending
    // rows are committed first, so that the copy sees them).
    file(file const& other);
    file& operator=(file const&) = delete;
    ~file();

    // Opens path (closing an open connection first). em_write creates a missing file and the
    // table; em_read requires both. Throws invalid_file (also for a path that is not a regular
    // file, such as a FIFO) or invalid_sqlite (also when age_data is a view, a virtual table or
    // carries triggers); closed afterwards.
    void open(et_mode mode = em_write);
    // Creates the table unless it exists (write mode) and prepares the statements.
    void init();
    // Commits pending rows, releases the statements and the connection. Throws invalid_sqlite
    // when the pending rows could not be committed (the store is closed all the same).
    void close();
    // Commits the pending rows now; throws invalid_sqlite on failure, naming the rows lost.
    void flush();

    // Adds one row; nothing while closed. Throws invalid_sqlite when the row cannot be stored,
    // naming the rows lost: this one, or the whole batch when the database dropped it.
    void add_value(std::string const& instance, std::string const& param, double value);
    // The rows the last failure lost, in insertion order (empty when nothing was lost); kept
    // until the next failure or open.
    [[nodiscard]] std::vector<row> const& get_lost_rows() const { return lost_rows; }
    [[nodiscard]] bool has_instance(std::string const& instance) const;
    [[nodiscard]] bool has_value(std::string const& instance, std::string const& param) const;
    // The value of the first matching row in insertion order; 0 when none matches.
    [[nodiscard]] double get_value(std::string const& instance, std::string const& param) const;

    [[nodiscard]] bool is_open() const { return db != nullptr; }

    std::string path;

private:
    void prepare(char const* text, sqlite3_stmt*& statement);
    void exec(char const* text);
    void commit() const;
    void check_schema();
    // Ends the batch, its rows (and the one given) becoming the lost rows; says which they are.
    [[nodiscard]] std::string lose_batch(row const* also) const;

    sqlite3* db = nullptr;
    sqlite3_stmt* insert_stmt = nullptr;
    sqlite3_stmt* count_instance_stmt = nullptr;
    sqlite3_stmt* count_value_stmt = nullptr;
    sqlite3_stmt* select_value_stmt = nullptr;
    et_mode mode = em_write;
    mutable bool in_batch = false;
    // The rows of the open batch, until it is committed.
    mutable std::vector<row> pending_rows;
    mutable std::vector<row> lost_rows;
};

} // namespace agedbapi
