#!/usr/bin/env bash
# The randomized check of the main page's editing session, with many more sequences
# than `make test` runs: tools/model-check.sh [count, default 10000] [first seed, default 1]
# The sequences are split between two Vitest processes (the machine's two cores).
# FROSTPAD_MODEL_STEPS, FROSTPAD_MODEL_WITHOUT and FROSTPAD_MODEL_ALL pass through.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-10000}
first=${2:-1}
half=$(((count + 1) / 2))
started=$(date +%s)
run() {
  FROSTPAD_MODEL_RUNS=$2 FROSTPAD_MODEL_SEED=$1 \
    npx vitest run tests/ui/editingSession.model.test.tsx -t "random sessions" \
    --testTimeout=0
}
run "$first" "$half" >"${TMPDIR:-/tmp}/model-check-1.log" 2>&1 &
a=$!
run $((first + half)) $((count - half)) >"${TMPDIR:-/tmp}/model-check-2.log" 2>&1 &
b=$!
status=0
wait "$a" || status=1
wait "$b" || status=1
grep -hE "seed [0-9]+:|^\s+[0-9]+\. |=>|Tests " "${TMPDIR:-/tmp}"/model-check-{1,2}.log || true
echo "$count sequences from seed $first in $(($(date +%s) - started)) s: $([[ $status == 0 ]] && echo passed || echo FAILED)"
exit "$status"
