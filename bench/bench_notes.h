// What the host benchmarks share: a clock, a summary of samples, and a store filled with notes
// as the editor writes them (about 2 KB of stored HTML each), in a scratch folder of its own.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db.h"
#include "timestamp.h"

namespace frostpad::bench {

using Clock = std::chrono::steady_clock;

// Converting to a double count of milliseconds keeps the fraction: 1,500 microseconds come back as
// 1.5, so saves well under a millisecond still show a time.
inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Stats {
    double median, min, max;
};

// Takes the samples by value, so sorting leaves the caller's order alone. Needs at least one
// sample, because the median, front() and back() all read an element. An even count averages the
// two middle ones: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
inline Stats stats(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
    return {median, samples.front(), samples.back()};
}

// Accepts SQLITE_ROW and SQLITE_DONE besides SQLITE_OK, so one helper serves prepare, exec and
// step. Anything else ends the process, so callers carry on without an error path.
inline void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Note bodies as the editor stores them: paragraphs of English and Chinese, web links, file
// links, note references and the odd picture.
inline std::string make_content(std::mt19937& rng, int note) {
    static const char* const kSentences[] = {
        "Remember to send the quarterly figures to the finance team before Friday noon.",
        "The build broke again after the dependency update; pin the version and retry.",
        "下午三点和产品组开会，讨论下一版本的发布计划与测试安排。",
        "Ideas for the weekend: hike the north ridge, try the new noodle place, read.",
        "需要整理的资料：会议纪要、客户反馈、竞品分析以及用户访谈记录。",
        "Quote: \"Simplicity is prerequisite for reliability.\" — worth keeping in mind.",
        "Checklist: passport, charger, adapter, printed tickets & the hotel address.",
        "记得给妈妈打电话，问问她周末是否有空一起吃饭。",
        "Path on the server is C:\\Users\\shared\\reports\\2026 (ask IT for access).",
        "The fix: escape the value before it reaches the template, then add a test.",
    };
    std::string html;
    int paragraph = 0;
    // The size is tested only before a paragraph starts, so a body always ends on a closed
    // paragraph and overshoots 1900 somewhat. It counts bytes, not characters; a Chinese character
    // takes three.
    while (html.size() < 1900) {
        html += "<p>";
        const int sentences = 1 + static_cast<int>(rng() % 3);
        for (int s = 0; s < sentences; ++s) {
            if (s) html += ' ';
            html += kSentences[rng() % std::size(kSentences)];
        }
        // Adding the note's number shifts the pattern from note to note. Note 0 gets no link in
        // paragraph 0, a web link in 1, none in 2, a note link in 3 and a file link in 4; note 1
        // already starts with the web link.
        switch ((paragraph + note) % 5) {
            case 1:
                html += " <a href=\"https://example.com/docs/page-" + std::to_string(rng() % 1000) +
                        "?ref=notes&amp;lang=zh\" data-link-kind=\"web\" class=\"editor-link\" "
                        "target=\"_blank\" rel=\"noopener noreferrer nofollow\">参考资料</a>";
                break;
            case 3:
                html += " <a href=\"frostpad-note://" + std::to_string(rng() % 10000 + 1) +
                        "\" data-link-kind=\"note\" class=\"editor-link\">笔记" +
                        std::to_string(rng() % 100) + "</a>";
                break;
            case 4:
                html +=
                    " <a href=\"frostpad-file://C%3A%5CUsers%5Cme%5Creport.docx\" "
                    "data-link-kind=\"file\" class=\"editor-link\">report.docx</a>";
                break;
        }
        html += "</p>";
        // A cycle of 7 against the links' 5 keeps pictures from always landing beside the same
        // kind of link. Note 6 has one after its first paragraph, note 0 not before its seventh.
        if ((paragraph + note) % 7 == 6) {
            html +=
                "<img src=\"frostpad-image://img-20261214T142832123Z.png\" "
                "data-image-name=\"img-20261214T142832123Z.png\" alt=\"\" "
                "class=\"editor-image\">";
        }
        ++paragraph;
    }
    return html;
}

// Inserts all rows through one prepared statement in one transaction, so the inserts don't each
// pay for a commit. The fixed seed gives the same notes on each run with the same count. Ids are
// left to SQLite, while the benchmarks pick notes to save by ids from 1 to count.
inline void fill(sqlite3* db, int count, size_t& total_bytes) {
    std::mt19937 rng(20261214);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO notes (title, content, created_at, updated_at) "
                             "VALUES (?1, ?2, ?3, ?4)",
                             -1, &stmt, nullptr),
          db, "prepare insert");
    const int64_t base = 1797258512;
    for (int i = 0; i < count; ++i) {
        const std::string title =
            i % 3 ? "Note " + std::to_string(i) + " — 周报与计划" : std::string();
        const std::string content = make_content(rng, i);
        const std::string created =
            timestamp_text(base + i, static_cast<uint32_t>(rng() % 1000000000));
        // Starts past the last created value, so no note is updated before it was created: with
        // 10,000 notes, created offsets run from 0 to 9,999 and updated ones from 10,000 to
        // 109,999. The random part keeps the order by updated_at from simply following the ids.
        const std::string updated =
            timestamp_text(base + count + static_cast<int64_t>(rng() % 100000),
                           static_cast<uint32_t>(rng() % 1000000000));
        total_bytes += title.size() + content.size() + created.size() + updated.size();
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so the four strings must
        // live until the step below has run. An empty title still has a non-null data(), so it is
        // stored as empty text, not NULL.
        sqlite3_bind_text(stmt, 1, title.data(), static_cast<int>(title.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, content.data(), static_cast<int>(content.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, created.data(), static_cast<int>(created.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, updated.data(), static_cast<int>(updated.size()), SQLITE_STATIC);
        check(sqlite3_step(stmt), db, "insert");
        // Without the reset, the next round's binds would be refused with SQLITE_MISUSE. The old
        // bindings stay in place, but all four are replaced before the next step.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
}

// A store of `count` generated notes in a new scratch folder under /tmp, opened as the program
// opens it and behind its lock; the folder goes when this does. Ends the process with a
// message when the folder or the store cannot be made.
class FilledStore {
public:
    explicit FilledStore(int count) : dir_("/tmp/frostpad-bench-XXXXXX") {
        // mkdtemp writes the final name over the X's in dir_ itself, so path_ can be built only
        // after it.
        if (!mkdtemp(dir_.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = dir_ + "/frostpad.db";
        auto opened = NoteStore::open(path_);
        if (!opened) {
            std::fprintf(stderr, "open: %s\n", opened.error().c_str());
            std::exit(1);
        }
        state_ = std::make_unique<DatabaseState>(std::move(opened).value());
        const auto start = Clock::now();
        // handle() goes through state_, so the state must exist by now. The time taken covers
        // generating the text as well as inserting it, but not opening the store.
        fill(handle(), count, stored_bytes_);
        fill_ms_ = ms_since(start);
    }
    ~FilledStore() {
        // Lets go of the store before its files are deleted. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        state_.reset();
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }
    // One object owns the folder: a second one would delete it under the first. Declaring these
    // also suppresses the implicit moves.
    FilledStore(const FilledStore&) = delete;
    FilledStore& operator=(const FilledStore&) = delete;

    DatabaseState& state() { return *state_; }
    // The pointer leaves with_store, so statements run on it directly don't pass through that
    // call. The store still owns it; callers must not close it.
    sqlite3* handle() {
        return state_->with_store([](NoteStore& s) -> Result<sqlite3*> { return s.handle(); })
            .value();
    }
    const std::string& dir() const { return dir_; }
    const std::string& path() const { return path_; }
    size_t stored_bytes() const { return stored_bytes_; }
    double fill_ms() const { return fill_ms_; }

private:
    std::string dir_;
    std::string path_;
    std::unique_ptr<DatabaseState> state_;
    // Text bytes of titles, bodies and both timestamps as first filled; later saves don't change
    // it.
    size_t stored_bytes_ = 0;
    double fill_ms_ = 0;
};

}  // namespace frostpad::bench
