#!/usr/bin/env bash
# Proves that a library sees the headers of the libraries it links and no others:
# corvel_data does not link corvel_engine, so an include of an engine header from
# corvel_data must fail to compile, while the same include compiles in a target that
# links the engine and an include of corvel_domain (which data links) compiles in
# corvel_data. Each probe is a one-line file compiled with the flags the build uses
# for that target, read from compile_commands.json. Exits non-zero if the rule fails.
#
#   scripts/check-library-graph.sh [build folder]     # default: build/
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
commands="$build/compile_commands.json"
[[ -f "$commands" ]] || { echo "check-library-graph: no $commands" >&2; exit 2; }

probe_dir="$(mktemp -d "${TMPDIR:-/tmp}/library-graph.XXXXXX")"
trap 'rm -rf "$probe_dir"' EXIT

# The first header of a library's own sources, as an include line names it. (sed reads all of
# its input: with head, sort could be cut off by SIGPIPE and fail the pipeline.)
header_of() {
  (cd "$root" && find "$1" -path "$1/tests" -prune -o -name '*.h' -print | LC_ALL=C sort | sed -n 1p)
}

# Compiles a probe that includes $2 with the flags of one of target $1's sources,
# less its source, output and precompiled header; prints the compiler's messages.
probe() {
  local target="$1" header="$2" line
  line="$(grep -m1 -E "\"command\": .*/CMakeFiles/$target\.dir/" "$commands")" ||
    { echo "$target has no compile command in $commands"; return 2; }
  line="${line#*\"command\": \"}"
  line="${line%\"*}"
  line="${line//\\\"/\"}"
  line="${line//\\\\/\\}"
  local -a words args=()
  eval "words=($line)"
  local i=0
  while ((i < ${#words[@]})); do
    case "${words[i]}" in
      -o | -c) i=$((i + 2)); continue ;;
      -include) [[ "${words[i + 1]}" == *cmake_pch.hxx ]] && { i=$((i + 2)); continue; } ;;
      -Winvalid-pch) i=$((i + 1)); continue ;;
    esac
    args+=("${words[i]}")
    i=$((i + 1))
  done
  printf '#include "%s"\n' "$header" >"$probe_dir/probe.cpp"
  (cd "$build" && "${args[@]}" -fsyntax-only "$probe_dir/probe.cpp") 2>&1
}

failures=0
expect() {
  local outcome="$1" target="$2" header="$3" output
  if output="$(probe "$target" "$header")"; then
    [[ "$outcome" == compiles ]] && { echo "ok: $target includes $header"; return; }
    echo "FAIL: $target can include $header, a library it does not link"
  else
    if [[ "$outcome" == fails ]] && grep -qF "$header: No such file or directory" <<<"$output"; then
      echo "ok: $target cannot include $header"
      return
    fi
    echo "FAIL: $target including $header:"
    echo "$output"
  fi
  failures=$((failures + 1))
}

engine_header="$(header_of corvel_engine)"
expect fails corvel_data "$engine_header"
expect compiles corvel_engine_tests "$engine_header"
expect compiles corvel_data "$(header_of corvel_domain)"
workflows_header="$(header_of corvel_workflows)"
expect fails corvel_data "$workflows_header"
expect compiles corvel_workflows "$(header_of corvel_data)"
expect fails corvel_workflows "$(header_of brimwell_desktop)"
exit $((failures > 0))
