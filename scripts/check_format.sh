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
unformatted=()
for file in "${files[@]}"; do
    [[ -f "$file" ]] || continue
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if ((${#unformatted[@]} > 0)); then
    echo "check_format: clang-format would change:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "check_format: run clang-format -i on them" >&2
    exit 1
fi
echo "check_format: ${#files[@]} files formatted"
