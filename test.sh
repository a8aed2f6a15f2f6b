#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless, with a throwaway PostgreSQL
# server for the tests of companies kept on a server.
#   ./test.sh             the plain suite (build/)
#   ./test.sh --sanitize  the same suite under AddressSanitizer and UBSan (build-asan/)
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh --all

dir=build
opts=()
if [[ "${1:-}" == "--sanitize" ]]; then
    dir=build-asan
    opts=(-DREPLIKAT_SANITIZE=ON)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
    shift
fi
scripts/build.sh "$dir" "${opts[@]}"
export QT_QPA_PLATFORM=offscreen
# pg_virtualenv makes a temporary cluster (in a temporary folder with -t, also as root, so
# that runs side by side do not meet), sets PGHOST/PGPORT/PGUSER/PGPASSWORD for ctest and
# drops the cluster afterwards. The tests' databases are throwaway: no fsync.
pg_virtualenv -t -o fsync=off -o max_connections=200 \
    ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "$@"
