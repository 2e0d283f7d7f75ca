#!/usr/bin/env bash
# Manages the Wine prefix of a build folder: init (create once), start (persistent server), stop.
#   wine-prefix.sh init|start|stop PREFIX
set -euo pipefail
cmd=$1
export WINEPREFIX=$(realpath -m "$2")
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

case $cmd in
  init)
    mkdir -p "$(dirname "$WINEPREFIX")"
    # One creator at a time: tests may start in parallel.
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineserver -p >/dev/null 2>&1 </dev/null || true
      wine wineboot -i </dev/null >/dev/null 2>&1
      wineserver -w
    fi
    # Wine's own fonts ("MS Sans Serif", "Tahoma", Marlett for the controls' glyphs): this Wine build does not
    # find them where fonts-wine puts them, so the prefix's Fonts folder gets a copy.
    fonts=$WINEPREFIX/drive_c/windows/Fonts
    if [ -d /usr/share/wine/fonts ] && [ ! -f "$fonts/sserife.fon" ]; then
      mkdir -p "$fonts"
      cp -n /usr/share/wine/fonts/* "$fonts/"
    fi
    ;;
  start)
    "$0" init "$WINEPREFIX"
    # A persistent server makes each later Wine start take milliseconds instead of seconds.
    wineserver -p >/dev/null 2>&1 </dev/null || true  # already running is fine
    wine wineboot -i </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 init|start|stop PREFIX" >&2; exit 2 ;;
esac
