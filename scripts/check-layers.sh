#!/usr/bin/env bash
# Checks that every include of the program's sources goes down the layers, never up:
#
#   os → archive → core → support → tables → table_helpers, errors → backup, export, ui
#            → app (the application frame) → dialogs → programs (DyxWin's main, the demo)
#   app → cli (dyxbackup, the command line of the backup runs; no window kit)
#
# The build enforces the same through each library's own include folder; this check names
# the file and the include that break it, and keeps the allowed directions in one table.
# ostrel is a program of its own and includes nothing of DyxWin.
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
    [programs]="os archive core support tables table_helpers errors backup export ui app dialogs programs"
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
    app/main.cpp | app/dyxdemo.cpp) echo programs ;;
    app/*) echo app ;;
    cli/*) echo cli ;;
    ostrel/*) echo ostrel ;;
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
    mkdir -p "$tmp/tables" "$tmp/support" "$tmp/backup/dialog"
    printf '#include "core/value.h"\n#include "os/date.h"\n' >"$tmp/tables/good.cpp"
    printf '#include "app/tapp.h"\n' >"$tmp/backup/dialog/good.cpp"
    check_tree "$tmp" >/dev/null || { echo "self-test: a tree going down the layers was refused"; return 1; }
    printf '#include "support/kit.h"\n' >"$tmp/tables/bad.cpp"
    printf '#include "backup/dialog/x.h"\n' >"$tmp/support/bad.h"
    local found
    found=$(check_tree "$tmp" || true)
    [[ $(grep -c . <<<"$found") == 2 ]] || { echo "self-test: expected two wrong includes, got: $found"; return 1; }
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
