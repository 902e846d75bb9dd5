#!/usr/bin/env bash
# Checks that every place that states Frostpad's version says the project's version (CMake's
# project(VERSION)): the Debian changelog, the pages' package.json, the AppStream metainfo's
# newest release and the manual page. The program's compiled-in version is CMake's own
# (src/core/build_info.h.in), so it cannot disagree.
# Usage: tools/check_version.sh [VERSION]   (default: read from CMakeLists.txt)
set -euo pipefail
cd "$(dirname "$0")/.."

want=${1:-$(sed -n 's/^project(frostpad VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}
[[ -n "$want" ]] || { echo "check_version: no version in CMakeLists.txt" >&2; exit 1; }

declare -A found=(
  [debian/changelog]=$(dpkg-parsechangelog -l debian/changelog -S Version 2>/dev/null || sed -n '1s/^frostpad (\([^)]*\)).*/\1/p' debian/changelog)
  [package.json]=$(sed -n 's/^  "version": "\([^"]*\)".*/\1/p' package.json)
  [data/com.frostpad.app.metainfo.xml]=$(grep -o '<release version="[^"]*"' data/com.frostpad.app.metainfo.xml | head -n1 | cut -d'"' -f2)
  [data/frostpad.1]=$(sed -n '1s/.*"Frostpad \([^"]*\)".*/\1/p' data/frostpad.1)
)
failed=0
for file in "${!found[@]}"; do
  if [[ "${found[$file]}" != "$want" ]]; then
    echo "check_version: $file says '${found[$file]}', the project is $want" >&2
    failed=1
  fi
done
((failed == 0)) && echo "check_version: every file says $want"
exit "$failed"
