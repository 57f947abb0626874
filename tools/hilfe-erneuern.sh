#!/usr/bin/env bash
# tools/hilfe-erneuern.sh [BUILD_DIR]: makes the help's pictures and worked
# examples anew from the real programs, headless. Each program's tool
# (hilfe_<program>) writes the worked examples into its pages in hilfe/,
# grabs its windows into hilfe/bilder/ and the package's screenshot into
# packaging/bildschirmfotos/. Run it after a window or a rule changed, look
# at the pictures, and commit them with the change; the help tests fail
# while a page's examples are out of date.
# With HILFEFENSTER=DIR it also grabs each program's help window into DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

cmake --build "$build" --target hilfe_scheinblick hilfe_wegtafel hilfe_bitlauf
export QT_QPA_PLATFORM=offscreen
# A settings folder of its own: the tools neither read nor change the user's port choices.
export XDG_CONFIG_HOME
XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

extra=()
[[ -n "${HILFEFENSTER:-}" ]] && extra=("$HILFEFENSTER")
for pair in scheinblick:banknote wegtafel:routing bitlauf:station; do
    program=${pair%%:*}
    folder=${pair#*:}
    "$build/$folder/hilfe_$program" "$root/$folder/hilfe" "$root/packaging/bildschirmfotos" \
        "${extra[@]}"
    echo "$program: $root/$folder/hilfe"
done
