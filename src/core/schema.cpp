#include "schema.h"

#include <sqlite3.h>

#include <string>

namespace frostpad {

namespace {

constexpr SchemaStep kSteps[] = {
    {1,
     "CREATE TABLE IF NOT EXISTS notes ("
     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
     " title TEXT NOT NULL DEFAULT '',"
     " content TEXT NOT NULL DEFAULT '',"
     " created_at TEXT NOT NULL,"
     " updated_at TEXT NOT NULL"
     " );"
     "CREATE INDEX IF NOT EXISTS idx_notes_updated_at ON notes(updated_at DESC);"},
};

Status exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) {
        return ok_status();
    }
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return make_error(std::move(text));
}

// Runs one step and records its version, all or nothing. The write lock is taken before the
// version is read again, so two starts on one fresh file never run the same step twice.
Status run_step(sqlite3* db, const SchemaStep& step) {
    if (Status begun = exec(db, "BEGIN IMMEDIATE"); !begun) return begun;
    Status done = [&]() -> Status {
        auto version = schema_version(db);
        if (!version) return make_error(version.error());
        if (*version >= step.version) return ok_status();
        if (Status s = exec(db, std::string(step.sql)); !s) return s;
        return exec(db, "PRAGMA user_version = " + std::to_string(step.version));
    }();
    if (!done) {
        // The failing statement's message is the one worth reporting; the rollback's own
        // result adds nothing (SQLite may already have rolled back on its own).
        (void)exec(db, "ROLLBACK");
        return done;
    }
    return exec(db, "COMMIT");
}

}  // namespace

const std::span<const SchemaStep> kSchemaSteps{kSteps};

int current_schema_version() { return kSchemaSteps.empty() ? 0 : kSchemaSteps.back().version; }

Result<int> schema_version(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return make_error(sqlite3_errmsg(db));
    }
    const int rc = sqlite3_step(stmt);
    const int version = rc == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) return make_error(sqlite3_errmsg(db));
    return version;
}

Status migrate_schema(sqlite3* db, std::span<const SchemaStep> steps) {
    auto version = schema_version(db);
    if (!version) return make_error(version.error());
    const int newest = steps.empty() ? 0 : steps.back().version;
    if (*version > newest) {
        return make_error("the notes database was written by a newer Frostpad (layout version " +
                          std::to_string(*version) + "; this one knows up to " +
                          std::to_string(newest) + ")");
    }
    for (const SchemaStep& step : steps) {
        if (step.version <= *version) continue;
        if (Status s = run_step(db, step); !s) return s;
    }
    return ok_status();
}

}  // namespace frostpad
