# shellcheck shell=bash
# Sourced by the scripts that cross-build for 64-bit Windows and run the
# result under Wine (test-windows.sh, bench-windows.sh): the cross tree's
# configuration and the environment the programs need under Wine.

windows_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$windows_dir/../.." && pwd)

# configure_tree TREE PREFIX: configures TREE against the Qt in PREFIX, anew
# when it is missing or was made against another Qt.
configure_tree() {
    local tree=$1 prefix=$2
    if [[ ! -f $tree/build.ninja ]] || ! grep -qF "$prefix" "$tree/CMakeCache.txt"; then
        rm -rf "$tree"
        CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache \
            cmake -S "$source_dir" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
            -DQT_CHAINLOAD_TOOLCHAIN_FILE="$windows_dir/mingw-w64.cmake" \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" \
            -DWARNINGS_AS_ERRORS=ON >&2
    fi
}

winpfad() { printf 'Z:%s' "${1//\//\\}"; }

# wine_env OUT PREFIX: a Wine prefix of the build's own (OUT/wine), the DLLs
# found (Qt's in PREFIX, MinGW's runtime: libstdc++, libgcc, winpthread),
# headless, quiet.
wine_env() {
    local out=$1 prefix=$2 triple=x86_64-w64-mingw32 runtime
    export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    runtime=$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")
    WINEPATH="$(winpfad "$prefix/bin");$(winpfad "$runtime");$(winpfad "/usr/$triple/lib")"
    export WINEPATH
    # Wine drops every variable whose name begins with QT_ and hands on the
    # WINEQT_ ones under the QT_ names.
    export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
    WINEQT_QPA_FONTDIR=$(winpfad /usr/share/fonts/truetype/dejavu)
    export WINEQT_QPA_FONTDIR
}

# prefix_bereit: the Wine prefix made; the programs' settings (the registry)
# start empty on each run.
prefix_bereit() {
    [[ -f $WINEPREFIX/system.reg ]] || wineboot -i >/dev/null 2>&1
    wine reg delete 'HKCU\Software\Netzlehre' /f >/dev/null 2>&1 || true
}
