#!/usr/bin/env bash
# Starts each program of the Windows build (build-win/stage, from ./run
# windows) under Wine, headless, until its window shows: the program prints
# "Fenster: <title>" (or "Meldung: <text>" for a box it opens) and ends.
# Wine drops every variable whose name begins with QT_; it hands on WINEQT_*
# as QT_*.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/windows/common.sh"
bin=$root/build-win/stage/netzlehre-$version/bin
prefix=$("$root/tools/windows/build-qt.sh" --prefix)
# The DLLs next to each program come first, so these are the shipped ones.
wine_env "$root/build-win" "$prefix"
# The package ships the windows platform only; the offscreen one comes from
# the Qt build.
WINEQT_PLUGIN_PATH="$(winpfad "$prefix/plugins")"
export WINEQT_PLUGIN_PATH
export NETZLEHRE_STARTPROBE=1 BITLAUF_COM1=sim BITLAUF_COM2=sim:start-probe
fehler=0
for p in scheinblick wegtafel bitlauf; do
    if antwort=$(timeout 300 wine "$bin/$p.exe" 2>"$root/build-win/$p-wine.log"); then
        echo "$p: ${antwort:-(nothing)}"
    else
        echo "$p: failed (exit $?), see build-win/$p-wine.log"
        fehler=1
    fi
done
exit $fehler
