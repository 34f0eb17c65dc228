#!/usr/bin/env bash
# Builds everything and runs every test through CTest; then builds the tests again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them, and runs the suites that start
# threads under ThreadSanitizer. Any failure or sanitizer report fails the command.
# ORVELIN_SANITIZERS=0 skips the sanitizer passes (for a quick local run).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELIN_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

"$root/scripts/setup-debian.sh"

# Tests that touch the per-user data folder get a HOME of their own (the build keeps the real
# one, so its compiler cache survives between runs).
test_home="$(mktemp -d)"
# No test measures how long it takes: each waits for what it waits on however slow or busy the
# machine is, and CTest's timeout, far past any test's time on a loaded two-core machine under a
# sanitizer, only stops one that hangs.
# Many suites spend part of their time waiting (for a test X server to start, a UI case's message
# loop, the pauses of the editor walk): one suite per core kept two cores busy little more than half
# the Release tests' time, so twice as many run at once. Suites marked RUN_SERIAL still run alone.
run_ctest() { HOME="$test_home" ctest --test-dir "$1" --output-on-failure -j"$((2 * jobs))" --timeout 1500 "${@:2}"; }

# A pass's tests run while the next pass builds: the tests leave part of the cores idle (waits for
# a test X server, a UI case's message loop), which the build takes up. Their output is kept and
# printed whole when they end, so it does not interleave with the build's.
tests_pid=""
tests_log=""
start_tests() {
    tests_log="$1/ctest-output.log"
    run_ctest "$@" > "$tests_log" 2>&1 &
    tests_pid=$!
}
finish_tests() {
    local status=0
    wait "$tests_pid" || status=$?
    tests_pid=""
    cat "$tests_log"
    return "$status"
}
trap 'if [ -n "$tests_pid" ]; then kill "$tests_pid" 2>/dev/null || true; fi' EXIT

echo "== Release build and tests"
# The Release build keeps its JUCE objects in an archive of their own for the AddressSanitizer
# pass, which runs JUCE uninstrumented and so links them instead of compiling JUCE once more.
# Here CTest runs a suite per process, as in the sanitizer passes: a UI case's process starts an X
# server and JUCE's windowing, about 1.5 s mostly spent waiting, several times what its checks take.
# Every case still runs and a failure names its case in the suite's output; a build configured
# without the option keeps a process per case, for picking one with `ctest -R`.
"$root/scripts/build.sh" -DORVELIN_BUILD_TESTS=ON -DORVELIN_JUCE_ARCHIVE_EXPORT=ON -DORVELIN_TEST_PER_SUITE=ON
if [ "${ORVELIN_SANITIZERS:-1}" != 1 ]; then
    run_ctest "$build"
    exit 0
fi
# The standalone application's own tests run first and alone, as they are marked to: a busy
# machine starves its real-time audio client. The rest run beside the AddressSanitizer build.
run_ctest "$build" -R '^Standalone\.'
start_tests "$build" -E '^Standalone\.'

# Only the test programs, optimised so the sanitizer passes stay quick.
common=(-DORVELIN_BUILD_TESTS=ON -DORVELIN_BUILD_BENCHMARKS=OFF -DORVELIN_BUILD_APPS=OFF -DCMAKE_BUILD_TYPE=Release)
# AddressSanitizer with UndefinedBehaviorSanitizer at -O3 compiles about 5.5 times slower than a
# plain Release and was the longest part of the command; -O1 (the level the sanitizers' authors
# suggest) compiles in about 60 % of that time. The build type without JUCE's forced -O3 carries it.
# The ThreadSanitizer pass compiles the whole library too, and takes the same level.
sanitizer_optimisation=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ORVELIN_BUILD_DIR="$build-asan" "$root/scripts/build.sh" "${common[@]}" "${sanitizer_optimisation[@]}" \
    -DORVELIN_SANITIZE=address,undefined -DORVELIN_TEST_FILTER= -DORVELIN_JUCE_ARCHIVE="$build/libOrvelinJuceModules.a"
echo "== Release tests"
finish_tests
start_tests "$build-asan"

echo "== ThreadSanitizer (suites that start threads)"
# Only the test files that start threads are compiled into their folders' programs (the filter
# is a regex on the file path), so this pass builds a few small programs, not the whole suite.
thread_suites="$(cd "$root" && grep -rlE 'std::thread|std::jthread|Thread::launch|std::async|matchSampleFromFile' tests --include='*Tests.cpp' \
    | sed -e 's#.*/##' -e 's#\.cpp$##' | paste -sd'|' -)"
if [ -n "$thread_suites" ]; then
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
    ORVELIN_BUILD_DIR="$build-tsan" "$root/scripts/build.sh" "${common[@]}" "${sanitizer_optimisation[@]}" -DORVELIN_SANITIZE=thread \
        -DORVELIN_TEST_FILTER="($thread_suites)\\.cpp$"
fi
echo "== AddressSanitizer + UndefinedBehaviorSanitizer tests"
finish_tests
if [ -n "$thread_suites" ]; then
    echo "== ThreadSanitizer tests"
    run_ctest "$build-tsan"
fi
