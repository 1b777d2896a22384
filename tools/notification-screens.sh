#!/usr/bin/env bash
# Saves the break dialog, its tag editor, the inbox (with rows and empty) and
# the in-app banner as PNGs under build/screenshots/ (offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT="$(pwd)/$BUILD_DIR/screenshots"
mkdir -p "$OUT"
ORVANE_SCREENSHOT_DIR="$OUT" QT_QPA_PLATFORM=offscreen \
  "$BUILD_DIR/tests/test_notifications" --gtest_filter='ScreensTest.*'
ls "$OUT"
