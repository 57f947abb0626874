#!/usr/bin/env bash
# Cross-builds tools/windows/bus-probe.cpp (the virtual bus without Qt) with
# MinGW-w64 and runs it under Wine: two station processes on one bus, their
# wakes, and a dead station cleared. Needs no cross-built Qt.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$root/build-win/probe
mkdir -p "$out"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror \
    -D_WIN32_WINNT=0x0A00 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I"$root/station/line" \
    "$root/tools/windows/bus-probe.cpp" "$root/station/line/uAufzeichnung.cpp" "$root/station/line/uAufzeichnung_win.cpp" \
    -static -lsynchronization -o "$out/bus-probe.exe"
export WINEPREFIX=${WINEPREFIX:-$root/build-win/wine} WINEDEBUG=${WINEDEBUG:--all}
exec wine "$out/bus-probe.exe"
