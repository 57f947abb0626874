#!/usr/bin/env bash
# Cross-builds Cyclone DDS (its C library: ddsc.dll, the import library,
# headers and CMake package) for 64-bit Windows with MinGW-w64, once, into
# a cache folder outside the work tree:
#   $NETZ_WIN_CACHE (default /var/cache/netzlehre-win)/cyclonedds-<version>-<hash>/dds
# where the hash covers the source's version, the options and the toolchain
# file. The source is Debian's source package where the archive serves it,
# else the upstream release from the folder of sources (common.sh). The type
# support is generated on the build host by Debian's idlc, so no idlc is
# built for Windows.
#
#   build-dds.sh             build if needed; prints the prefix last
#   build-dds.sh --prefix    only print the prefix the current options give
#   build-dds.sh --check     exit 0 when that prefix is complete, 1 otherwise
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
cache_root=${NETZ_WIN_CACHE:-/var/cache/netzlehre-win}
toolchain=$here/mingw-w64.cmake
jobs=${NETZ_WIN_JOBS:-$(nproc)}

# Only the library: no tools, tests or examples, and none of the parts that
# need more libraries (SSL, security, shared memory).
opts=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_IDLC=OFF
    -DBUILD_TESTING=OFF
    -DBUILD_EXAMPLES=OFF
    -DBUILD_DDSPERF=OFF
    -DENABLE_SSL=OFF
    -DENABLE_SECURITY=OFF
    -DENABLE_SHM=OFF
    -DENABLE_LTO=OFF
)
recipe=1

version=$(apt-cache showsrc cyclonedds 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n1)
if [[ -z $version ]]; then
    echo "No source package cyclonedds known to apt: is there a deb-src entry (tools/windows/deb-src.sh) and has apt-get update run?" >&2
    exit 1
fi
key=$(printf '%s\n' "$recipe" "$version" "${opts[@]}" | cat - "$toolchain" | sha256sum | cut -c1-12)
dir=$cache_root/cyclonedds-$(upstream_version "$version")-$key
prefix=$dir/dds

case "${1:-}" in
    --prefix) echo "$prefix"; exit 0 ;;
    --check) [[ -f $dir/complete ]]; exit ;;
    "") ;;
    *) echo "usage: $0 [--prefix|--check]" >&2; exit 2 ;;
esac

one_build_at_a_time "$cache_root/lock-dds" "Cyclone DDS for Windows"
if [[ -f $dir/complete ]]; then
    echo "Cyclone DDS for Windows: cached in $prefix" >&2
    echo "$prefix"
    exit 0
fi

mkdir -p "$dir/work"
cd "$dir/work"
src=$dir/work/cyclonedds
fetch() {
    rm -rf "$src" cyclonedds_* cyclonedds-*/
    if apt-get source -qq cyclonedds >&2 2>/dev/null && ls -d cyclonedds-*/ >/dev/null 2>&1; then
        mv "$(ls -d cyclonedds-*/ | head -n1)" "$src"
    else
        rm -rf cyclonedds_* cyclonedds-*/
        unpack_source cyclonedds "$version" "$src"
    fi
}
stage "cyclonedds: fetch" fetch

# The sources include three Windows headers by mixed-case names that
# MinGW-w64 ships in lower case; on a case-sensitive file system each gets
# a header of that name which includes MinGW's. They are installed with the
# library's headers, where its own headers need them too.
faelle=$prefix/include
mkdir -p "$faelle"
for h in Windows.h WinSock2.h VersionHelpers.h; do
    printf '/* MinGW-w64 names this header in lower case. */\n#include <%s>\n' "${h,,}" >"$faelle/$h"
done

bld=$dir/work/build
stage "cyclonedds: configure" cmake -S "$src" -B "$bld" "${opts[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS="-I$faelle" >&2
stage "cyclonedds: build" cmake --build "$bld" -j"$jobs" >&2
stage "cyclonedds: install" cmake --install "$bld" >&2
echo "$version" >"$dir/complete"
rm -rf "$dir/work"
echo "Cyclone DDS for Windows: $prefix ($(du -sh "$prefix" | cut -f1))" >&2
echo "$prefix"
