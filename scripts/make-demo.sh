#!/usr/bin/env bash
# Creates the demo world once and prints its working folder:
#   <demo>/C          drive C:, holding the working folder QUORDYX (the host's marker
#                     files, and its data folder Dbfs with the firm table and others)
#   <demo>/A          drive A:, a floppy
#   <demo>/E          drive E:, a removable disk
# The files are made by dyxdemo with the program's own table engine (the release build's,
# or the one DYX_DEMO_TOOL names). Existing files are never overwritten, so a user's demo
# data survive.
set -euo pipefail
demo=${1:?usage: make-demo.sh <folder>}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${DYX_DEMO_TOOL:-$root/build/release/programs/dyxdemo/dyxdemo}
if [ ! -x "$tool" ]; then
    echo "make-demo: $tool not found; build it first: cmake --build build/release --target dyxdemo" >&2
    exit 1
fi
"$tool" "$demo" >&2
echo "$demo/C/QUORDYX"
