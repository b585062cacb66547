#!/usr/bin/env bash
# Sets up the machine, builds a Release tree in build/, lays out a program folder with an empty
# database and starts the management program Portora_DUZE on it in the foreground.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release

# A program folder beside the build with an empty main database made from the schema (kept
# when it exists, so its data survive a second run) and an empty English language file (the
# English texts are built in). Portora_DUZE runs in the foreground on it, under a virtual
# display when there is none; Ctrl-C (or closing its window) runs its close sequence.
folder="$root/build/program"
mkdir -p "$folder/Database" "$folder/MultiLanguage"
if [[ ! -e "$folder/Database/Database.MDB" ]]; then
    sqlite3 "$folder/Database/Database.MDB" <"$root/manager/data/schema.sql"
fi
if [[ ! -e "$folder/MultiLanguage/LANGUAGE_ENG.TXT" ]]; then
    : >"$folder/MultiLanguage/LANGUAGE_ENG.TXT"
fi

program=("$root/build/bin/Portora_DUZE" --folder "$folder")
echo "run: Portora_DUZE on $folder (Ctrl-C ends it)"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec "${program[@]}"
fi
echo "run: no display; starting it under Xvfb"
exec xvfb-run -a "${program[@]}"
