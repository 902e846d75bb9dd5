#!/usr/bin/env bash
# The end-to-end layer: a private X display (Xvfb) with a window manager that
# publishes a work area (openbox, with a 40 px panel margin at the bottom), a
# compositor for the transparent window, a private D-Bus session bus and temporary
# XDG folders and HOME, then the WebDriver tests against the automation build.
# Usage: tools/e2e.sh [node script, default tests/e2e/run.mjs] [args...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

work=$(mktemp -d /tmp/frostpad-e2e.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and tells it, so parallel runs never share one.
# FROSTPAD_SCREEN sets another screen size (the benchmarks at a user's screen size:
# FROSTPAD_SCREEN=1920x1080x24 tools/e2e.sh bench/look.mjs).
Xvfb -displayfd 5 -screen 0 "${FROSTPAD_SCREEN:-1280x800x24}" -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
[[ -s "$work/display" ]] || { echo "e2e: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
display=":$(head -n1 "$work/display")"
for _ in $(seq 1 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
export DISPLAY=$display

sed 's|<bottom>0</bottom>|<bottom>40</bottom>|' /etc/xdg/openbox/rc.xml >"$work/rc.xml"
openbox --sm-disable --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
pids+=($!)
xcompmgr >"$work/xcompmgr.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

mkdir -p "$work"/{home,data,config,cache,runtime}
chmod 700 "$work/runtime"
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
export FROSTPAD_E2E_WORK=$work FROSTPAD_ROOT=$ROOT
export GTK_A11Y=none NO_AT_BRIDGE=1
# Run from a Wayland desktop, the app would ask for its hot key through the desktop
# portal instead of the X11 grab; the tests that want a Wayland session set these.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

script=${1:-tests/e2e/run.mjs}
shift || true
dbus-run-session -- node "$script" "$@"
