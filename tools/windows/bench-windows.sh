#!/usr/bin/env bash
# Cross-builds bench_bus for 64-bit Windows in the tree test-windows.sh uses
# (configuring it the same way when it is missing) and runs it under Wine on
# the virtual bus, printing its figures:
#
#   bench-windows.sh            --chars 300 --rates 1000,250
#   bench-windows.sh ARGS...    bench_bus with ARGS instead (e.g. --load)
#
# Needs the Qt for Windows build-qt.sh cross-builds; builds none itself.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
out=$source_dir/build-win
tree=$out/tests

if ! "$here/build-qt.sh" --check 2>/dev/null; then
    echo "bench windows: no Qt for Windows cached on this machine (build-qt.sh builds it)." >&2
    exit 1
fi
prefix=$("$here/build-qt.sh" --prefix)
configure_test_tree "$tree" "$prefix"
cmake --build "$tree" -j"${NETZ_WIN_JOBS:-$(nproc)}" --target bench_bus >&2

wine_env "$out" "$prefix"
prefix_bereit
(($# > 0)) || set -- --chars 300 --rates 1000,250
status=0
wine "$tree/bench_bus.exe" "$@" || status=$?
wineserver -k 2>/dev/null || true
exit $status
