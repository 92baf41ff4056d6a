# shellcheck shell=bash
# Shared by the benchmark scripts (sourced, not run): the build folder, a scratch folder removed
# on exit, tool checks, building the targets measured, and small statistics.
#
#   . "$(dirname "$0")/lib.sh"; bench_init NAME; bench_need TOOL...; bench_build TARGET...

# Sets root, build (BUILD_DIR, default build/) and work (a scratch folder removed on exit).
bench_init() {
  bench_name=$1
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${BUILD_DIR:-$root/build}
  work=$(mktemp -d "${TMPDIR:-/tmp}/vozodaz-$bench_name-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

# Stops with a message unless every command is there.
bench_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$bench_name.sh: $tool is missing" >&2; exit 1; }
  done
}

# Configures the build folder when it is new, then builds the targets. A failed build is
# reported; the caller decides whether binaries from an earlier build may be timed.
bench_build() {
  if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja >/dev/null
  fi
  cmake --build "$build" --target "$@" -j2 >"$work/build.log" 2>&1
}

# Median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
now() { date +%s.%N; }
