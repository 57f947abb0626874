#!/usr/bin/env bash
# Cross-builds bench_bus for 64-bit Windows in the tree test-windows.sh uses
# (configuring it the same way when it is missing) and runs it under Wine on
# the virtual bus, printing its figures:
#
#   bench-windows.sh            --chars 300 --rates 1000,250
#   bench-windows.sh ARGS...    bench_bus with ARGS instead (e.g. --load)
#   bench-windows.sh --netz [ARGS...]
#                               the network bus's table for 3 stations on
#                               the test network of namespaces (root): all
#                               on Linux, then with the second PC's station
#                               the Windows build under Wine; ARGS go to both
#                               (default --chars 100 --rates 1000,250)
#
# Needs the Qt and Cyclone DDS for Windows that build-qt.sh and build-dds.sh
# cross-build; builds neither itself.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
out=$source_dir/build-win
tree=$out/tests
jobs=${NETZ_WIN_JOBS:-$(nproc)}

if ! "$here/build-qt.sh" --check 2>/dev/null || ! "$here/build-dds.sh" --check 2>/dev/null; then
    echo "bench windows: no Qt and Cyclone DDS for Windows cached on this machine (build-qt.sh and build-dds.sh build them)." >&2
    exit 1
fi
prefix=$("$here/build-qt.sh" --prefix)
configure_test_tree "$tree" "$prefix"
cmake --build "$tree" -j"$jobs" --target bench_bus >&2

wine_env "$out" "$prefix"
prefix_bereit

if [[ ${1:-} == --netz ]]; then
    shift
    (($# > 0)) || set -- --chars 100 --rates 1000,250
    linux=$source_dir/build
    if [[ ! -f $linux/build.ninja ]]; then
        cmake -S "$source_dir" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >&2
    fi
    cmake --build "$linux" -j"$jobs" --target bench_bus >&2
    # The Windows PC's prefix: a copy whose server is not running, so that
    # it starts inside that PC's namespace.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    pc=$(mktemp -d)
    trap 'rm -rf "$pc"' EXIT
    cp -a "$WINEPREFIX" "$pc/wine"
    echo "== all on Linux"
    "$linux/bench/bench_bus" --netz --class 0 "$@"
    echo
    echo "== the second PC's station on Windows (Wine)"
    exe=$(find "$tree" -maxdepth 2 -name bench_bus.exe | head -n1)
    WINEPREFIX=$pc/wine "$linux/bench/bench_bus" --netz --class 0 --windows "$exe" "$@"
    exit 0
fi

(($# > 0)) || set -- --chars 300 --rates 1000,250
status=0
wine "$tree/bench_bus.exe" "$@" || status=$?
wineserver -k 2>/dev/null || true
exit $status
