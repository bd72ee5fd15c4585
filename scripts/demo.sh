#!/usr/bin/env bash
# Builds the wheel on a fresh Debian machine and runs the demo over a generated catalogue.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

ensure_debian_packages
build_wheel
venv=$(make_venv python3 demo test)
log "demo"
"$venv/bin/python" demo/demo.py "$@"
