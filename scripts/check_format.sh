#!/usr/bin/env bash
# Fails when clang-format (with the project's .clang-format) would change any C++ file the
# repository tracks, and names those files.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.cc' '*.hpp')
else
    mapfile -t files < <(find . -path './build*' -prune -o -type f \( -name '*.cpp' -o \
        -name '*.h' -o -name '*.cc' -o -name '*.hpp' \) -print | sort)
fi
# In batches on every processor: one clang-format a file, one after another, takes minutes on a
# busy machine. A file that would change is named in clang-format's own complaint.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run --Werror 2>&1 >/dev/null |
    sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p' |
    sort -u)
if ((${#unformatted[@]} > 0)); then
    echo "check_format: clang-format would change:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "check_format: run clang-format -i on them" >&2
    exit 1
fi
echo "check_format: ${#files[@]} files formatted"
