// How much the host adds to list_notes on top of SQLite's own cost, and what one save costs, with
// 10,000 notes of about 2 KB of stored HTML each.
//
//   (a) the list statement stepped through the SQLite C API, five columns read into std::strings
//   (b) dispatch_command("list_notes", "{}") end to end: lock, the same SELECT, the answer's JSON
//   (c) dispatch_command("save_note", ...) for one note among the 10,000
//
// Usage: bench_list_notes [notes] [runs]
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_notes.h"
#include "commands.h"
#include "db.h"
#include "json_text.h"
#include "timestamp.h"

using namespace frostpad;
using namespace frostpad::bench;
using nlohmann::json;

namespace {

std::string column_text(sqlite3_stmt* stmt, int i) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
    return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
}

// (a): what any host would pay to get the rows out of SQLite.
size_t raw_select(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT id, title, content, created_at, updated_at FROM notes "
                             "ORDER BY updated_at DESC, id DESC",
                             -1, &stmt, nullptr),
          db, "prepare select");
    std::vector<Note> notes;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        notes.push_back(Note{sqlite3_column_int64(stmt, 0), column_text(stmt, 1),
                             column_text(stmt, 2), column_text(stmt, 3), column_text(stmt, 4)});
    }
    check(rc, db, "select");
    sqlite3_finalize(stmt);
    return notes.size();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 15;
    // The saves pick random notes: none (or a word, which atoi reads as 0) leaves none to pick.
    if (count < 1 || runs < 1) {
        std::fprintf(stderr, "usage: bench_list_notes [notes >= 1] [runs >= 1]\n");
        return 2;
    }

    int status = 0;
    {
        FilledStore store(count);
        DatabaseState& state = store.state();
        CommandContext ctx;
        ctx.db = &state;
        sqlite3* db = store.handle();
        std::printf("filled %d notes, %.1f MB of text, in %.0f ms\n", count,
                    static_cast<double>(store.stored_bytes()) / 1e6, store.fill_ms());

        // Warm the page cache and the allocator once before measuring.
        raw_select(db);
        auto warm = dispatch_command(ctx, "list_notes", "{}");
        if (!warm || !*warm) {
            std::fprintf(stderr, "list_notes failed\n");
            return 1;
        }

        // Each measure in its own block of runs, so that one measure's allocations do not decide
        // how the next one finds the heap.
        std::vector<double> raw_ms, list_ms, json_ms;
        size_t answer_bytes = 0;
        for (int r = 0; r < runs; ++r) {
            const auto t = Clock::now();
            if (raw_select(db) != static_cast<size_t>(count)) status = 1;
            raw_ms.push_back(ms_since(t));
        }
        for (int r = 0; r < runs; ++r) {
            const auto t = Clock::now();
            auto answer = dispatch_command(ctx, "list_notes", "{}");
            list_ms.push_back(ms_since(t));
            if (!answer || !*answer) status = 1;
            answer_bytes = (*answer)->size();
        }
        {
            // The serialisation on its own, from notes already in memory.
            auto notes = state.with_store([](NoteStore& s) { return s.list(std::nullopt); });
            for (int r = 0; r < runs; ++r) {
                const auto t = Clock::now();
                const std::string text = notes_json(*notes);
                json_ms.push_back(ms_since(t));
                if (text.size() != answer_bytes) status = 1;
            }
        }

        // (c): saves of random notes, each with a fresh ~2 KB body.
        std::mt19937 rng(42);
        std::vector<double> save_ms;
        for (int r = 0; r < std::max(runs * 10, 100); ++r) {
            const json args = {
                {"id", 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(count))},
                {"title", "Saved " + std::to_string(r)},
                {"content", make_content(rng, r)}};
            const std::string text = args.dump();
            const auto t = Clock::now();
            auto answer = dispatch_command(ctx, "save_note", text);
            save_ms.push_back(ms_since(t));
            if (!answer || !*answer) {
                std::fprintf(stderr, "save_note failed: %s\n",
                             answer ? answer->error().c_str() : "not answered");
                status = 1;
                break;
            }
        }

        const Stats a = stats(raw_ms), b = stats(list_ms), j = stats(json_ms), c = stats(save_ms);
        std::printf("\n%d notes, answer %.1f MB, %d runs (save_note: %zu calls)\n\n", count,
                    static_cast<double>(answer_bytes) / 1e6, runs, save_ms.size());
        std::printf("%-52s %10s %10s %10s\n", "measure", "median ms", "min ms", "max ms");
        std::printf("%-52s %10.2f %10.2f %10.2f\n", "(a) raw SELECT, 5 columns into std::string",
                    a.median, a.min, a.max);
        std::printf("%-52s %10.2f %10.2f %10.2f\n", "(b) dispatch list_notes -> answer JSON text",
                    b.median, b.min, b.max);
        std::printf("%-52s %10.2f %10.2f %10.2f\n",
                    "    JSON writing alone: notes_json from memory", j.median, j.min, j.max);
        std::printf("%-52s %10.3f %10.3f %10.3f\n", "(c) dispatch save_note, one of the notes",
                    c.median, c.min, c.max);
        std::printf("\nratio b/a (medians): %.2fx   JSON writing: %.0f MB/s\n", b.median / a.median,
                    static_cast<double>(answer_bytes) / 1e3 / j.median);
    }
    return status;
}
