#!/usr/bin/env bash
# The test command: sets up the machine, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (with a throw-away PostgreSQL server on
# loopback for the database tests), builds the tests of the threaded parts with ThreadSanitizer
# and runs them, then builds the fuzz targets with clang and runs each for a bounded time.
# Exits non-zero when anything fails, or when clang-format would change a file.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

fuzz_seconds=30
ci_dir="$root/build-ci"
fuzz_dir="$root/build-fuzz"
tsan_dir="$root/build-tsan"
# The test folders built and run under ThreadSanitizer (each folder's tests as ctest lists them).
tsan_folders=(platform/tests link/tests sdk/tests voice/tests templates/tests manager/engine/tests
    manager/data/tests manager/users/tests manager/transfer/tests manager/integration/tests
    manager/shell/tests tools/initial_setting/tests tools/quick_config/tests)
# Folders of which only some tests run under ThreadSanitizer, and the programs they need: the
# site map's drawing threads, and the job thread the window's pings wait on.
declare -A tsan_only=([manager/monitor/tests]='^(PanelMap|Metafile)\.' [manager/config/tests]='^(Ping|JobThread|WindowThread)')
tsan_only_targets=(panelmap_test metafile_test manager_config_test)
# program_folder_layout needs the technician programs, which the ThreadSanitizer build leaves
# out. The late controller's test adds records from its main thread after QProcess has started
# the program through vfork: the child runs on that thread's sanitizer state, and leaves its
# locks unseen from then on. The window walk shows every window that reaches a controller, one
# after another, on the window's thread alone: Qt hands their paints to its raster pool, whose
# memory calls the sanitizer reports between Qt's own threads without seeing Qt's locks. The
# answering window's large picture (30 million pixels) costs a sanitized drawing child more
# processor time than a map is given once the machine is busy (seen at a load of 40 on 8 cores),
# so it is given up there; the other map tests keep the drawing threads under the sanitizer.
tsan_exclude='^(program_folder_layout|CloseRequest.AControllerThatComesUpLateIsPolledWithoutARestart|DeviceWaits.NoWindowThatReachesAControllerLetsGoInsideADeviceCall|PanelMap.TheWindowKeepsAnsweringWhileAMapIsDrawn)$'
# QProcess's vfork also reads to the sanitizer as a fork of a process with threads, after which
# it would end the test at its next thread; the child only calls exec.
tsan_options="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0"
# The fuzzers run this many at a time, each for fuzz_seconds.
fuzz_jobs=$(nproc)

section() {
    printf '\n==== %s ====\n' "$*"
}

export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

section "Set up"
"$root/scripts/setup.sh"

section "Format (clang-format)"
format_ok=1
"$root/scripts/check_format.sh" || format_ok=0

section "Build with sanitizers (build-ci)"
"$root/scripts/build.sh" "$ci_dir" -DPORTORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

section "ThreadSanitizer and fuzz builds (beside the tests)"
# The tests mostly wait on sockets and timers, so these two builds use the processors they
# leave. Not at the lowest priority: on a busy machine such a build gets almost no processor
# until the machine is quiet, and the run then waits hours for it once the tests end.
# The ThreadSanitizer build goes without PostgreSQL: its ODBC driver is not instrumented, and
# the database tests skip it.
side_log="$ci_dir/side-builds.log"
(
    set -e
    started=$SECONDS
    cmake -S "$root" -B "$tsan_dir" -G Ninja -DPORTORA_TSAN=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTORA_BENCH=OFF
    cmake --build "$tsan_dir" --target "${tsan_folders[@]/%//all}" \
        "${tsan_only_targets[@]}"
    echo "ThreadSanitizer build: $((SECONDS - started)) s"
    started=$SECONDS
    CC=clang CXX=clang++ "$root/scripts/build.sh" "$fuzz_dir" \
        -DPORTORA_FUZZ=ON -DPORTORA_TESTS=OFF -DPORTORA_BENCH=OFF
    echo "Fuzz build: $((SECONDS - started)) s"
) >"$side_log" 2>&1 &
side_pid=$!
echo "building in the background (log: $side_log)"

section "PostgreSQL for the database tests"
# shellcheck source=scripts/postgres.sh
source "$root/scripts/postgres.sh"
trap pg_stop EXIT
pg_start

section "Tests (ctest)"
ctest_log="$ci_dir/ctest.log"
tests_passed=0
tests_failed=0
ctest_ok=1
if ! ctest --test-dir "$ci_dir" --output-on-failure -j2 --timeout 300 --no-tests=error 2>&1 |
    tee "$ctest_log"; then
    ctest_ok=0
fi
# "100% tests passed, 0 tests failed out of 12"
if summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$ctest_log" | tail -n 1); then
    tests_failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
    tests_passed=$((total - tests_failed))
fi
if ((ctest_ok == 0 && tests_failed == 0)); then
    tests_failed=1  # ctest failed without a summary (no tests, or it could not run)
fi
pg_stop

section "ThreadSanitizer and fuzz builds (finished)"
if ! wait "$side_pid"; then
    tail -n 80 "$side_log"
    echo "the ThreadSanitizer or fuzz build failed (log: $side_log)"
    exit 1
fi
grep -E '^(ThreadSanitizer|Fuzz) build: ' "$side_log"

section "Tests under ThreadSanitizer"
tsan_started=$SECONDS
tsan_passed=0
tsan_failed=0
for folder in "${tsan_folders[@]}" "${!tsan_only[@]}"; do
    log="$tsan_dir/$(tr / _ <<<"$folder").log"
    only=()
    if [[ -n "${tsan_only[$folder]:-}" ]]; then only=(-R "${tsan_only[$folder]}"); fi
    if TSAN_OPTIONS="$tsan_options suppressions=$root/scripts/tsan.supp" \
        ctest --test-dir "$tsan_dir/$folder" --output-on-failure -j4 --timeout 600 \
        -E "$tsan_exclude" "${only[@]}" --no-tests=error 2>&1 | tee "$log"; then
        tsan_passed=$((tsan_passed + 1))
    else
        tsan_failed=$((tsan_failed + 1))
    fi
done
echo "ThreadSanitizer tests: $((SECONDS - tsan_started)) s"

fuzz_passed=0
fuzz_failed=0
shopt -s nullglob
fuzzers=("$fuzz_dir"/bin/fuzz_*)
shopt -u nullglob
if ((${#fuzzers[@]} == 0)); then
    echo "no fuzz_* programs in $fuzz_dir/bin" >&2
    fuzz_failed=1
fi
section "Fuzz (${fuzz_seconds} s each, ${fuzz_jobs} at a time)"
run_fuzzer() {
    local fuzzer=$1 name corpus artifacts
    name=$(basename "$fuzzer")
    corpus="$fuzz_dir/corpus/$name"
    artifacts="$fuzz_dir/artifacts/$name"
    rm -rf "$corpus" "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    # Seeds kept in the tree (fuzz/seeds/NAME) take a short run past the format's first checks.
    if [[ -d "$root/fuzz/seeds/$name" ]]; then
        cp "$root/fuzz/seeds/$name"/* "$corpus"/
    fi
    "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=5 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" >"$fuzz_dir/$name.log" 2>&1
}
for i in "${!fuzzers[@]}"; do
    while (($(jobs -rp | wc -l) >= fuzz_jobs)); do
        wait -n || true
    done
    rm -f "$fuzz_dir/$(basename "${fuzzers[i]}").status"
    (
        if run_fuzzer "${fuzzers[i]}"; then status=0; else status=1; fi
        echo "$status" >"$fuzz_dir/$(basename "${fuzzers[i]}").status"
    ) &
done
wait
for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer")
    log="$fuzz_dir/$name.log"
    section "Fuzz $name"
    if [[ "$(cat "$fuzz_dir/$name.status" 2>/dev/null)" == 0 ]]; then
        grep -E '^(Done [0-9]+ runs|stat::)' "$log" || tail -n 5 "$log"
        echo "$name: passed"
        fuzz_passed=$((fuzz_passed + 1))
    else
        tail -n 80 "$log"
        echo "$name: FAILED (log: $log, inputs: $fuzz_dir/artifacts/$name)"
        fuzz_failed=$((fuzz_failed + 1))
    fi
done

section "Summary"
echo "ctest: ${tests_passed} passed, ${tests_failed} failed"
echo "fuzz: ${fuzz_passed} passed, ${fuzz_failed} failed"
echo "thread sanitizer: ${tsan_passed} folders passed, ${tsan_failed} failed"
echo "total: $((tests_passed + fuzz_passed)) passed, $((tests_failed + fuzz_failed)) failed"
if ((format_ok == 0)); then
    echo "format: FAILED (scripts/check_format.sh names the files)"
fi
if ((format_ok == 0 || ctest_ok == 0 || tests_failed > 0 || fuzz_failed > 0 ||
    tsan_failed > 0)); then
    exit 1
fi
