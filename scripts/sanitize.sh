#!/usr/bin/env bash
# Builds every test executable with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer into build-sanitize/ and runs all tests there.
# Any sanitizer report stops its test with a failure, so the run ends clean or fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

source "$root/scripts/install_packages.sh"

build_dir="$root/build-sanitize"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
if [[ ! -f "$build_dir/build.ninja" ]]; then
  # Debug compiles about twice as fast as RelWithDebInfo. Warnings are not errors here:
  # optimised instrumented code draws false -Wmaybe-uninitialized; the Release build is
  # the one kept warning-free.
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVEL_WERROR=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags"
fi

# Only the test executables: the benchmarks and the host application are not run here.
mapfile -t test_targets < <(ninja -C "$build_dir" -t targets all |
  sed -n '/^cmake_/d; s/^\([A-Za-z0-9_]*_tests\): phony$/\1/p')
if ((${#test_targets[@]} == 0)); then
  echo "No test executables found in $build_dir" >&2
  exit 1
fi
cmake --build "$build_dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target "${test_targets[@]}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd "$build_dir"
ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 1800
