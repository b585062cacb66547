#!/usr/bin/env bash
# Sets up the machine, builds a Release tree in build/ and starts the demo in the foreground.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=Release

# The demo: a fake terminal listening on loopback, machine id 1. Stop it with Ctrl-C.
start_demo() {
    echo "run: fake terminal on 127.0.0.1:5005, machine id 1 (Ctrl-C ends it)"
    exec "$root/build/bin/fake_terminal" --address 127.0.0.1 --port 5005 --id 1
}

start_demo
