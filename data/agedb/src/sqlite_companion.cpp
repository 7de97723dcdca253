// The companion library of the ageing data store: its table of SQLite calls (sqlite_calls.h).
#include "sqlite_calls.h"

// C linkage keeps the symbol unmangled, so it matches the text of csSqliteEntry; the signature
// must stay in step with sqlite_entry, because a look-up by name checks no types.
extern "C" __attribute__((visibility("default"))) agedbapi::detail::sqlite_calls const*
agedb_sqlite_calls() {
    static agedbapi::detail::sqlite_calls const calls{
        .open_v2 = &sqlite3_open_v2,
        .close = &sqlite3_close,
        .busy_timeout = &sqlite3_busy_timeout,
        .db_config = &sqlite3_db_config,
        .prepare_v2 = &sqlite3_prepare_v2,
        .finalize = &sqlite3_finalize,
        .exec = &sqlite3_exec,
        .free = &sqlite3_free,
        .errmsg = &sqlite3_errmsg,
        .step = &sqlite3_step,
        .reset = &sqlite3_reset,
        .clear_bindings = &sqlite3_clear_bindings,
        .bind_text = &sqlite3_bind_text,
        .bind_double = &sqlite3_bind_double,
        .column_int = &sqlite3_column_int,
        .column_double = &sqlite3_column_double,
        .column_text = &sqlite3_column_text,
        .get_autocommit = &sqlite3_get_autocommit,
    };
    // The table has static storage, so the pointer holds while this library stays loaded.
    return &calls;
}
