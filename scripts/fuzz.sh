#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a while.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [target...]
# New inputs that increase coverage go to fuzz/corpus/<name>/; crashes to fuzz/out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --all
seconds=${1:-60}
shift || true
# Configured every time so that new fuzz_*.cpp files become targets.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DREPLIKAT_FUZZ=ON -DREPLIKAT_SANITIZE=ON -DREPLIKAT_BUILD_UI=OFF -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]}"
mkdir -p fuzz/out
for t in "${targets[@]}"; do
    name=${t#fuzz_}
    mkdir -p "fuzz/corpus/$name"
    echo "== $t for ${seconds}s"
    ASAN_OPTIONS=detect_leaks=1 build-fuzz/bin/"$t" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="fuzz/out/${name}-" -timeout=10 -rss_limit_mb=4096 "fuzz/corpus/$name" 2>&1 |
        grep -E 'stat::number_of_executed_units|ERROR|crash|Done' || true
done
