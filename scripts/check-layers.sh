#!/usr/bin/env bash
# Checks that every include of the program's sources goes down the layers, never up:
#
#   os → archive → core → support → tables → table_helpers, errors → backup, export, ui
#      → app (the application frame) → dialogs → programs (programs/*: the mains of DyxWin,
#        dyxdemo, dyxbackup and dyxdbf)
#   app → cli (dyxbackup's command line; no window kit) → programs
#
# The arrows say what may come below what; the table says exactly what each layer includes
# (core, for one, needs only os, and the engine needs archive for the temporary names of a
# rebuilt index). The build enforces the same through each library's own include folder;
# this check names the file and the include that break it, and keeps the allowed directions
# in one table. ostrel (programs/ostrel) is a program of its own and includes nothing of
# DyxWin, nor DyxWin anything of it.
#
#   scripts/check-layers.sh [ROOT]     checks the tree at ROOT (default: this repository)
#   scripts/check-layers.sh --self-test
set -euo pipefail

declare -A MAY_INCLUDE=(
    [os]="os"
    [archive]="os archive"
    [core]="os core"
    [support]="os core support"
    [tables]="os archive core tables"
    [table_helpers]="os core support tables table_helpers"
    [errors]="os core support tables errors"
    [backup]="os archive core support backup"
    [export]="os core support tables table_helpers export"
    [ui]="os core support ui"
    [app]="os archive core support tables table_helpers errors backup app"
    [dialogs]="os archive core support tables table_helpers errors backup export ui app dialogs"
    [programs]="os archive core support tables table_helpers errors backup export ui app dialogs cli programs"
    [cli]="os archive core support tables table_helpers errors backup export app cli"
    [ostrel]="ostrel"
)

# The layer of a file, by its path below the root ("" for files outside the layers:
# tests, benchmarks, resources).
layer_of() {
    case "$1" in
    os/*) echo os ;;
    archive/*) echo archive ;;
    core/*) echo core ;;
    support/*) echo support ;;
    tables/*) echo tables ;;
    table_helpers/*) echo table_helpers ;;
    errors/*) echo errors ;;
    backup/dialog/* | export/wizard/*) echo dialogs ;;
    backup/*) echo backup ;;
    export/*) echo export ;;
    ui/*) echo ui ;;
    app/*) echo app ;;
    cli/*) echo cli ;;
    programs/ostrel/* | ostrel/*) echo ostrel ;;
    programs/*) echo programs ;;
    *) echo "" ;;
    esac
}

check_tree() {
    local root="$1" wrong=0 file from line header to
    while IFS= read -r file; do
        from=$(layer_of "$file")
        [[ -n "$from" ]] || continue
        while IFS= read -r line; do
            header=${line#*\"}
            header=${header%%\"*}
            to=$(layer_of "$header")
            [[ -n "$to" ]] || continue
            if [[ " ${MAY_INCLUDE[$from]} " != *" $to "* ]]; then
                echo "$file: $from includes $header ($to)"
                wrong=1
            fi
        done < <(grep -E '^\s*#\s*include\s+"' "$root/$file" || true)
    done < <(cd "$root" && find . -type f \( -name '*.cpp' -o -name '*.h' \) -not -path './build/*' | sed 's#^\./##' | sort)
    return $wrong
}

self_test() {
    local tmp
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' RETURN
    mkdir -p "$tmp"/{os,archive,core,support,tables,cli,backup/dialog,programs/dyxbackup,programs/dyxwin,programs/ostrel}
    printf '#include "archive/temp_names.h"\n#include "core/value.h"\n#include "os/date.h"\n' >"$tmp/tables/good.cpp"
    printf '#include "os/file_sync.h"\n' >"$tmp/archive/good.cpp"
    printf '#include "os/process_state.h"\n' >"$tmp/core/good.cpp"
    printf '#include "app/tapp.h"\n' >"$tmp/backup/dialog/good.cpp"
    printf '#include "archive/deflate_jobs.h"\n#include "cli/command.h"\n' >"$tmp/programs/dyxbackup/main.cpp"
    printf '#include "backup/dialog/segurancas.h"\n#include "ui/qt_kit.h"\n' >"$tmp/programs/dyxwin/main.cpp"
    printf '#include "ostrel/file_ops.h"\n' >"$tmp/programs/ostrel/main.cpp"
    check_tree "$tmp" >/dev/null || { echo "self-test: a tree going down the layers was refused"; return 1; }
    # One wrong include in each of these files, and only these.
    printf '#include "support/kit.h"\n' >"$tmp/tables/bad.cpp"
    printf '#include "backup/dialog/x.h"\n' >"$tmp/support/bad.h"
    printf '#include "archive/zip_archive.h"\n' >"$tmp/os/bad.cpp"
    printf '#include "core/value.h"\n' >"$tmp/archive/bad.h"
    printf '#include "support/files.h"\n' >"$tmp/core/bad.cpp"
    printf '#include "programs/dyxwin/x.h"\n' >"$tmp/cli/bad.cpp"
    printf '#include "ostrel/file_ops.h"\n' >"$tmp/programs/dyxwin/bad.cpp"
    printf '#include "os/win_path.h"\n' >"$tmp/programs/ostrel/bad.cpp"
    local found expected
    found=$(check_tree "$tmp" | cut -d: -f1 | sort || true)
    expected=$(printf '%s\n' archive/bad.h cli/bad.cpp core/bad.cpp os/bad.cpp programs/dyxwin/bad.cpp \
        programs/ostrel/bad.cpp support/bad.h tables/bad.cpp | sort)
    if [[ "$found" != "$expected" ]]; then
        echo "self-test: expected wrong includes in:" $expected
        echo "self-test: found them in:" $found
        return 1
    fi
    echo "self-test: ok"
}

if [[ "${1:-}" == "--self-test" ]]; then
    self_test
    exit
fi
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
if check_tree "$root"; then
    echo "layers: every include goes down"
else
    exit 1
fi
