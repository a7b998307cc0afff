#!/usr/bin/env bash
# Measures what a clean build and test run of this tree costs: configure, build and ctest in a
# new temporary folder with ccache off, then the wall time of each phase, the CPU time of the
# build and the 15 slowest translation units from .ninja_log.
#
#   scripts/build-cost.sh -j2                      # two compile jobs, two test jobs
#   taskset -c 0,1 scripts/build-cost.sh -j2       # as CI on two cores
#   scripts/build-cost.sh -j8 --keep               # keep the build folder afterwards
#
# Extra arguments after "--" go to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

jobs="$(nproc)"
keep=0
cmake_args=()
while (($#)); do
  case "$1" in
    -j*) jobs="${1#-j}"; [[ -z "$jobs" ]] && { shift; jobs="$1"; } ;;
    --keep) keep=1 ;;
    --) shift; cmake_args=("$@"); break ;;
    *) echo "usage: $0 [-jN] [--keep] [-- cmake args]" >&2; exit 2 ;;
  esac
  shift
done
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "build-cost: bad job count '$jobs'" >&2; exit 2; }

build="$(mktemp -d "${TMPDIR:-/tmp}/brimwell-build-cost.XXXXXX")"
if ((keep)); then
  echo "build folder: $build"
else
  trap 'rm -rf "$build"' EXIT
fi
export CCACHE_DISABLE=1

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { s = b - a; printf "%dm%04.1fs (%.1f s)", s / 60, s - 60 * int(s / 60), s }'; }
cpu_seconds() { awk '{ print $14 + $15 + $16 + $17 }' "/proc/$$/stat"; }
ticks="$(getconf CLK_TCK)"

t0="$(now)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${cmake_args[@]}" >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
t1="$(now)"
c1="$(cpu_seconds)"
cmake --build "$build" --parallel "$jobs" >"$build/build.log" 2>&1 || { tail -50 "$build/build.log"; exit 1; }
t2="$(now)"
c2="$(cpu_seconds)"
test_status=0
(cd "$build" && ctest --parallel "$jobs" --timeout 600 >"$build/test.log" 2>&1) || test_status=$?
t3="$(now)"

units="$(grep -c '\.o$' <(awk 'NR > 1 { print $4 }' "$build/.ninja_log") || true)"
echo "jobs:      $jobs (cores available: $(nproc))"
echo "configure: $(elapsed "$t0" "$t1")"
echo "build:     $(elapsed "$t1" "$t2"), $units compiled units, $(awk -v a="$c1" -v b="$c2" -v t="$ticks" 'BEGIN { printf "%.0f", (b - a) / t }') CPU-seconds"
echo "tests:     $(elapsed "$t2" "$t3"), $(grep -E 'tests passed|tests failed' "$build/test.log" || echo 'no summary')"
echo "total:     $(elapsed "$t0" "$t3")"
echo
echo "slowest 15 build steps (seconds):"
# .ninja_log v5: start ms, end ms, mtime, output, hash; a restarted step keeps its last line.
awk 'NR > 1 { d[$4] = ($2 - $1) / 1000 } END { for (o in d) printf "%8.1f  %s\n", d[o], o }' "$build/.ninja_log" \
  | sort -rn | sed -n 1,15p
if ((test_status)); then
  echo
  grep -A30 'The following tests FAILED' "$build/test.log" || tail -30 "$build/test.log"
  exit "$test_status"
fi
