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

# bench_timed <command...>: runs it, its output dropped, and prints its wall time in seconds.
bench_timed() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
}

# bench_run <name> <command...>: appends "<wall s> <peak KiB> <user+sys s>" of one run to
# $work/<name>.
bench_run() {
  local name=$1
  shift
  local t0 t1
  t0=$(now)
  /usr/bin/time -v -o "$work/time.txt" "$@"
  t1=$(now)
  local peak cpu
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$work/time.txt")
  awk -v a="$t0" -v b="$t1" -v m="$peak" -v c="$cpu" 'BEGIN {printf "%.3f %s %.2f\n", b - a, m, c}' \
    >>"$work/$name"
}

# Median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
now() { date +%s.%N; }

# bench_wav_of_bin BIN WAV: WAV holds the raw CD audio of BIN (16-bit stereo at 44.1 kHz, little
# endian, as make-test-disc writes it) behind a canonical 44-byte header.
bench_wav_of_bin() {
  local size
  size=$(stat -c %s "$1")
  le32() {
    local escaped
    escaped=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))
    printf '%b' "$escaped"
  }
  {
    printf 'RIFF'; le32 $((size + 36))
    printf 'WAVEfmt '; le32 16; printf '\x01\x00\x02\x00'; le32 44100; le32 176400; printf '\x04\x00\x10\x00'
    printf 'data'; le32 "$size"
    cat "$1"
  } >"$2"
}
