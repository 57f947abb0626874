#!/usr/bin/env bash
# Installs build-win/netzlehre-<version>-setup.exe (from ./run windows)
# silently into a fresh Wine prefix, checks the Start-menu entries, starts
# each installed program on a virtual X server until its window shows, and
# saves a screenshot of each as build-win/screenshots/<program>.png. Then
# uninstalls and checks that nothing of the programs is left.
#
# The windows platform draws its text through FreeType here: Wine's GDI font
# engine leaves line edits empty on a virtual X server.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/setup.sh"
source "$root/tools/windows/common.sh"
out=$root/build-win
setup=$out/netzlehre-$version-setup.exe
bilder=$out/screenshots
[[ -f $setup ]] || { echo "No $setup: run ./run windows first." >&2; exit 1; }

liste=$(mktemp)
trap 'rm -f "$liste"' EXIT
printf '%s\n' wine xvfb x11-utils x11-apps imagemagick >"$liste"
install_packages "$liste"

wine_quiet "$out/wine-setup"
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1

wine "$setup" /S
wineserver -w
ziel=$WINEPREFIX/drive_c/Program\ Files/Netzlehre
menue=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Netzlehre
fehler=0
for datei in "$ziel/bin/bitlauf.exe" "$ziel/bin/wegtafel.exe" "$ziel/bin/scheinblick.exe" \
    "$ziel/Deinstallieren.exe" "$menue/Bitlauf.lnk" "$menue/Wegtafel.lnk" \
    "$menue/Scheinblick.lnk" "$menue/Netzlehre deinstallieren.lnk"; do
    if [[ -f $datei ]]; then
        echo "installed: ${datei#"$WINEPREFIX/"}"
    else
        echo "MISSING: ${datei#"$WINEPREFIX/"}"
        fehler=1
    fi
done

# A display number nobody uses.
anzeige=70
while [[ -e /tmp/.X11-unix/X$anzeige || -e /tmp/.X$anzeige-lock ]]; do
    anzeige=$((anzeige + 1))
done
Xvfb ":$anzeige" -nolisten tcp -screen 0 1600x1200x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$liste"' EXIT
export DISPLAY=:$anzeige
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$bilder"
for p in bitlauf:"Bitlauf mit 20-Bit-Rahmen" wegtafel:"Wegtafel" scheinblick:"Scheinblick-Prüfer"; do
    programm=${p%%:*}
    titel=${p#*:}
    # The virtual bus, so Bitlauf needs no serial port on this machine.
    (cd "$ziel/bin" && BITLAUF_COM1=sim BITLAUF_COM2=sim:probe \
        exec wine "./$programm.exe" -platform windows:fontengine=freetype) >"$out/$programm-setup.log" 2>&1 &
    pid=$!
    gefunden=false
    for _ in $(seq 1200); do
        if xwininfo -root -tree | grep -qF "\"$titel"; then
            gefunden=true
            break
        fi
        sleep 0.1
    done
    if $gefunden; then
        # Let it finish painting.
        sleep 3
        xwd -root -silent | convert xwd:- "$bilder/$programm.png"
        echo "$programm: window \"$(xwininfo -root -tree | grep -oF "\"$titel" | head -n1 | tr -d '"')…\" shows; $bilder/$programm.png"
    else
        echo "$programm: NO WINDOW within 120 s, see build-win/$programm-setup.log"
        fehler=1
    fi
    wineserver -k 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
done

# The uninstaller copies itself away and goes on from there: wait for Wine
# to be idle.
wine "$ziel/Deinstallieren.exe" /S
wineserver -w
if [[ -e $ziel || -e $menue ]]; then
    echo "uninstall left: $(find "$ziel" "$menue" 2>/dev/null | head -n5)"
    fehler=1
else
    echo "uninstalled: programs and Start-menu folder gone"
fi
exit $fehler
