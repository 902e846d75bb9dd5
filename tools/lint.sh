#!/usr/bin/env bash
# Formatting (clang-format, prettier) and types (tsc) of everything in the repository.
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
if ((failed)); then
  echo "lint: 0 passed, 1 failed"
  exit 1
fi
echo "lint: 1 passed, 0 failed"
