#!/usr/bin/env bash
# Builds Frostpad's Debian package the Debian way (dpkg-buildpackage with debian/), from a copy
# of this tree in build/deb/, so the build leaves the working tree alone and the package lands
# beside it: build/deb/frostpad_<version>_<arch>.deb. The pages build offline from this tree's
# node_modules (filled by `npm ci` in tools/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

tools/check_version.sh >/dev/null
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
out=$ROOT/build/deb
src=$out/frostpad-$version

[[ -d node_modules ]] || { echo "deb: node_modules is missing: run 'npm ci' (make setup) first" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$src"
tar -C "$ROOT" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude=./node_modules \
  --exclude=./fuzz/artifacts --exclude='./obj-*' -cf - . | tar -C "$src" -xf -
ln -s "$ROOT/node_modules" "$src/node_modules"

started=$(date +%s)
(
  cd "$src"
  DEB_BUILD_OPTIONS="parallel=${JOBS:-2} ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage --build=binary --no-sign 2>&1
) >"$out/build.log" || {
  tail -n 40 "$out/build.log" >&2
  echo "deb: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
}
rm -rf "$src"

deb=$out/frostpad_${version}_${arch}.deb
[[ -f "$deb" ]] || { echo "deb: $deb was not made" >&2; ls "$out" >&2; exit 1; }
echo "deb: $deb ($(($(date +%s) - started)) s, $(stat -c %s "$deb") bytes)"
