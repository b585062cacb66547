#!/usr/bin/env bash
# Sets up the machine, builds in a Release tree in build/ what it runs, lays out a program folder
# whose database holds two sample controllers and five sample users, starts two fake terminals
# for them on loopback and the management program Portora_DUZE on that folder in the foreground.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh"
# Only what this command runs and the libraries delivered beside it: the tests and benchmarks
# are the test command's, in trees of their own.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPORTORA_TESTS=OFF \
    -DPORTORA_BENCH=OFF
cmake --build "$root/build" --target Portora_DUZE Ravix fake_terminal QZPCCOMM TRV9QCOM \
    TRV9QPCDLL QZVoIP portora_bstr portora_log_keeper portora_pump

# A program folder beside the build with a main database made from the schema (kept when it
# exists, so its data survive a second run) holding two sample controllers and five sample
# users, the English, Korean and user-defined language files and the enrolment program Ravix;
# its owner's only, as is all this script writes there. Portora_DUZE runs in the foreground on
# it, under a virtual display when there is none; Ctrl-C (or closing its window) runs its close
# sequence.
folder="$root/build/program"
umask 077
"$root/scripts/make_program_folder.sh" "$folder" "$root/manager/data/schema.sql" "$root/build/bin"

# The two fake terminals, each making an access record every few seconds; they end with this
# script.
terminals=()
trap 'kill "${terminals[@]}" 2>/dev/null || true' EXIT
for id in 1 2; do
    "$root/build/bin/fake_terminal" --address "127.0.0.$((id + 1))" --port 5005 --id "$id" \
        --events-every $((4 + id)) >"$folder/fake_terminal_$id.log" 2>&1 &
    terminals+=($!)
done

program=("$root/build/bin/Portora_DUZE" --folder "$folder")
echo "run: Portora_DUZE on $folder with fake terminals on 127.0.0.2 and 127.0.0.3 (Ctrl-C ends it)"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    "${program[@]}"
else
    echo "run: no display; starting it under Xvfb"
    xvfb-run -a "${program[@]}"
fi
