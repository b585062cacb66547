#!/usr/bin/env bash
# Usage: scripts/check_library_list.sh README FILE...
# Checks that the README's list of delivered libraries (the block from "The suite delivers" to
# "The parts, from the lowest layer up") names every library among FILE... (the delivered
# libraries and programs, all in one build folder) and every library of this build that they
# load, found from their NEEDED entries beside them, and that the named libraries, copied into
# one empty folder, load from there. Prints what is missing and fails on any.
set -euo pipefail

readme=$1
shift
bin=$(dirname "$1")

named=$(sed -n '/^The suite delivers/,/^The parts, from the lowest layer up/p' "$readme" |
    grep -oE 'lib[A-Za-z0-9_]+\.so' | sort -u)
if [[ -z "$named" ]]; then
    echo "no delivered library named in $readme" >&2
    exit 1
fi

# The libraries of this build that LIB... load, directly or through each other.
declare -A seen=()
queue=()
for lib in "$@"; do queue+=("$(basename "$lib")"); done
while ((${#queue[@]} > 0)); do
    name=${queue[0]}
    queue=("${queue[@]:1}")
    [[ -n "${seen[$name]:-}" ]] && continue
    seen[$name]=1
    while read -r needed; do
        if [[ -f "$bin/$needed" ]]; then queue+=("$needed"); fi
    done < <(readelf -d "$bin/$name" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

failed=0
for name in $(printf '%s\n' "${!seen[@]}" | sort); do
    [[ "$name" == lib*.so ]] || continue  # a program
    if ! grep -qxF "$name" <<<"$named"; then
        echo "$name is loaded by a delivered library but not named in $readme" >&2
        failed=1
    fi
done

# Copied alone into one folder, each named library finds what it loads there or on the system.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
for name in $named; do
    if [[ ! -f "$bin/$name" ]]; then
        echo "$name is named in $readme but the build has no $bin/$name" >&2
        failed=1
        continue
    fi
    cp "$bin/$name" "$folder/"
done
for name in $named; do
    [[ -f "$folder/$name" ]] || continue
    if missing=$(env -u LD_LIBRARY_PATH ldd "$folder/$name" | grep 'not found'); then
        echo "$name does not load from a folder of the named libraries:" >&2
        echo "$missing" >&2
        failed=1
    fi
done
exit "$failed"
