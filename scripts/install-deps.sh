#!/usr/bin/env bash
# Installs the Debian packages the build and the program need, when missing.
set -euo pipefail

packages=(
    cmake g++ make pkg-config ccache
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
    qtkeychain-qt6-dev libsodium-dev libsqlite3-dev
    libpq-dev postgresql postgresql-common
    libgl-dev fonts-dejavu-core
    xvfb xauth
)
# ./run.sh needs no more than that, so a first start installs less.
#   --package  also the tools that make and check the Debian package (scripts/package.sh)
#   --all      also those and clang for the fuzz targets (./test.sh, scripts/fuzz.sh)
case "${1:-}" in
--package | --all)
    packages+=(help2man librsvg2-bin desktop-file-utils appstream dpkg-dev file xz-utils lintian)
    ;;&
--all) packages+=(clang libclang-rt-14-dev) ;;
esac

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
