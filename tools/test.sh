#!/usr/bin/env bash
# Runs every test layer: lint, host unit tests (CTest), page tests (Vitest) and the
# end-to-end tests on the real app under a private Xvfb, and with CI set the Debian package's
# test. Any failure fails the run.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
layer() {
  local name=$1
  shift
  echo
  echo "=== $name ==="
  local started=$SECONDS
  if ! "$@"; then failed+=("$name"); fi
  echo "--- $name took $((SECONDS - started)) s"
}

layer lint tools/lint.sh
layer host ctest --test-dir build/host --output-on-failure -j 2 --timeout 120
layer pages npx vitest run
layer end-to-end tools/e2e.sh
# The Debian package (make package-test): building it takes minutes, so only where CI is set
# (.ci/run sets it).
if [[ -n "${CI:-}" ]]; then
  layer package bash -c 'tools/deb.sh && tools/package-test.sh'
fi

echo
if ((${#failed[@]})); then
  echo "failed layers: ${failed[*]}"
  exit 1
fi
echo "all test layers passed"
