#!/usr/bin/env bash
# Builds and runs every test on a fresh Debian machine: the C++ core under GoogleTest, the
# abi3 wheel under abi3audit and under each CPython 3.10+ that pyenv has, and the pytest
# suite once more against an AddressSanitizer + UndefinedBehaviorSanitizer build, and the
# libFuzzer targets of the readers for a while each (scripts/fuzz.sh).
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

ensure_debian_packages "${fuzz_debian_packages[@]}"
ensure_tools_venv

log "C++ core: GoogleTest"
cmake -S . -B build/cpp -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRA_BUILD_TESTS=ON -DTOVRA_BUILD_MODULE=OFF >/dev/null
cmake --build build/cpp
ctest --test-dir build/cpp --output-on-failure

build_wheel
export TOVRA_WHEEL="$wheel"

pythons=()
for version in 3.10 3.11 3.12 3.13; do
  found=""
  if command -v pyenv >/dev/null; then
    full=$(pyenv versions --bare 2>/dev/null | grep -E "^${version//./\\.}\.[0-9]+$" | sort -V | tail -n 1 || true)
    [ -n "$full" ] && found="$(pyenv root)/versions/$full/bin/python"
  fi
  [ -z "$found" ] && command -v "python$version" >/dev/null && found=$(command -v "python$version")
  if [ -n "$found" ] && [ -x "$found" ]; then pythons+=("$version=$found"); else log "CPython $version not found: skipped"; fi
done
[ ${#pythons[@]} -gt 0 ] || { echo "no CPython 3.10+ found" >&2; exit 1; }

for entry in "${pythons[@]}"; do
  version=${entry%%=*}
  venv=$(make_venv "${entry#*=}" "test-$version" test)
  log "pytest on CPython $version"
  (cd tests && "$venv/bin/python" -m pytest -q -p no:cacheprovider)
done

log "pytest against the sanitizer build"
asan_python="${pythons[0]#*=}"
for entry in "${pythons[@]}"; do [ "${entry%%=*}" = 3.11 ] && asan_python="${entry#*=}"; done
asan_venv=$(make_venv "$asan_python" test-asan test)
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOVRA_SANITIZE=ON \
  -DPython_EXECUTABLE="$asan_venv/bin/python" >/dev/null
cmake --build build/asan --target tovra_runtime
(cd tests &&
  PYTHONPATH="$root/build/asan/src" TOVRA_SANITIZED=1 PYTHONMALLOC=malloc \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LD_PRELOAD="$(g++ -print-file-name=libasan.so)" \
  "$asan_venv/bin/python" -m pytest -q -p no:cacheprovider)

bash scripts/fuzz.sh

log "all tests passed"
