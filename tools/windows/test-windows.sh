#!/usr/bin/env bash
# ./test windows: cross-builds the suite for 64-bit Windows with MinGW-w64
# against the Qt that build-qt.sh cross-built (building that Qt first if it
# is not cached yet), and runs it under Wine, headless, through CTest.
#
#   test-windows.sh            build Qt if needed, then build and run
#   test-windows.sh --if-cached
#                              only when that Qt is cached; otherwise say so
#                              and end with success (what CI runs)
#
# Extra arguments after -- go to ctest (e.g. -- -R tst_bus).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/setup.sh"
here=$root/tools/windows
out=$root/build-win
tree=$out/tests
jobs=${NETZ_WIN_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32

nur_mit_cache=false
if [[ ${1:-} == --if-cached ]]; then
    nur_mit_cache=true
    shift
fi
[[ ${1:-} == -- ]] && shift

stage() {
    local name=$1 t0=$SECONDS
    shift
    echo "== windows $name" >&2
    "$@"
    echo "== windows $name: $((SECONDS - t0)) s" >&2
}

if $nur_mit_cache; then
    # No installing and no archive access here: only what is on the machine.
    if ! command -v wine >/dev/null || ! command -v $triple-g++-posix >/dev/null ||
        ! "$here/build-qt.sh" --check 2>/dev/null; then
        echo "test windows: SKIPPED - no Qt for Windows cached on this machine" \
            "(./test windows or ./run windows builds it once, about 40 minutes)." >&2
        exit 0
    fi
else
    stage packages install_packages
    stage packages-windows install_packages "$here/debian-packages.txt"
    if ! "$here/build-qt.sh" --check 2>/dev/null; then
        stage deb-src "$here/deb-src.sh"
    fi
fi
mkdir -p "$out"
# Builds Qt only when it is not cached; a cached one just prints its prefix.
if $nur_mit_cache; then
    prefix=$("$here/build-qt.sh" --prefix)
else
    prefix=$(stage qt "$here/build-qt.sh" | tail -n1)
fi

configure() {
    if [[ ! -f $tree/build.ninja ]] || ! grep -qF "$prefix" "$tree/CMakeCache.txt"; then
        rm -rf "$tree"
        CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache \
            cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
            -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/mingw-w64.cmake" \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" \
            -DWARNINGS_AS_ERRORS=ON >&2
    fi
}
stage configure configure
stage build cmake --build "$tree" -j"$jobs"

# A Wine prefix of the build's own; the programs' settings (the registry)
# start empty on each run.
export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
prefix_bereit() {
    [[ -f $WINEPREFIX/system.reg ]] || wineboot -i >/dev/null 2>&1
    wine reg delete 'HKCU\Software\Netzlehre' /f >/dev/null 2>&1 || true
}
stage wine-prefix prefix_bereit

# The DLLs: Qt's, and MinGW's runtime (libstdc++, libgcc, winpthread).
winpfad() { printf 'Z:%s' "${1//\//\\}"; }
runtime=$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")
export WINEPATH="$(winpfad "$prefix/bin");$(winpfad "$runtime");$(winpfad "/usr/$triple/lib")"
# Wine drops every variable whose name begins with QT_ and hands on the
# WINEQT_ ones under the QT_ names.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
export WINEQT_QPA_FONTDIR=$(winpfad /usr/share/fonts/truetype/dejavu)

lauf() {
    ctest --test-dir "$tree" --output-on-failure -j2 "$@"
}
stage ctest lauf "$@"
wineserver -k 2>/dev/null || true
