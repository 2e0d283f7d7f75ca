#!/usr/bin/env bash
# Manages a Wine prefix of a build folder: init (create once), start (persistent server), stop, copy.
#   wine-prefix.sh init|start|stop PREFIX [--arch win32|win64] [--no-fonts]
#   wine-prefix.sh copy PREFIX COPY    (a made prefix whose server is stopped; COPY must not exist)
# --arch win64 makes a 64-bit prefix (the 32-bit program then runs under WoW64, as on a 64-bit Windows);
# --no-fonts leaves out the copy of Wine's own fonts, so the prefix has what a fresh one has.
set -euo pipefail
cmd=$1
export WINEPREFIX=$(realpath -m "$2")
shift 2
if [ "$cmd" = copy ]; then
  # A prefix of a test's own in a moment: the folders, the registry files and every other file Wine may write
  # to are real copies; the programs, libraries, fonts and code pages that Wine installed are hard links to
  # the template's (the same file system), which Wine only reads while the template's version matches.
  copy=$(realpath -m "$1")
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-prefix: $WINEPREFIX is not made" >&2; exit 1; }
  cp -a --link "$WINEPREFIX" "$copy"
  cd "$WINEPREFIX"
  find . -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.fon' \
    -o -iname '*.ttf' -o -iname '*.nls' -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.vxd' \
    -o -iname '*.tlb' -o -iname '*.msstyles' \) -print0 |
    while IFS= read -r -d '' file; do
      rm "$copy/$file"
      cp -a "$file" "$copy/$file"
    done
  exit 0
fi
arch=win32
copy_fonts=1
while [ $# -gt 0 ]; do
  case $1 in
    --arch) arch=$2; shift 2 ;;
    --no-fonts) copy_fonts=0; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
export WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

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
    if [ $copy_fonts -eq 1 ] && [ -d /usr/share/wine/fonts ] && [ ! -f "$fonts/sserife.fon" ]; then
      mkdir -p "$fonts"
      cp -n /usr/share/wine/fonts/* "$fonts/"
    fi
    ;;
  start)
    "$0" init "$WINEPREFIX" --arch "$arch" $([ $copy_fonts -eq 1 ] || echo --no-fonts)
    # A persistent server makes each later Wine start take milliseconds instead of seconds.
    wineserver -p >/dev/null 2>&1 </dev/null || true  # already running is fine
    wine wineboot -i </dev/null >/dev/null 2>&1 || true
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 init|start|stop PREFIX [--arch win32|win64] [--no-fonts] | copy PREFIX COPY" >&2; exit 2 ;;
esac
