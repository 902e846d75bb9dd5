#!/usr/bin/env bash
# Installs what building, running and testing Frostpad needs: Debian packages (when
# run as root) and the pages' npm packages. Safe to run again; it only does what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  g++ cmake make pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libsqlite3-dev
  nlohmann-json3-dev libgtest-dev libx11-dev libdbusmenu-glib-dev clang-format nodejs npm
  # lint: clang-tidy (and its run-clang-tidy) over the host sources
  clang-tidy
  # test: headless display, window manager, compositor, input, D-Bus, WebDriver
  xvfb openbox xcompmgr xdotool xclip wmctrl x11-utils dbus dbus-x11 webkit2gtk-driver
  imagemagick sqlite3 python3-gi python3-gi-cairo gir1.2-gtk-3.0 libglib2.0-bin
  # test: an XEmbed system tray for the tray icon's fallback
  trayer
  # test: a real Wayland session (headless compositor with XWayland) for the hot key
  weston xwayland
  # the interface is Chinese
  fonts-noto-cjk
  # test: Chinese typed through the two common input methods (pinyin)
  fcitx5 fcitx5-chinese-addons fcitx5-frontend-gtk3 ibus ibus-libpinyin ibus-gtk3
  # test: the accessibility tree read over AT-SPI
  at-spi2-core python3-pyatspi
  # test: the program run as an ordinary user where file permissions matter (setpriv)
  util-linux
  # packaging: make deb (debhelper), its checks in make package-test (lintian, the freedesktop
  # validators, strace to see what the installed program opens)
  debhelper dpkg-dev lintian desktop-file-utils appstream strace
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$pkg")
  fi
done
# node and npm may come from outside Debian on some machines; accept those.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for pkg in "${missing[@]}"; do
    [[ "$pkg" == nodejs || "$pkg" == npm ]] || filtered+=("$pkg")
  done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "setup: missing Debian packages: ${missing[*]}" >&2
    echo "setup: install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.frostpad-lock-stamp
if [[ ! -f "$stamp" ]] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
