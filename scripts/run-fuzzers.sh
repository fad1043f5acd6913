#!/usr/bin/env bash
# Builds the fuzzers of the table, memo and index readers (clang, libFuzzer, AddressSanitizer
# and UBSan) and runs each for the given number of seconds (60 by default) on a corpus
# seeded with the test tables and the shared fixtures. Fails on the first crash.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cd "$here"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target fuzz_dbf fuzz_fpt fuzz_cdx
for kind in dbf fpt cdx; do
    corpus="build/fuzz/corpus-$kind"
    mkdir -p "$corpus"
    for seeds in tests/data ../shared/fixtures; do
        [ -d "$seeds" ] && find "$seeds" -iname "*.$kind" -size -128k -exec cp -n {} "$corpus/" \;
    done
    echo "fuzz_$kind: ${seconds} s on $(ls "$corpus" | wc -l) seeds"
    "build/fuzz/tables/fuzz/fuzz_$kind" -max_total_time="$seconds" -max_len=131072 -print_final_stats=1 \
        "$corpus" 2>&1 | tail -n 12
done
