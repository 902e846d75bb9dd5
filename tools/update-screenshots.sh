#!/usr/bin/env bash
# Takes the main window's reference screenshots again (tests/e2e/look-reference/) and
# replaces those that differ from the stored ones beyond the comparison's tolerance, saying
# for each how many pixels changed. Look at every replaced picture before committing it.
# Usage: tools/update-screenshots.sh   (after `make build`)
set -euo pipefail
cd "$(dirname "$0")/.."
FROSTPAD_UPDATE_SCREENSHOTS=1 tools/e2e.sh tests/e2e/run.mjs "look: reference screenshots"
git status --short -- tests/e2e/look-reference/
