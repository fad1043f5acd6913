#!/usr/bin/env bash
# Builds the fuzzers of the table, memo and index readers, of the index expression parser
# and of the zip directory check (clang, libFuzzer, AddressSanitizer and UBSan) and runs each
# for the given number of seconds (60 by default) on a corpus seeded with the test tables and
# the shared fixtures (the expressions and the archives with a few made here). Fails on the
# first crash.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cd "$here"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target fuzz_dbf fuzz_fpt fuzz_cdx fuzz_expression fuzz_zip_directory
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
# Key and FOR expressions as tags hold them, one a seed.
corpus="build/fuzz/corpus-expression"
mkdir -p "$corpus"
i=0
for e in 'UPPER(NAME)' 'STR(AMOUNT,12,2)+DTOS(DAY)' 'IIF(OK,"S","N")+LEFT(NAME,3)' \
    '.NOT. DELETED() .AND. AMOUNT > 0' 'SUBSTR(T->NAME,2,4)' 'PADL(ALLTRIM(NAME),12)' \
    'VAL(SUBSTR(NAME,1,2))*7+RECNO()' 'EMPTY(DAY) .OR. DAY >= CTOD("01/01/2004")'; do
    printf '%s' "$e" >"$corpus/seed$((i += 1))"
done
echo "fuzz_expression: ${seconds} s on $(ls "$corpus" | wc -l) seeds"
build/fuzz/tables/fuzz/fuzz_expression -max_total_time="$seconds" -max_len=512 -print_final_stats=1 \
    "$corpus" 2>&1 | tail -n 12
# Zip archives as backups hold them: stored and deflated entries, folders, an empty one.
corpus="build/fuzz/corpus-zip"
mkdir -p "$corpus"
python3 - "$corpus" <<'PY'
import sys, zipfile
folder = sys.argv[1]
with zipfile.ZipFile(folder + "/seed1.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("Dbfs/FIRM.DBF", b"\x03" + bytes(200))
    z.writestr("Dbfs/FIRM.CDX", bytes(1536))
    z.writestr("DyxWin.ini", "[Programa]\r\n")
with zipfile.ZipFile(folder + "/seed2.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("Dbfs/", b"")
    z.writestr("Dbfs/Dyx_Ctr.Net", b"x" * 64)
zipfile.ZipFile(folder + "/seed3.zip", "w").close()
PY
echo "fuzz_zip_directory: ${seconds} s on $(ls "$corpus" | wc -l) seeds"
build/fuzz/archive/fuzz/fuzz_zip_directory -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    "$corpus" 2>&1 | tail -n 12
