#!/usr/bin/env bash
# Runs a command with a private Wine prefix under a virtual X display, so the
# Win32 tests have windows, a message loop and a registry of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX="$PWD/build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  xvfb-run -a wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
# The programs link the mingw runtime statically, so Wine needs no extra DLLs.
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
