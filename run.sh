#!/usr/bin/env bash
# Installs what is missing, builds, and starts Replikat on the bundled demo company.
# Arguments pass through to the program (e.g. ./run.sh --company /path/to/company).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
# Only what runs: the program, the admin command and the bundled companies (./test.sh builds the
# rest in the same folder).
scripts/build.sh build replikat replikat-company replikat_companies

args=("$@")
has_company=0
for a in "${args[@]}"; do
    [[ "$a" == --company || "$a" == --company=* ]] && has_company=1
done
if [[ $has_company -eq 0 ]]; then
    args=(--company "build/bin/companies/demo" "${args[@]}")
fi

if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    # No screen: run on a virtual one (useful with --screenshot).
    exec xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/replikat "${args[@]}"
fi
exec build/bin/replikat "${args[@]}"
