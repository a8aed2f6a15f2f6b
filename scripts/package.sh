#!/usr/bin/env bash
# Builds the Debian package replikat_<version>_amd64.deb into the top folder of the clone.
# Install it with: sudo apt install ./replikat_<version>_amd64.deb
# Built in its own folder (build-package/) without tests, so a developer's build stays as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
scripts/build.sh build-package -DBUILD_TESTING=OFF -DREPLIKAT_BUILD_BENCH=OFF
rm -f build-package/package/replikat_*.deb
cpack --config build-package/CPackConfig.cmake -B build-package/package >/dev/null
deb=$(ls build-package/package/replikat_*_amd64.deb)
cp "$deb" .
echo "Made $(basename "$deb")"
dpkg-deb --field "$deb" Depends
