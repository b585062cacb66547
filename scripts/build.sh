#!/usr/bin/env bash
# Usage: scripts/build.sh [build-dir] [extra cmake arguments...]
# Configures the tree with Ninja into build-dir (default: build) and builds everything.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-build}
if (($# > 0)); then
    shift
fi
case "$build_dir" in
    /*) ;;
    *) build_dir="$root/$build_dir" ;;
esac

cmake -S "$root" -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir"
