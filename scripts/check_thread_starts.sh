#!/usr/bin/env bash
# Usage: scripts/check_thread_starts.sh FOLDER...
# A thread that cannot be made must cost its work, never the program, so the programs start
# threads only through platform::StartThread (platform/include/platform/thread_start.h), which
# makes each start say what is done instead. Lists every other start found in FOLDER... (their
# tests and test fixtures aside) and fails on any.
set -euo pipefail

starts='std::j?thread *\(|std::j?thread +[A-Za-z_]+ *[({]|std::async|pthread_create|QThread::create|QtConcurrent|\bthread[A-Za-z_]*\(\[|emplace_back\((\[|work\b)'
found=$(grep -rnE "$starts" --include='*.cpp' --include='*.h' "$@" |
    grep -vE '/tests/|/testing/' || true)
if [[ -n "$found" ]]; then
    echo "threads started other than through platform::StartThread:" >&2
    echo "$found" >&2
    exit 1
fi
