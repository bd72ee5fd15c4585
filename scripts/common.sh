# Shared set-up for the README commands: Debian packages, a tools environment and the wheel.
# Sourced, not run.

shopt -s inherit_errexit

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
venvs="$root/.venv"
debian_packages=(g++ pkg-config ccache libzstd-dev libroaring-dev libabsl-dev libgtest-dev libssl-dev)
# One ccache for every clone and work tree of the project: paths below the root hash alike.
export CCACHE_BASEDIR="$root"

# The clang whose libFuzzer runtime the fuzz targets link: Debian 12 ships 16 (14 lacks
# what libstdc++'s <expected> needs), Debian 13 ships 19.
case "$(cut -d. -f1 /etc/debian_version 2>/dev/null)" in
  12) clang_version=16 ;;
  *) clang_version=19 ;;
esac
fuzz_debian_packages=("clang-$clang_version" "libclang-rt-$clang_version-dev")

log() { printf '\n== %s\n' "$*"; }

# Installs the missing Debian packages (those of debian_packages and the arguments) when
# run as root; otherwise names them and stops.
ensure_debian_packages() {
  local missing=()
  for package in "${debian_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages: ${missing[*]} (install them with: sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" </dev/null
}

# A virtual environment with the build tools (cmake, ninja) for the C++ builds.
ensure_tools_venv() {
  tools="$venvs/tools"
  if [ ! -x "$tools/bin/cmake" ]; then
    log "build tools"
    python3 -m venv "$tools"
    "$tools/bin/pip" install -q --upgrade pip
    "$tools/bin/pip" install -q "cmake==4.5.1" "ninja==1.13.2"
  fi
  export PATH="$tools/bin:$PATH"
}

# Builds the one abi3 wheel into dist/ and sets $wheel to its path.
build_wheel() {
  log "wheel"
  rm -f "$root"/dist/tovra_runtime-*.whl
  python3 -m pip wheel -q --no-deps -w "$root/dist" "$root"
  wheel=$(ls "$root"/dist/tovra_runtime-*-cp310-abi3-*.whl)
  echo "$wheel"
}

# A virtual environment for interpreter $1 with the wheel and the extras $2 installed.
make_venv() {
  local python=$1 name=$2 extras=$3
  local venv="$venvs/$name"
  [ -x "$venv/bin/python" ] || "$python" -m venv "$venv"
  "$venv/bin/pip" install -q --upgrade pip
  "$venv/bin/pip" install -q --force-reinstall --no-deps "$wheel"
  "$venv/bin/pip" install -q "$wheel[$extras]"
  printf '%s' "$venv"
}
