#!/usr/bin/env bash
# Makes Debian's source packages reachable for apt-get source: a deb-src entry
# for each Debian archive entry that apt already uses (same address, suites,
# components and key), in a file of its own. Does nothing when qt6-base's
# source is known already.
set -euo pipefail

if [[ -n "$(apt-cache showsrc qt6-base 2>/dev/null | sed -n 's/^Version: //p')" ]]; then
    exit 0
fi
out=/etc/apt/sources.list.d/netzlehre-deb-src.sources
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

{
    # deb822 files: each stanza of type deb on a Debian archive, as deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f && $f != "$out" ]] || continue
        awk -v RS= -v ORS='\n\n' '
            /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ && /(^|\n)URIs:[^\n]*debian/ &&
            !/(^|\n)Enabled: *no/ {
                sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
            }' "$f"
    done
    # One-line entries, written as deb822 stanzas.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        awk '$1 == "deb" && $0 ~ /debian/ {
                i = 2; opts = ""
                if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
                for (j = i + 2; j <= NF; j++) printf " %s", $j
                printf "\n\n"
            }' "$f"
    done
} | "${sudo[@]}" tee "$out" >/dev/null
if [[ ! -s $out ]]; then
    echo "No Debian archive entry found in /etc/apt to add deb-src for." >&2
    exit 1
fi
"${sudo[@]}" apt-get update -qq
