#!/usr/bin/env bash
# Shows a notification on a real desktop session and grabs the screen:
# Xvfb + a private session bus + the dunst notification daemon
# (apt-get install dunst), then the live notifier case of orvane-screens.
# Writes build/screenshots/desktop-notification.png.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT="$BUILD_DIR/screenshots/desktop-notification.png"
mkdir -p "$(dirname "$OUT")"
cmake --build "$BUILD_DIR" -j2 --target orvane-screens >/dev/null
command -v dunst >/dev/null || { echo "dunst is not installed (apt-get install dunst)"; exit 1; }

inner() {
  dunst >/tmp/orvane-dunst.log 2>&1 &
  local dunst_pid=$!
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.Notifications 2>/dev/null | grep -q true && break
    sleep 0.1
  done
  ORVANE_LIVE_HOLD_MS=2500 QT_QPA_PLATFORM=offscreen \
    "$BUILD_DIR/tools/orvane-screens" --gtest_filter='DesktopNotifierLive.*' &
  local test_pid=$!
  sleep 1.5
  import -window root "$OUT"
  wait "$test_pid"
  kill "$dunst_pid" 2>/dev/null || true
}

if [ "${1:-}" = "--inner" ]; then
  inner
else
  xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- "$0" --inner
  echo "wrote $OUT"
fi
