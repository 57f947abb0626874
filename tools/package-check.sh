#!/usr/bin/env bash
# tools/package-check.sh BUILD_DIR: checks what `cmake --install` and the
# Debian package put on a machine. Validates the menu entries and the
# AppStream metadata, builds the package, unpacks it into a throw-away root
# and starts each program from there once, headless: it must open its window
# (the start probe prints "Fenster: <title>" and quits). The teacher's guide
# must be in the install and in the package, where the help looks for it.
set -euo pipefail

build=$(cd "${1:?usage: tools/package-check.sh BUILD_DIR}" && pwd)
tmp=$(mktemp -d)
bus="paketpruefung-$$"
# The bus object Bitlauf creates for it: /dev/shm/bitlauf-linie-UID-NAME.
trap 'rm -rf "$tmp" "/dev/shm/bitlauf-linie-$(id -u)-$bus"' EXIT

fail() {
    echo "package-check: $*" >&2
    exit 1
}

echo "== install into $tmp/prefix"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
desktop-file-validate "$tmp"/prefix/share/applications/*.desktop
appstreamcli validate --no-net "$tmp"/prefix/share/metainfo/*.metainfo.xml
for entry in "$tmp"/prefix/share/applications/*.desktop; do
    icon=$(sed -n 's/^Icon=//p' "$entry")
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [[ -s "$tmp/prefix/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "$entry: no icon $icon"
    [[ -x "$tmp/prefix/bin/$exec" ]] || fail "$entry: no program $exec"
    grep -qx 'Categories=Education;Network;' "$entry" || fail "$entry: categories"
done

guide=share/doc/netzlehre/lehrerhandbuch.html
[[ -s "$tmp/prefix/$guide" ]] || fail "no teacher's guide $guide in the install"

echo "== Debian package"
(cd "$build" && cpack -G DEB) >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack failed"; }
deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$tmp/cpack.log")
[[ -f "$deb" ]] || { cat "$tmp/cpack.log"; fail "no package"; }
version=$(dpkg-deb -f "$deb" Version)
[[ "$(basename "$deb")" == "netzlehre_${version}_amd64.deb" ]] || fail "package name $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6serialport6 libc6; do
    [[ "$depends" == *"$library "* ]] || fail "Depends lacks $library: $depends"
done
dpkg -c "$deb" >"$tmp/contents"
grep -q " \./usr/$guide\$" "$tmp/contents" || fail "no teacher's guide /usr/$guide in the package"
echo "$deb"
echo "Depends: $depends"

echo "== start from the unpacked package"
dpkg -x "$deb" "$tmp/root"
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
for program in bitlauf wegtafel scheinblick; do
    binary="$tmp/root/usr/bin/$program"
    "$binary" --version | grep -q " $version (Netzlehre)\$" || fail "$program --version"
    "$binary" --help >"$tmp/help"
    lines=$(wc -l <"$tmp/help")
    width=$(LC_ALL=C.UTF-8 wc -L <"$tmp/help")
    ((lines <= 24 && width <= 80)) || fail "$program --help: $lines lines, $width columns"

    # A bus of its own, so the start does not depend on this machine's ports.
    status=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
        XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen NETZLEHRE_STARTPROBE=1 \
        BITLAUF_COM1="sim:$bus" timeout 120 "$binary" 2>"$tmp/stderr") || status=$?
    ((status == 0)) || { cat "$tmp/stderr"; fail "$program ended with status $status"; }
    echo "$program: $(tr '\n' ' ' <<<"$out")"
    grep -q '^Fenster: .' <<<"$out" || { cat "$tmp/stderr"; fail "$program showed no window"; }
done
echo "package-check: ok"
