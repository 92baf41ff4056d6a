#!/usr/bin/env bash
# Start-up cost of vozodaz-cli: the peak memory (maximum resident set size, /usr/bin/time -v) and
# wall time of --version and of one plain job per format on a make-test-disc image (5 tracks of
# 30 s, 6 s of each: a 30 s intro), plus the MP3 job with --video wide. The reference run is a
# trivial process (/bin/true under the same /usr/bin/time): what any process costs here. FFmpeg,
# aubio and the font libraries are opened only by the jobs that use them, so the MP3 job must not
# pay for them; with its tag (the default) it decodes the finished file for its loudness through
# FFmpeg, which --no-tags leaves out. Each figure is the median of the runs.
#
#   bench/memory.sh [runs]   (default 3; BUILD_DIR picks the build folder, a release build is what
#                             counts)
# Target: the plain MP3 job peaks at <= 8 MiB.
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init memory
runs=${1:-3}
bench_need /usr/bin/time
cli=$build/cli/vozodaz-cli
if ! bench_build vozodaz-cli make-test-disc; then
  [ -x "$cli" ] || { cat "$work/build.log" >&2; echo "memory.sh: vozodaz-cli not built" >&2; exit 1; }
  echo "memory.sh: the build failed; measuring the vozodaz-cli already in $build" >&2
fi
"$build/tools/make-test-disc" --tracks 5 --length 30s "$work/disc.cue" >/dev/null
job=("$cli" --quiet --image "$work/disc.cue" --folder "$work/out" --length 6)

# measure <name> <command...>: runs it $runs times, the output dropped and the files removed.
measure() {
  local name=$1
  shift
  for _ in $(seq 1 "$runs"); do
    bench_run "$name" "$@" >/dev/null
    rm -rf "$work/out"
  done
}
measure reference /bin/true
measure version "$cli" --version
measure mp3 "${job[@]}"
measure bare "${job[@]}" --no-tags
formats=(opus aac flac vorbis)
for format in "${formats[@]}"; do
  measure "$format" "${job[@]}" --format "$format"
done
measure video "${job[@]}" --video wide

echo "Peak memory and wall time of vozodaz-cli ($build), median of $runs runs"
echo "   libraries it is linked with: $(ldd "$cli" | wc -l)"
printf '   %-22s %9s %9s %12s\n' run "peak MiB" "wall s" "peak - ref"
ref_kib=$(cut -d' ' -f2 "$work/reference" | median)
row() {
  local name=$1 label=$2 peak wall
  peak=$(cut -d' ' -f2 "$work/$name" | median)
  wall=$(cut -d' ' -f1 "$work/$name" | median)
  awk -v l="$label" -v p="$peak" -v w="$wall" -v r="$ref_kib" \
    'BEGIN {printf "   %-22s %9.1f %9.3f %12.1f\n", l, p / 1024, w, (p - r) / 1024}'
}
row reference "/bin/true (reference)"
row version "--version"
row mp3 "mp3 (default)"
row bare "mp3 --no-tags"
for format in "${formats[@]}"; do
  row "$format" "$format"
done
row video "mp3 --video wide"
mp3_kib=$(cut -d' ' -f2 "$work/mp3" | median)
awk -v p="$mp3_kib" 'BEGIN {
  verdict = p <= 8 * 1024 ? "PASS" : "FAIL"
  printf "%s: the plain MP3 job peaks at %.1f MiB (target <= 8 MiB)\n", verdict, p / 1024
}'
