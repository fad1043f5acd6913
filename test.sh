#!/usr/bin/env bash
# Installs what is missing, then, stopping at the first failure:
#   1. builds everything (program, tests, benchmarks) in debug and runs the test suite;
#   2. checks that every C++ file is as clang-format writes it;
#   3. builds the suite with AddressSanitizer and UBSan and runs it again;
#   4. builds the test programs that start threads (the deflate and inflate work pool, the
#      parallel restore, the process state, temporary names made at once) with
#      ThreadSanitizer and runs them;
#   5. runs each fuzzer (table, memo and index readers, index expressions, zip directory)
#      for 60 seconds, as many at once as there are cores.
# Prints the time each step took.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

"$here/scripts/install-deps.sh" test
cd "$here"
times=()
step() {
    local name=$1
    shift
    local start=$SECONDS
    "$@"
    times+=("$name: $((SECONDS - start)) s")
}

suite() {
    cmake --preset debug
    cmake --build "$here/build/debug"
    ctest --test-dir "$here/build/debug" --output-on-failure -j "$(nproc)"
}
sanitized_suite() {
    cmake --preset asan
    cmake --build "$here/build/asan"
    LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        ctest --test-dir "$here/build/asan" --output-on-failure -j "$(nproc)"
}

thread_sanitized() {
    cmake --preset tsan
    cmake --build "$here/build/tsan" --target test_os test_archive test_backup
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
        ctest --test-dir "$here/build/tsan" --output-on-failure -R '^(test_os|test_archive|test_backup)$'
}

step "build and tests" suite
step "format" "$here/scripts/check-format.sh"
step "AddressSanitizer and UBSan" sanitized_suite
step "ThreadSanitizer" thread_sanitized
step "fuzzers" "$here/scripts/run-fuzzers.sh" 60
printf '%s\n' "${times[@]}"
