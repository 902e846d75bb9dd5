#!/usr/bin/env bash
# Prints the benchmark figures; builds nothing (`make bench` builds first).
#   1. build/host/bench_list_notes: the host's list_notes and save_note against raw SQLite
#      (then bench_pictures, a pasted picture, bench_resize_band, the resize band's region, and
#      bench_backup, a backup of 10,000 notes and the saves that run meanwhile, then a
#      restore of it)
#   2. bench/channel.mjs: list_notes and save_note round trips as the page sees them
#   3. bench/startup.mjs: start-up time and memory at rest, beside MiniBrowser
#      bench/second_start.mjs: a second start handing over to the running copy
#   4. bench/main_page.mjs: search keystrokes, page load and editing with 10,000 notes
#   5. bench/typing.mjs: typing bursts and single keys in a short and a long note, beside
#      MiniBrowser with a contenteditable page; bench/typing_ime.mjs: Chinese typed through
#      fcitx5 and IBus (key → preedit painted, Space → characters painted), beside MiniBrowser;
#      bench/locked_store.mjs: the longest frame gap and key delay while another program
#      holds the notes file's write lock; bench/export.mjs: an export of 10,000 notes as
#      Markdown through the settings panel, its time and the window's longest frame gap
#   6. bench/memory.mjs: memory at rest with 0, 1,000 and 10,000 notes beside MiniBrowser,
#      and what stays after the preview window and a pasted 8 MB picture
#   7. bench/look.mjs: CPU of the window left alone, with its glows drifting, in the
#      background and minimized; memory at rest beside MiniBrowser. Once with the surface
#      the app chooses here, once with the translucent, composited one asked for.
# All but the first run the real app on a private display (tools/e2e.sh). Other builds on
# the same tree: run it under the shared lock, e.g.
#   flock -s /tmp/frostpad-build.lock tools/bench.sh
# The crash-reliability cycles are longer and run on their own:
#   flock -s /tmp/frostpad-build.lock tools/e2e.sh bench/kill_cycles.mjs --cycles 100
set -euo pipefail
cd "$(dirname "$0")/.."

for binary in build/host/bench_list_notes build/host/frostpad build/host/frostpad-automation; do
  [[ -x $binary ]] || { echo "bench: $binary is missing; run 'make build' first" >&2; exit 1; }
done

echo "=== host: list_notes and save_note (build/host/bench_list_notes) ==="
build/host/bench_list_notes

echo
echo "=== host: an 8 MB pasted picture (build/host/bench_pictures) ==="
build/host/bench_pictures
echo
echo "=== host: the resize band's input region per resize event (build/host/bench_resize_band) ==="
build/host/bench_resize_band
echo
echo "=== host: a backup of 10,000 notes and the saves meanwhile, then its restore (build/host/bench_backup) ==="
build/host/bench_backup
echo
echo "=== channel: round trips as the page sees them (bench/channel.mjs) ==="
tools/e2e.sh bench/channel.mjs
echo
echo "=== start-up and memory at rest (bench/startup.mjs) ==="
tools/e2e.sh bench/startup.mjs
echo
echo "=== a second start while Frostpad runs (bench/second_start.mjs) ==="
tools/e2e.sh bench/second_start.mjs
echo
echo "=== an 8 MB pasted picture, paste to shown (bench/picture_paste.mjs) ==="
tools/e2e.sh bench/picture_paste.mjs
echo
echo "=== main page with many notes (bench/main_page.mjs) ==="
tools/e2e.sh bench/main_page.mjs
echo
echo "=== typing in a note, beside MiniBrowser (bench/typing.mjs) ==="
tools/e2e.sh bench/typing.mjs
echo
echo "=== Chinese typed through fcitx5 and IBus, beside MiniBrowser (bench/typing_ime.mjs) ==="
tools/e2e.sh bench/typing_ime.mjs
echo
echo "=== typing while another program holds the notes file's lock (bench/locked_store.mjs) ==="
tools/e2e.sh bench/locked_store.mjs
echo
echo "=== 导出全部笔记… with 10,000 notes: time and the longest frame gap (bench/export.mjs) ==="
tools/e2e.sh bench/export.mjs
echo
echo "=== memory at rest and after work, beside MiniBrowser (bench/memory.mjs) ==="
tools/e2e.sh bench/memory.mjs
echo
echo "=== the window's look: CPU at rest and drifting, memory (bench/look.mjs) ==="
tools/e2e.sh bench/look.mjs
echo
echo "=== the translucent, composited surface asked for (bench/look.mjs --translucent) ==="
tools/e2e.sh bench/look.mjs --translucent
