#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not there yet, and says which.
#   scripts/install-deps.sh run    what building and running DyxWin needs
#   scripts/install-deps.sh test   that, plus the test suite's tools and the servers it starts
#                                  (tests/servers, through npm)
# Works as root, or as a user with sudo.
set -euo pipefail

run_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev zlib1g-dev libminizip-dev libzip-dev libdeflate-dev libxxhash-dev libssl-dev libcanberra-dev libxcb1-dev
    libboost-stacktrace-dev libcli11-dev libcurl4-openssl-dev
    dpkg-dev file
)
test_packages=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-dbf python3-dbfread
    zip unzip p7zip-full pigz strace gdb rclone
    clang libclang-rt-14-dev clang-format
    desktop-file-utils systemd man-db python3-aiosmtpd openssl
)

mode="${1:-run}"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

want=("${run_packages[@]}")
if [ "$mode" = test ]; then
    want+=("${test_packages[@]}")
fi

missing=()
for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
# The S3-compatible test server runs on node; npm installs it (below). An npm of the user's
# own is as good as Debian's.
if [ "$mode" = test ] && ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: every Debian package needed is installed."
else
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
fi

# The test servers npm installs, at the versions tests/servers/package-lock.json names.
if [ "$mode" = test ]; then
    if [ -e "$repo/tests/servers/node_modules/.bin/s3rver" ]; then
        echo "install-deps: s3rver is installed in tests/servers."
    else
        echo "install-deps: installing s3rver into tests/servers/node_modules"
        npm ci --prefix "$repo/tests/servers" --no-audit --no-fund
    fi
fi
