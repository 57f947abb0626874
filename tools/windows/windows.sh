#!/usr/bin/env bash
# ./run windows: the three programs for 64-bit Windows, cross-built here with
# MinGW-w64 against a Qt cross-built once from Debian's sources (build-qt.sh),
# packed as
#   build-win/netzlehre-<version>-win64.zip   (LIESMICH.txt, bin\, share\)
#   build-win/netzlehre-<version>-setup.exe   (NSIS installer)
# Prints the time each stage took, and the two paths last.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/setup.sh"
here=$root/tools/windows
source "$here/common.sh"
out=$root/build-win
jobs=${NETZ_WIN_JOBS:-$(nproc)}

t_start=$SECONDS

packages() {
    install_packages
    install_packages "$here/debian-packages.txt"
}
stage packages packages
stage deb-src "$here/deb-src.sh"

qt() {
    "$here/build-qt.sh" >"$out/qt-prefix.txt"
}
mkdir -p "$out"
stage qt qt
prefix=$(tail -n1 "$out/qt-prefix.txt")
dds() {
    "$here/build-dds.sh" >/dev/null
}
stage cyclonedds dds

icons() {
    local host=$out/host
    mkdir -p "$host" "$out/icons"
    if [[ ! -x $host/svg2ico || $here/svg2ico.cpp -nt $host/svg2ico ]]; then
        # shellcheck disable=SC2046 # pkg-config's words are meant to split
        g++ -std=c++20 -O1 -fPIC "$here/svg2ico.cpp" -o "$host/svg2ico" \
            $(pkg-config --cflags --libs Qt6Svg Qt6Gui)
    fi
    local p
    for p in Bitlauf:bitlauf Wegtafel:wegtafel Scheinblick:scheinblick; do
        QT_QPA_PLATFORM=offscreen "$host/svg2ico" \
            "$root/packaging/icons/de.netzlehre.${p%%:*}.svg" "$out/icons/${p##*:}.ico"
    done
}
stage icons icons

stage configure configure_tree "$out/build" "$prefix" -DNETZ_TESTS=OFF -DNETZ_WIN_ICONS="$out/icons"
stage build cmake --build "$out/build" -j"$jobs" --target bitlauf wegtafel scheinblick

dir=$out/stage/netzlehre-$version
deploy() {
    rm -rf "$out/stage"
    mkdir -p "$dir/bin/platforms" "$dir/share/doc/netzlehre" "$dir/share/wegtafel/beispiele"
    # Qt's project setup puts every Windows program in the build folder's top.
    cp "$out/build/bitlauf.exe" "$out/build/wegtafel.exe" "$out/build/scheinblick.exe" "$dir/bin/"
    cp "$prefix/plugins/platforms/qwindows.dll" "$dir/bin/platforms/"
    # Qt's own texts in German (file dialogs, context menus): the catalogue
    # is the same file on every system, so Debian's serves.
    mkdir -p "$dir/bin/translations"
    cp /usr/share/qt6/translations/qtbase_de.qm "$dir/bin/translations/"
    # The style plugin gives the controls the look of the Windows version
    # they run on; without it Qt draws its own older Windows look.
    if [[ -f $prefix/plugins/styles/qwindowsvistastyle.dll ]]; then
        mkdir -p "$dir/bin/styles"
        cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$dir/bin/styles/"
    fi
    # Every DLL the programs and the plugin load, found among Qt's and
    # MinGW's; the system's own are not shipped.
    local suche
    mapfile -t suche < <(dll_dirs "$prefix")
    local offen=("$dir"/bin/*.exe "$dir"/bin/*/*.dll) datei dll ort
    while ((${#offen[@]} > 0)); do
        datei=${offen[0]}
        offen=("${offen[@]:1}")
        while read -r dll; do
            [[ -e $dir/bin/$dll ]] && continue
            for ort in "${suche[@]}"; do
                if [[ -f $ort/$dll ]]; then
                    cp "$ort/$dll" "$dir/bin/"
                    offen+=("$dir/bin/$dll")
                    break
                fi
            done
        done < <($triple-objdump -p "$datei" | sed -n 's/^[[:space:]]*DLL Name: //p')
    done
    # Debian's MinGW runtime carries its debugging symbols (libstdc++ 23 MB).
    $triple-strip "$dir"/bin/*.exe
    $triple-strip --strip-unneeded "$dir"/bin/*.dll "$dir"/bin/*/*.dll
    cp "$root/doc/lehrerhandbuch.html" "$dir/share/doc/netzlehre/"
    cp "$root"/routing/examples/*.txt "$dir/share/wegtafel/beispiele/"
    local svg=""
    [[ -f $dir/bin/Qt6Svg.dll ]] ||
        svg="Bilder der Leitung speichert Bitlauf unter Windows nur als PNG (ohne Qt Svg gebaut)."$'\n'
    # UTF-8 with a byte order mark and CRLF, as Windows editors read it best.
    {
        printf '\xEF\xBB\xBF'
        sed -e "s/@VERSION@/$version/g" "$root/packaging/windows/LIESMICH.txt" |
            awk -v svg="$svg" '/@SVG_HINWEIS@/ { printf "%s", svg; next } { print }' |
            sed 's/$/\r/'
    } >"$dir/LIESMICH.txt"
}
stage deploy deploy

zip=$out/netzlehre-$version-win64.zip
setup=$out/netzlehre-$version-setup.exe
pack_zip() {
    rm -f "$zip"
    (cd "$out/stage" && cmake -E tar cf "$zip" --format=zip "netzlehre-$version")
}
stage zip pack_zip
pack_setup() {
    makensis -V2 -DVERSION="$version" -DSTAGE="$dir" -DOUTFILE="$setup" \
        "$root/packaging/windows/netzlehre.nsi" >&2
}
stage installer pack_setup

echo "== total: $((SECONDS - t_start)) s" >&2
printf '   %s\n' "${zeiten[@]}" >&2
echo "Qt: $prefix ($(du -sh "$prefix" | cut -f1)); zip $(du -h "$zip" | cut -f1), setup $(du -h "$setup" | cut -f1)" >&2
echo "$zip"
echo "$setup"
