#!/usr/bin/env bash
# Installs what is missing, builds DyxWin in release mode and starts it in the demo
# working folder (demo/C/QUORDYX, with the drives of demo/ as A:, C: and E:).
# Arguments go to DyxWin unchanged:  ./run.sh /QP2004
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

"$here/scripts/install-deps.sh" run
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDYX_TESTS=OFF -DDYX_BENCH=OFF
cmake --build "$here/build/release" --target DyxWin dyxdemo

work=$("$here/scripts/make-demo.sh" "$here/demo")
if [ -z "${DYX_DRIVES:-}" ]; then
    export DYX_DRIVES="C=$here/demo/C;A=$here/demo/A;E=$here/demo/E"
    export DYX_DRIVE_TYPES="${DYX_DRIVE_TYPES:-A=removable;E=removable}"
fi
echo "run: DyxWin in $work (DYX_DRIVES=$DYX_DRIVES)"
cd "$work"
exec "$here/build/release/programs/dyxwin/DyxWin" "$@"
