#!/usr/bin/env bash
# Builds and runs every test on a fresh Debian machine: the C++ core under GoogleTest; the
# abi3 wheel, repaired for manylinux by auditwheel, installed under each CPython 3.10-3.13
# (pyenv's or on PATH) for the pytest suite (abi3audit, the stubs under mypy's stubtest);
# the pytest suite once more against an AddressSanitizer + UndefinedBehaviorSanitizer
# build; and the libFuzzer targets of the readers for a while each (scripts/fuzz.sh).
# A CPython of 3.10-3.13 that is missing is skipped, except under CI (CI set, or
# TOVRA_REQUIRE_ALL_PYTHONS=1), where it fails the run.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$root"

ensure_debian_packages "${fuzz_debian_packages[@]}"

require_all_pythons=""
case "${CI:-}" in ""|false|0) ;; *) require_all_pythons=1 ;; esac
[ "${TOVRA_REQUIRE_ALL_PYTHONS:-}" = 1 ] && require_all_pythons=1

pythons=()
for version in 3.10 3.11 3.12 3.13; do
  found=""
  if command -v pyenv >/dev/null; then
    full=$(pyenv versions --bare 2>/dev/null | grep -E "^${version//./\\.}\.[0-9]+$" | sort -V | tail -n 1 || true)
    [ -n "$full" ] && found="$(pyenv root)/versions/$full/bin/python"
  fi
  [ -z "$found" ] && command -v "python$version" >/dev/null && found=$(command -v "python$version")
  if [ -n "$found" ] && [ -x "$found" ]; then
    ensure_python "$found"
    pythons+=("$version=$found")
  elif [ -n "$require_all_pythons" ]; then
    die "CPython $version not found (neither pyenv nor PATH has it): install it, e.g. pyenv install $version"
  else
    log "CPython $version not found: skipped"
  fi
done
[ ${#pythons[@]} -gt 0 ] || die "no CPython 3.10-3.13 found: install one, e.g. pyenv install 3.11"
ensure_tools_venv

log "C++ core: GoogleTest"
cmake -S . -B build/cpp -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVRA_BUILD_TESTS=ON -DTOVRA_BUILD_MODULE=OFF >/dev/null
cmake --build build/cpp
ctest --test-dir build/cpp --output-on-failure

build_wheel
export TOVRA_WHEEL="$wheel"

for entry in "${pythons[@]}"; do
  version=${entry%%=*}
  venv=$(make_venv "${entry#*=}" "test-$version" test)
  log "pytest on CPython $version"
  (cd tests && "$venv/bin/python" -m pytest -q -p no:cacheprovider)
done

log "pytest against the sanitizer build"
asan_python="${pythons[0]#*=}"
for entry in "${pythons[@]}"; do [ "${entry%%=*}" = 3.11 ] && asan_python="${entry#*=}"; done
ensure_python "$asan_python" headers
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
