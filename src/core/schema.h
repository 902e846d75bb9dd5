// The notes database's layout and how a file written by an earlier Frostpad is brought up to
// it. The file records its layout's version in SQLite's `user_version` header field; every
// step below that version has already run on it. A later change to the store is one more
// step at the end of kSchemaSteps, never an edit of an earlier one.
#pragma once

#include <span>
#include <string_view>

#include "result.h"

struct sqlite3;

namespace frostpad {

struct SchemaStep {
    int version;           // the file's version once this step has run; 1, 2, 3… in order
    std::string_view sql;  // one or more statements, run in one transaction
};

// Every step so far. Version 0 is a file with no notes table yet, or one written before
// the store kept a version (it already has the version 1 layout: the step is idempotent).
extern const std::span<const SchemaStep> kSchemaSteps;

// The version a file has once every step has run on it.
int current_schema_version();

// Runs, in order, each step above the file's version, each in its own transaction together
// with the new version number, so a failing step leaves the file at the last good version
// and reports SQLite's message. A file from a newer Frostpad (a version past the last step)
// is refused, untouched.
Status migrate_schema(sqlite3* db, std::span<const SchemaStep> steps = kSchemaSteps);

// The file's version as recorded in its header.
Result<int> schema_version(sqlite3* db);

}  // namespace frostpad
