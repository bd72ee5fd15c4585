#!/usr/bin/env bash
# Builds the wheel on a fresh Debian machine and runs the demo over a generated catalogue.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

ensure_debian_packages
ensure_tools_venv
build_wheel
# The demo needs the module alone.
venv=$(make_venv python3 demo)
log "demo"
"$venv/bin/python" demo/demo.py "$@"
