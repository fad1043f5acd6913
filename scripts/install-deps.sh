#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not there yet, and says which.
#   scripts/install-deps.sh run    what building and running DyxWin needs
#   scripts/install-deps.sh test   that, plus the test suite's tools
# Works as root, or as a user with sudo.
set -euo pipefail

run_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev zlib1g-dev libminizip-dev libzip-dev libdeflate-dev libcanberra-dev libxcb1-dev
    libboost-stacktrace-dev libcli11-dev
    dpkg-dev file
)
test_packages=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-dbf python3-dbfread
    zip unzip p7zip-full pigz strace gdb rclone
    clang libclang-rt-14-dev clang-format
    desktop-file-utils systemd man-db
)

want=("${run_packages[@]}")
if [ "${1:-run}" = test ]; then
    want+=("${test_packages[@]}")
fi

missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: everything needed is installed."
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "install-deps: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
