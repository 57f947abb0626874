#!/usr/bin/env bash
# Cross-builds the Qt the Windows programs need (qtbase, qtsvg, qtserialport)
# once, from Debian's source packages, with MinGW-w64, into a cache folder
# outside the work tree:
#   $NETZ_WIN_CACHE (default /var/cache/netzlehre-win)/<qt version>-<hash>/qt
# where the hash covers the Debian source versions, the configure options and
# the toolchain file, so a change to any of them builds anew. Each module's
# source is Debian's source package where the archive serves it, else the
# upstream release from the folder of sources, checked (common.sh); a module
# without either stops the build with the file that is missing. Once qtbase
# is in, the folder is usable (stamp "usable"); stamp "complete": every
# module is in, nothing to do.
#
#   build-qt.sh             build if needed; prints the Qt prefix last
#   build-qt.sh --prefix    only print the prefix the current options give
#   build-qt.sh --check     exit 0 when that prefix is complete, 1 otherwise
#
# Each stage prints the seconds it took. Sources and build folders stay under
# the cache folder (work/), never in the repository.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
cache_root=${NETZ_WIN_CACHE:-/var/cache/netzlehre-win}
toolchain=$here/mingw-w64.cmake
jobs=${NETZ_WIN_JOBS:-$(nproc)}

# Debian source package -> Qt module. Multimedia is left out: on Windows the
# tone comes from the system's tone call.
modules=(qt6-base qt6-svg qt6-serialport)

common_opts=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
)
# What the programs do not use is left out, which also shortens the build.
# Every third-party library is the one bundled with Qt, so no DLL beyond
# Qt's and MinGW's runtime has to ship. Debian's source drops the Wintab
# headers tablet events need. FreeType stays in, for the windows platform's
# fontengine=freetype (Wine's GDI engine draws no text in some widgets).
base_opts=(
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DFEATURE_tabletevent=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_network=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_opengl=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_freetype=ON
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_fontconfig=OFF
)
# Raised when the steps below change in a way that changes what is built.
recipe=1

src_version() { apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n1; }

versions=()
for m in "${modules[@]}"; do
    v=$(src_version "$m")
    if [[ -z "$v" ]]; then
        echo "No source package $m known to apt: is there a deb-src entry (tools/windows/deb-src.sh) and has apt-get update run?" >&2
        exit 1
    fi
    versions+=("$m=$v")
done
qt_version=$(sed 's/^qt6-base=\([0-9.]*\).*/\1/' <<<"${versions[0]}")
key=$(printf '%s\n' "$recipe" "${versions[@]}" "${common_opts[@]}" "${base_opts[@]}" |
      cat - "$toolchain" | sha256sum | cut -c1-12)
dir=$cache_root/$qt_version-$key
prefix=$dir/qt

case "${1:-}" in
    --prefix) echo "$prefix"; exit 0 ;;
    --check) [[ -f $dir/complete ]]; exit ;;
    "") ;;
    *) echo "usage: $0 [--prefix|--check]" >&2; exit 2 ;;
esac

# One build at a time: a second run waits for the first and then finds its
# result.
one_build_at_a_time "$cache_root/lock" "Qt for Windows"

if [[ -f $dir/complete ]]; then
    echo "Qt for Windows: cached in $prefix ($(du -sh "$prefix" | cut -f1))" >&2
    echo "$prefix"
    exit 0
fi

mkdir -p "$dir/work"
cd "$dir/work"

fetch() {
    local pkg=$1 version=$2
    # Called in a condition, where set -e does not act: every failure is
    # returned by hand.
    if ! ls -d "$pkg"-*/ >/dev/null 2>&1; then
        # apt-get source fetches the .dsc and tarballs and unpacks them with
        # Debian's patches applied; the folder name carries the upstream
        # version. Where the archive does not serve the tarball, the same
        # upstream release from the folder of sources serves, checked first.
        if ! apt-get source -qq "$pkg" >&2 2>/dev/null; then
            rm -rf "$pkg"_* "$pkg"-*/
            unpack_source "$pkg" "$version" "$PWD/$pkg-$(upstream_version "$version")" || return 1
        fi
    fi
    local src
    src=$(ls -d "$PWD/$pkg"-*/ 2>/dev/null | head -n1)
    [[ -n $src ]] || return 1
    echo "$src"
}

# Qt 6.4's Windows platform plugin asks for dynamic OpenGL without asking
# whether OpenGL is built at all; without OpenGL one function fails to
# compile. Applied to the unpacked source before each build (idempotent).
patch_base() {
    local datei=$1/src/plugins/platforms/windows/qwindowswindow.cpp
    sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' "$datei"
}

build_module() {
    local pkg=$1 src=$2
    shift 2
    local bld=$dir/work/build-$pkg
    stage "$pkg: configure" cmake -S "$src" -B "$bld" "${common_opts[@]}" "$@"
    stage "$pkg: build" cmake --build "$bld" -j"$jobs"
    stage "$pkg: install" cmake --install "$bld"
    touch "$dir/done-$pkg"
    rm -rf "$bld"
}

version_of() {
    local v
    for v in "${versions[@]}"; do
        [[ ${v%%=*} == "$1" ]] && echo "${v#*=}"
    done
}

for m in "${modules[@]}"; do
    [[ -f $dir/done-$m ]] && continue
    if ! src=$(stage "$m: fetch" fetch "$m" "$(version_of "$m")"); then
        echo "Cannot fetch $m: Qt for Windows is not complete without it." >&2
        exit 1
    fi
    if [[ $m == qt6-base ]]; then
        patch_base "$src"
        build_module "$m" "$src" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
            "${base_opts[@]}"
        touch "$dir/usable"
    else
        # The Qt just built knows its host tools and the chained toolchain.
        build_module "$m" "$src" -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
            -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain"
    fi
done

printf '%s\n' "${versions[@]}" >"$dir/complete"
rm -rf "$dir/work"
echo "Qt for Windows: $prefix ($(du -sh "$prefix" | cut -f1))" >&2
echo "$prefix"
