# shellcheck shell=bash
# Sourced by the scripts that cross-build for 64-bit Windows and run the
# result under Wine: the cross tree's configuration, where the DLLs come
# from, the environment the programs need under Wine, and the timed stages
# they all print.

windows_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$windows_dir/../.." && pwd)
triple=x86_64-w64-mingw32
# The project's version, as the packages' names carry it.
version=$(sed -n 's/^project(Netzlehre VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")

# stage NAME COMMAND...: runs COMMAND between two lines that name the stage,
# the second with the seconds it took (also kept in the array zeiten), and
# returns its status.
zeiten=()
stage() {
    local name=$1 t0=$SECONDS rc=0
    shift
    echo "== $name" >&2
    "$@" || rc=$?
    zeiten+=("$(printf '%-22s %5d s' "$name" $((SECONDS - t0)))")
    echo "== $name: $((SECONDS - t0)) s" >&2
    return $rc
}

# configure_tree TREE PREFIX [CMAKE ARGS...]: configures TREE against the Qt
# in PREFIX, anew when it is missing or was made against another Qt. Qt's
# toolchain file knows the host tools; it chains to ours, named here, so one
# cached Qt serves every clone of the repository.
configure_tree() {
    local tree=$1 prefix=$2
    shift 2
    if [[ ! -f $tree/build.ninja ]] || ! grep -qF "$prefix" "$tree/CMakeCache.txt"; then
        rm -rf "$tree"
        CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache \
            cmake -S "$source_dir" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
            -DQT_CHAINLOAD_TOOLCHAIN_FILE="$windows_dir/mingw-w64.cmake" "$@" >&2
    fi
}

# configure_test_tree TREE PREFIX: the suite's tree, whose tests CTest runs
# under Wine; warnings fail its build, as in CI.
configure_test_tree() {
    configure_tree "$1" "$2" -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" \
        -DWARNINGS_AS_ERRORS=ON
}

# dll_dirs PREFIX: the folders the programs' DLLs come from, one a line:
# Qt's in PREFIX and MinGW's runtime (libstdc++, libgcc, winpthread).
dll_dirs() {
    echo "$1/bin"
    dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)"
    echo "/usr/$triple/lib"
}

winpfad() { printf 'Z:%s' "${1//\//\\}"; }

# wine_quiet WINEPREFIX: Wine in that prefix, without its debug output and
# without the offers to install .NET and a browser engine.
wine_quiet() {
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
}

# wine_env OUT PREFIX: a Wine prefix of the build's own (OUT/wine), the DLLs
# found (dll_dirs), headless, quiet.
wine_env() {
    local out=$1 prefix=$2 dir pfad=()
    wine_quiet "$out/wine"
    while read -r dir; do
        pfad+=("$(winpfad "$dir")")
    done < <(dll_dirs "$prefix")
    WINEPATH=$(IFS=';'; echo "${pfad[*]}")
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
