// Private: the SQLite calls of the ageing data store, served by the companion library
// libagedb_sqlite. libagedb loads it from beside itself when a store is first opened: SQLite
// brought about a tenth of the symbol look-ups of every start, and only ageing runs open a
// store.
#pragma once

#include <sqlite3.h>

namespace agedbapi::detail {

struct sqlite_calls {
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close) close;
    decltype(&sqlite3_busy_timeout) busy_timeout;
    decltype(&sqlite3_db_config) db_config;
    decltype(&sqlite3_prepare_v2) prepare_v2;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_free) free;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_clear_bindings) clear_bindings;
    decltype(&sqlite3_bind_text) bind_text;
    decltype(&sqlite3_bind_double) bind_double;
    decltype(&sqlite3_column_int) column_int;
    decltype(&sqlite3_column_double) column_double;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_get_autocommit) get_autocommit;
};

using sqlite_entry = sqlite_calls const* (*)();
inline constexpr char const* csSqliteEntry = "agedb_sqlite_calls";

// The companion's calls, loaded on first use (thread safe); throws invalid_sqlite naming the
// library when it cannot be loaded.
sqlite_calls const& sqlite();

} // namespace agedbapi::detail
