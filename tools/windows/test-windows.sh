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
source "$here/common.sh"
out=$root/build-win
tree=$out/tests
jobs=${NETZ_WIN_JOBS:-$(nproc)}

nur_mit_cache=false
if [[ ${1:-} == --if-cached ]]; then
    nur_mit_cache=true
    shift
fi
[[ ${1:-} == -- ]] && shift

if $nur_mit_cache; then
    # No installing and no archive access here: only what is on the machine.
    if ! command -v wine >/dev/null || ! command -v $triple-g++-posix >/dev/null ||
        ! "$here/build-qt.sh" --check 2>/dev/null || ! "$here/build-dds.sh" --check 2>/dev/null; then
        echo "test windows: SKIPPED - no Qt and Cyclone DDS for Windows cached on this machine" \
            "(./test windows or ./run windows builds them once, about 40 minutes)." >&2
        exit 0
    fi
else
    stage "windows packages" install_packages
    stage "windows packages-windows" install_packages "$here/debian-packages.txt"
    if ! "$here/build-qt.sh" --check 2>/dev/null || ! "$here/build-dds.sh" --check 2>/dev/null; then
        stage "windows deb-src" "$here/deb-src.sh"
    fi
fi
mkdir -p "$out"
# Builds Qt only when it is not cached; a cached one just prints its prefix.
if $nur_mit_cache; then
    prefix=$("$here/build-qt.sh" --prefix)
else
    prefix=$(stage "windows qt" "$here/build-qt.sh" | tail -n1)
    stage "windows cyclonedds" "$here/build-dds.sh" >/dev/null
fi

stage "windows configure" configure_test_tree "$tree" "$prefix"
stage "windows build" cmake --build "$tree" -j"$jobs"

wine_env "$out" "$prefix"
stage "windows wine-prefix" prefix_bereit

# Wine checks its heap on every call and warns of a block freed twice or a
# pointer that is no block: faults that a Windows program survives by luck
# and that later crash it somewhere else. Any such warning fails the run.
export WINEDEBUG=warn+heap
lauf() {
    ctest --test-dir "$tree" --output-on-failure -j2 "$@"
}
heap_pruefung() {
    local log=$tree/Testing/Temporary/LastTest.log
    if grep -q ':heap:' "$log"; then
        echo "test windows: FAILED - Wine reported heap misuse:" >&2
        awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
             /:heap:/ { sub(/^[0-9a-f]+:/, ""); n[test ": " $0]++ }
             END { for (k in n) printf "  %s (%d times)\n", k, n[k] }' "$log" | sort >&2
        return 1
    fi
    echo "test windows: no heap misuse reported by Wine" >&2
}
status=0
stage "windows ctest" lauf "$@" || status=$?
wineserver -k 2>/dev/null || true
heap_pruefung || status=1

# One class of two systems: a Linux station and this build's under Wine on
# one network bus, in namespaces (root). The test is the Linux tree's; it
# copies the prefix above for the Windows PC.
klassenmix() {
    local linux=$root/build
    [[ ${CI:-} == true ]] && linux=$root/build-ci
    if [[ ! -f $linux/build.ninja ]]; then
        cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >&2
    fi
    cmake --build "$linux" -j"$jobs" --target tst_klassenmix soak >&2
    NETZ_WIN_SOAK=$(find "$tree" -maxdepth 2 -name soak.exe | head -n1) \
        ctest --test-dir "$linux" --output-on-failure -R '^tst_klassenmix$'
}
if [[ -z ${1:-} ]]; then
    stage "windows klassenmix" klassenmix || status=1
fi
exit $status
