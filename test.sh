#!/usr/bin/env bash
# Installs what is missing, builds everything (program, tests, benchmarks) and runs the
# whole test suite with CTest. Exits non-zero when anything fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

"$here/scripts/install-deps.sh" test
cd "$here"
cmake --preset debug
cmake --build "$here/build/debug"
ctest --test-dir "$here/build/debug" --output-on-failure -j "$(nproc)"
