#!/usr/bin/env bash
# What `make install` puts on the system: installs a build into a throwaway DESTDIR under the
# prefix /usr and checks the tree holds exactly the installed program's files (never the
# automation build, tests or benchmarks), the icon at every size, and that the freedesktop
# validators accept the desktop entry and the metainfo.
# Usage: tests/install_tree.sh BUILD_DIR          (CTest: Packaging.InstallTree)
#        tests/install_tree.sh --root ROOT         (checks an already installed or unpacked tree)
set -euo pipefail

if [[ ${1:-} == --root ]]; then
  root=$2
else
  build=$1
  root=$(mktemp -d /tmp/frostpad-install.XXXXXX)
  trap 'rm -rf "$root"' EXIT
  DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
fi

failed=0
fail() {
  echo "install tree: $*" >&2
  failed=1
}

sizes=(16 22 24 32 48 64 128 256 512)
expected=(
  usr/bin/frostpad
  usr/lib/frostpad/libfrostpad-pages.so
  usr/share/applications/com.frostpad.app.desktop
  usr/share/metainfo/com.frostpad.app.metainfo.xml
  usr/share/man/man1/frostpad.1
)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/com.frostpad.app.png")
done

# Exactly these files (the Debian package adds its own documentation under usr/share/doc and
# compresses the manual page).
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||; s|^\(usr/share/man/.*\)\.gz$|\1|' |
  grep -v '^usr/share/doc/' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
if [[ "$actual" != "$want" ]]; then
  fail "the installed files differ from the expected ones:"
  diff <(echo "$want") <(echo "$actual") | sed -n 's/^[<>]/  &/p' >&2 || true
fi

[[ -x "$root/usr/bin/frostpad" ]] || fail "usr/bin/frostpad is not an executable"
# The pages' extension is a shared library that WebKit can load: it exports its entry point.
extension=$root/usr/lib/frostpad/libfrostpad-pages.so
if [[ -f "$extension" ]]; then
  nm -D --defined-only "$extension" | grep -qw webkit_web_extension_initialize ||
    fail "$extension does not export webkit_web_extension_initialize"
fi

# Each icon is a PNG of its own size.
for size in "${sizes[@]}"; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/com.frostpad.app.png
  [[ -f "$icon" ]] || continue
  read -r w h < <(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG"
print(*struct.unpack(">II", data[16:24]))' "$icon") || { fail "$icon is not a PNG"; continue; }
  [[ "$w x $h" == "$size x $size" ]] || fail "$icon is $w x $h, not $size x $size"
done

entry=$root/usr/share/applications/com.frostpad.app.desktop
metainfo=$root/usr/share/metainfo/com.frostpad.app.metainfo.xml
if [[ -f "$entry" ]]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the desktop entry"
  # What launchers and window managers act on.
  for line in Exec=frostpad Icon=com.frostpad.app StartupWMClass=Frostpad StartupNotify=true Terminal=false; do
    grep -qx "$line" "$entry" || fail "the desktop entry lacks $line"
  done
fi
if [[ -f "$metainfo" ]]; then
  appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null ||
    fail "appstreamcli rejects the metainfo: $(appstreamcli validate --no-net --pedantic "$metainfo")"
  # The tree as a whole: the metainfo's launchable names an installed desktop entry, and so on.
  appstreamcli validate-tree --no-net "$root" >/dev/null ||
    fail "appstreamcli rejects the installed tree: $(appstreamcli validate-tree --no-net "$root")"
fi

((failed == 0)) && echo "install tree: as expected (${#expected[@]} files)"
exit "$failed"
