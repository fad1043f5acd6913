#!/usr/bin/env bash
# Creates the demo world once and prints its working folder:
#   <demo>/C          drive C:, holding the working folder QUORDYX
#   <demo>/A          drive A:, a floppy
#   <demo>/E          drive E:, a removable disk
# Existing files are never overwritten, so a user's demo data survive.
set -euo pipefail
demo=${1:?usage: make-demo.sh <folder>}
mkdir -p "$demo/C/QUORDYX" "$demo/A" "$demo/E"
echo "$demo/C/QUORDYX"
