// What a backup of 10,000 notes costs and what the saves meanwhile pay: the backup on a thread
// of its own, as the app takes it, while this thread saves notes one after another through the
// save_note command, beside the same saves with no backup running. Then a restore of that
// backup (the notes backed up first, the file swapped, the store opened again) and how long a
// save sent meanwhile waits for it, and the list of backups the settings panel shows.
//
// Usage: bench_backup [notes]
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backup.h"
#include "backups.h"
#include "bench_notes.h"
#include "commands.h"
#include "db.h"
#include "json_text.h"

using namespace frostpad;
using namespace frostpad::bench;
using nlohmann::json;

namespace {

// One save of a random note with a fresh body; its time in ms, or a negative time on failure.
double save_one(CommandContext& ctx, std::mt19937& rng, int count, int round) {
    const json args = {{"id", 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(count))},
                       {"title", "Saved " + std::to_string(round)},
                       {"content", make_content(rng, round)}};
    const std::string text = args.dump();
    const auto t = Clock::now();
    auto answer = dispatch_command(ctx, "save_note", text);
    const double ms = ms_since(t);
    return answer && *answer ? ms : -1;
}

void print_row(const char* what, const std::vector<double>& samples) {
    const Stats s = stats(samples);
    std::printf("%-40s %6zu %10.3f %10.3f\n", what, samples.size(), s.median, s.max);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (count < 1) {
        std::fprintf(stderr, "usage: bench_backup [notes >= 1]\n");
        return 2;
    }
    int status = 0;
    {
        FilledStore store(count);
        DatabaseState& state = store.state();
        const std::string& dir = store.dir();
        const std::string& store_path = store.path();
        CommandContext ctx;
        ctx.db = &state;
        std::printf("%d notes, %.1f MB of text\n\n", count,
                    static_cast<double>(store.stored_bytes()) / 1e6);

        std::mt19937 rng(7);
        std::vector<double> quiet;
        quiet.reserve(200);
        for (int r = 0; r < 200; ++r) quiet.push_back(save_one(ctx, rng, count, r));

        std::atomic<bool> done = false;
        Result<BackupCopy> copy = make_error("not taken");
        double backup_ms = 0;
        std::thread backup([&] {
            const auto t = Clock::now();
            copy = take_backup(store_path, dir, std::time(nullptr), 0);
            backup_ms = ms_since(t);
            done = true;
        });
        std::vector<double> during;
        for (int r = 0; !done; ++r) during.push_back(save_one(ctx, rng, count, 1000 + r));
        backup.join();

        if (!copy) {
            std::fprintf(stderr, "backup failed: %s\n", copy.error().c_str());
            status = 1;
        } else {
            std::printf("backup: %.0f ms, %lld notes, %.1f MB file, checked\n\n", backup_ms,
                        static_cast<long long>(copy->notes),
                        static_cast<double>(std::filesystem::file_size(copy->path)) / 1e6);
        }
        for (const auto* samples : {&quiet, &during}) {
            if (std::any_of(samples->begin(), samples->end(), [](double ms) { return ms < 0; })) {
                std::fprintf(stderr, "a save failed\n");
                status = 1;
            }
        }
        std::printf("%-40s %6s %10s %10s\n", "save_note", "saves", "median ms", "max ms");
        print_row("no backup running", quiet);
        if (!during.empty()) print_row("while the backup runs", during);

        if (copy) {
            Backups backups(state, dir);
            auto t = Clock::now();
            const size_t listed = backups.list().size();
            const double list_ms = ms_since(t);
            t = Clock::now();
            (void)backups.list();
            const double list_again_ms = ms_since(t);
            std::printf("\nlist of %zu backups: %.1f ms, again %.2f ms\n", listed, list_ms,
                        list_again_ms);

            std::atomic<bool> restored = false;
            double restore_ms = 0;
            Result<RestoreOutcome> outcome = make_error("not run");
            std::thread restore([&] {
                const auto started = Clock::now();
                outcome = backups.restore(copy->time);
                restore_ms = ms_since(started);
                restored = true;
            });
            // Saves meanwhile: the longest waited while the store was swapped.
            std::vector<double> restoring;
            for (int r = 0; !restored; ++r)
                restoring.push_back(save_one(ctx, rng, count, 5000 + r));
            restore.join();
            if (!outcome) {
                std::fprintf(stderr, "restore failed: %s\n", outcome.error().c_str());
                status = 1;
            } else {
                std::printf("restore: %.0f ms (%lld notes back, %lld backed up first)\n",
                            restore_ms, static_cast<long long>(outcome->restored.notes),
                            static_cast<long long>(outcome->before.notes));
                print_row("saves while the restore runs", restoring);
            }
        }
    }
    return status;
}
