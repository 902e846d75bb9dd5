// Runs SQL straight on a connection in a test, failing the test with SQLite's message.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace frostpad::testing {

inline void exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    const std::string text = message ? message : "";
    sqlite3_free(message);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << text;
}

}  // namespace frostpad::testing
