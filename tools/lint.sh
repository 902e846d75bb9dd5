#!/usr/bin/env bash
# Formatting (clang-format, prettier), types (tsc) and meaning (clang-tidy over the host's
# sources, ESLint over the pages) of everything in the repository. clang-tidy reads the build's
# compile_commands.json: without a build in build/host, this builds first (make build).
set -uo pipefail
cd "$(dirname "$0")/.."
failed=0

mapfile -t cpp < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp')
if ((${#cpp[@]})) && ! clang-format --dry-run --Werror "${cpp[@]}"; then
  echo "lint: C++ formatting differs (run 'make format')" >&2
  failed=1
fi
if ! npm run --silent format:check; then
  echo "lint: page formatting differs (run 'make format')" >&2
  failed=1
fi
if ! npm run --silent typecheck; then
  echo "lint: type errors" >&2
  failed=1
fi
if ! npm run --silent lint; then
  echo "lint: ESLint findings in the pages" >&2
  failed=1
fi
if [[ ! -f build/host/compile_commands.json ]]; then
  echo "lint: no build in build/host for clang-tidy; building it (make build)" >&2
  make --no-print-directory build >/dev/null || failed=1
fi
# Every C++ file of src/ and tests/ the build compiles, two at a time (the checks: .clang-tidy).
tidy_files="^$(pwd -P)/(src|tests)/.*\.cpp\$"
if [[ -f build/host/compile_commands.json ]] &&
  ! run-clang-tidy -p build/host -j "${JOBS:-2}" -quiet "$tidy_files" 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' >build/clang-tidy.log; then
  grep -E -A3 '(warning|error): ' build/clang-tidy.log >&2
  echo "lint: clang-tidy findings (all of them in build/clang-tidy.log)" >&2
  failed=1
fi
if ((failed)); then
  echo "lint: 0 passed, 1 failed"
  exit 1
fi
echo "lint: 1 passed, 0 failed"
