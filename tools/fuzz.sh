#!/usr/bin/env bash
# Builds the command-argument fuzzer (clang, libFuzzer, ASan + UBSan) in build-fuzz and runs it
# for a bounded time from the committed seed corpus.
#
#   tools/fuzz.sh                 # 60 seconds
#   FUZZ_SECONDS=600 tools/fuzz.sh
#
# New inputs the fuzzer finds go to a scratch copy of the corpus, so the committed seeds stay as
# they are; a crashing input is kept in build-fuzz/artifacts/. Exits non-zero on a crash.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
seconds="${FUZZ_SECONDS:-60}"
artifacts="$build/artifacts"

cmake -S "$root" -B "$build" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFROSTPAD_FUZZ=ON -DFROSTPAD_SHELL=OFF -DFROSTPAD_TESTS=OFF -DFROSTPAD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_command_args -j"$(nproc)"

work="$(mktemp -d /tmp/frostpad-fuzz-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$artifacts"
cp "$root"/fuzz/corpus/* "$work/corpus/"
log="$work/fuzz.log"

echo "fuzzing for ${seconds}s ..."
set +e
started=$SECONDS
"$build/fuzz_command_args" "$work/corpus" \
    -dict="$root/fuzz/json.dict" \
    -max_total_time="$seconds" \
    -artifact_prefix="$artifacts/" \
    -print_final_stats=1 >"$log" 2>&1
status=$?
elapsed=$((SECONDS - started))
set -e

runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)"
corpus="$(find "$work/corpus" -type f | wc -l)"
crashes=0
if [ "$status" -ne 0 ]; then
    crashes=1
    grep -E 'ERROR|contract broken|runtime error|SUMMARY' "$log" | head -n 20 || true
    echo "crashing input kept in: $artifacts/"
fi

echo "fuzz_command_args: runs ${runs:-?}, time ${elapsed} s, ${rate:-?} exec/s," \
     "coverage ${coverage:-?} edges, corpus ${corpus} inputs, crashes ${crashes}"
exit "$status"
