#!/usr/bin/env bash
# Checks the Debian package that `make deb` built (make package-test builds it first):
#   1. lintian: no errors and no warnings but those debian/frostpad.lintian-overrides keeps;
#   2. its control fields and its files: exactly the installed program's tree, never the
#      automation build, tests or benchmarks;
#   3. unpacked into a throwaway root (dpkg-deb -x), the program starts from its desktop entry
#      under a private display with a private data folder, shows its window, saves a note typed
#      with real keys, and reads nothing from this source or build tree
#      (tests/e2e/installed_package.mjs through tools/e2e.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=build/deb/frostpad_${version}_${arch}.deb
[[ -f "$deb" ]] || { echo "package-test: $deb is missing: run 'make deb' first" >&2; exit 1; }

failed=()
check() {
  local name=$1
  shift
  echo "--- $name"
  if "$@"; then echo "ok   $name"; else
    echo "FAIL $name"
    failed+=("$name")
  fi
}

lintian_clean() {
  # Errors and warnings fail; every tag down to the pedantic ones is shown, overridden ones too.
  lintian --fail-on error,warning --info --pedantic --show-overrides --tag-display-limit 0 \
    "${deb%.deb}.changes"
}

control_fields() {
  local ok=0 depends recommends
  depends=$(dpkg-deb -f "$deb" Depends)
  recommends=$(dpkg-deb -f "$deb" Recommends)
  echo "Depends: $depends"
  echo "Recommends: $recommends"
  # ${shlibs:Depends} filled in from the libraries the program links.
  local names
  names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
  for lib in libwebkit2gtk-4.1-0 libgtk-3-0 libsqlite3-0 libdbusmenu-glib4 libx11-6 libc6; do
    grep -qx "$lib" <<<"$names" || { echo "Depends lacks $lib" >&2; ok=1; }
  done
  [[ "$recommends" == *fonts-noto-cjk* ]] || { echo "Recommends lacks fonts-noto-cjk" >&2; ok=1; }
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || { echo "the package's version is not $version" >&2; ok=1; }
  return "$ok"
}

contents() {
  local listing
  listing=$(dpkg-deb -c "$deb")
  if grep -E 'frostpad-automation|frostpad_tests|frostpad_shell_tests|bench_|fuzz_|/tests?/' <<<"$listing"; then
    echo "the package holds the automation build or test tools (above)" >&2
    return 1
  fi
  # The file list is exactly make install's, checked by the same script on the unpacked tree.
  tests/install_tree.sh --root "$root"
}

root=$(mktemp -d /tmp/frostpad-package.XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

check lintian lintian_clean
check "control fields" control_fields
check contents contents
check "installed program from its desktop entry" tools/e2e.sh tests/e2e/installed_package.mjs "$root"

echo
echo "package: $deb, $(stat -c %s "$deb") bytes; Installed-Size $(dpkg-deb -f "$deb" Installed-Size) KiB;" \
  "unpacked $(du -sk "$root" | cut -f1) KiB"
if ((${#failed[@]})); then
  echo "package-test: failed: ${failed[*]}"
  exit 1
fi
echo "package-test: all checks passed"
