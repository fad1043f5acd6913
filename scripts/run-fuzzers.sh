#!/usr/bin/env bash
# Builds the fuzzers of the table, memo and index readers, of the index expression parser
# and of the zip directory check (clang, libFuzzer, AddressSanitizer and UBSan) and runs each
# for the given number of seconds (60 by default) on a corpus seeded with the test tables and
# the shared fixtures (the expressions and the archives with a few made here), as many at
# once as there are cores. Fails when any of them finds a crash.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cd "$here"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target fuzz_dbf fuzz_fpt fuzz_cdx fuzz_expression fuzz_zip_directory
running=0
failed=0
# fuzz NAME PROGRAM CORPUS MAX_LEN: starts one in the background, waiting for a free core first.
fuzz() {
    local name=$1 program=$2 corpus=$3 max_len=$4
    if ((running >= $(nproc))); then
        wait -n || failed=1
        running=$((running - 1))
    fi
    echo "$name: ${seconds} s on $(ls "$corpus" | wc -l) seeds"
    (
        status=0
        "$program" -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
            "$corpus" >"build/fuzz/$name.log" 2>&1 || status=$?
        echo "== $name"
        tail -n 12 "build/fuzz/$name.log"
        exit $status
    ) &
    running=$((running + 1))
}
for kind in dbf fpt cdx; do
    corpus="build/fuzz/corpus-$kind"
    mkdir -p "$corpus"
    for seeds in tests/data ../shared/fixtures; do
        [ -d "$seeds" ] && find "$seeds" -iname "*.$kind" -size -128k -exec cp -n {} "$corpus/" \;
    done
    fuzz "fuzz_$kind" "build/fuzz/tables/fuzz/fuzz_$kind" "$corpus" 131072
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
fuzz fuzz_expression build/fuzz/tables/fuzz/fuzz_expression "$corpus" 512
# Zip archives as backups hold them: stored and deflated entries, folders, an empty one, the
# record of pieces.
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
# An entry with the record of its pieces, as our backups write it (two pieces).
import struct
piece = struct.pack("<II", 4096, 900) + bytes(range(16)) + struct.pack("<Q", 0x0123456789ABCDEF)
record = struct.pack("<BBHBI", 2, 1, 0x0113, 6, 2) + piece * 2
with zipfile.ZipFile(folder + "/seed4.zip", "w", zipfile.ZIP_DEFLATED) as z:
    info = zipfile.ZipInfo("Dbfs/MOVS.DBF")
    info.extra = struct.pack("<HH", 0x5944, len(record)) + record
    z.writestr(info, b"\x03" + bytes(8191), zipfile.ZIP_DEFLATED)
PY
fuzz fuzz_zip_directory build/fuzz/archive/fuzz/fuzz_zip_directory "$corpus" 65536
while ((running > 0)); do
    wait -n || failed=1
    running=$((running - 1))
done
if ((failed)); then
    echo "a fuzzer found a fault: see its log in build/fuzz" >&2
    exit 1
fi
