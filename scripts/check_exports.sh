#!/usr/bin/env bash
# Usage: scripts/check_exports.sh LIB EXPECTED_FILE
# Compares the dynamic symbols that LIB defines with the names listed in EXPECTED_FILE
# (one a line; blank lines and lines starting with # are ignored). Prints a diff and exits 1
# when they differ, 2 on a usage error.
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 LIB EXPECTED_FILE" >&2
    exit 2
fi
lib=$1
expected_file=$2
for file in "$lib" "$expected_file"; do
    if [[ ! -f "$file" ]]; then
        echo "check_exports: no such file: $file" >&2
        exit 2
    fi
done

export LC_ALL=C

# Names a linker or a sanitizer runtime may add to a shared library; never part of the check.
ignored='^(_init|_fini|__bss_start|_edata|_end|__asan_.*|__odr_asan.*|__ubsan_.*|__sanitizer_.*)$'

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if ! nm -D --defined-only "$lib" >"$tmp/nm"; then
    echo "check_exports: nm could not read $lib" >&2
    exit 2
fi
# "0000000000001139 T StartTcpX@@QZPCCOMM" -> "StartTcpX"; undefined symbols are already gone.
awk '$2 ~ /^[TDBRVWui]$/ { print $3 }' "$tmp/nm" | sed -E 's/@.*$//' | { grep -Ev "$ignored" || true; } |
    sort -u >"$tmp/actual"
sed -E 's/[[:space:]]+$//; /^[[:space:]]*(#|$)/d' "$expected_file" | sort -u >"$tmp/expected"

if diff -u --label "expected ($expected_file)" --label "exported by $lib" \
    "$tmp/expected" "$tmp/actual"; then
    echo "check_exports: $(basename "$lib") exports exactly the $(wc -l <"$tmp/expected") expected names"
    exit 0
fi
echo "check_exports: $(basename "$lib") does not export exactly the expected names" >&2
exit 1
