#!/usr/bin/env bash
# build.sh BUILD_DIR [-Dcmake-option...] [target...]: configure once, then build the targets
# named (everything when none is named).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
options=()
targets=()
for a in "$@"; do
    if [[ "$a" == -* ]]; then options+=("$a"); else targets+=("$a"); fi
done
if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
fi
if [[ ${#targets[@]} -gt 0 ]]; then
    cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
else
    cmake --build "$dir" -j"$(nproc)"
fi
