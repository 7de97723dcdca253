#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# it asks apt only when something is missing, and updates the package lists once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  python3  # the include walls' test (scripts/check_includes.py)
  clang-format-14  # the format check (scripts/format.sh)
  flex bison libfl-dev
  libboost-all-dev
  libtbb-dev
  libbotan-2-dev
  libxml2-dev zlib1g-dev
  libsqlite3-dev
  liblapacke-dev libopenblas-dev
  libtrilinos-zoltan-dev libopenmpi-dev  # hypergraph partitioning on a serial MPI
  libsuitesparse-dev  # KLU, the reference solver of the matrix benchmarks only
  ngspice  # a black-box reference program of the benchmarks only
  python3-scikit-rf  # an independent reader of the S-parameter compiler's Touchstone output (its test)
  libf2c2-dev
  libpcre3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev llvm-14  # the fuzz build only (libFuzzer, sanitizers, symbolizer)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
