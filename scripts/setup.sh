#!/usr/bin/env bash
# Installs the missing Debian packages, then configures and builds into build/.
# Sourced by run.sh and test.sh; nothing is reinstalled or rebuilt that has not changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/scripts/install_packages.sh"

build_dir="$root/build"
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" --parallel "$(nproc)"
