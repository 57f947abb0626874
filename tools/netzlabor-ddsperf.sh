#!/usr/bin/env bash
# Checks a namespace test network with Cyclone's ddsperf: PC 0 publishes
# 100 samples a second for a few seconds, every other PC subscribes and must
# receive them all (reliable delivery repairs what the switch drops), each
# bound to its PC's interface, the clocks apart.
#
#   tools/netzlabor-ddsperf.sh BUILD_DIR [PCS] [LOSS_PERCENT] [CLOCKS]
#
# Needs root and cyclonedds-tools; exits 77 when either is missing.
set -euo pipefail
build=${1:?build directory}
pcs=${2:-3}
loss=${3:-2}
clocks=${4:-0,7,3600}
command -v ddsperf >/dev/null || { echo "netzlabor-ddsperf: no ddsperf" >&2; exit 77; }
exec "$build/bench/netzlabor" --pcs "$pcs" --loss "$loss" --clocks "$clocks" -- sh -c '
    export CYCLONEDDS_URI="<General><Interfaces><NetworkInterface name=\"$NETZLABOR_SCHNITTSTELLE\"/></Interfaces></General>"
    if [ "$NETZLABOR_PC" = 0 ]; then
        exec ddsperf -i 73 -D 5 -Qminmatch:'"$((pcs - 1))"' -Qinitwait:10 pub 100Hz >/dev/null
    else
        aus=$(ddsperf -i 73 -D 8 -Qsamples:450 sub 2>&1) && rc=0 || rc=$?
        echo "pc $NETZLABOR_PC: $(echo "$aus" | grep -o "total [0-9]* lost [0-9]*" | tail -1)"
        exit $rc
    fi'
