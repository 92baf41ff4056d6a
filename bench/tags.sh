#!/usr/bin/env bash
# What the finished file costs: the whole job through vozodaz-cli on a 20-track disc image with
# CD-TEXT (20 s of each track, CBR 128), with the ID3v2 tag, its chapters and the cue sheet
# (--cue; tags are on by default) against the bare stream (--no-tags). Paired, interleaved runs;
# the figure is the median of the per-pair ratios of wall time, minus one. Target < 2 %.
#
#   bench/tags.sh [pairs]   (default 9; BUILD_DIR picks the build folder, default build)
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init tags
pairs=${1:-9}
bench_build vozodaz-cli make-test-disc || { cat "$work/build.log" >&2; exit 1; }
cli=$build/cli/vozodaz-cli
mtd=$build/tools/make-test-disc

titles=()
for k in $(seq 1 20); do titles+=(--track-title "Песня номер $k" --track-performer "Исполнитель $k"); done
"$mtd" --tracks 20 --length 30s --title "Альбом" --performer "Оркестр" "${titles[@]}" \
  "$work/disc.cue" >/dev/null

tagged=("$cli" --quiet --image "$work/disc.cue" --folder "$work/tagged" --bitrate 128 --cue)
bare=("$cli" --quiet --image "$work/disc.cue" --folder "$work/bare" --bitrate 128 --no-tags)

echo "Whole job with tag, chapters and cue sheet against the bare stream, $pairs pairs"
: >"$work/ratios"
for i in $(seq 1 "$pairs"); do
  if [ $((i % 2)) -eq 1 ]; then a=$(bench_timed "${tagged[@]}"); b=$(bench_timed "${bare[@]}"); else b=$(bench_timed "${bare[@]}"); a=$(bench_timed "${tagged[@]}"); fi
  echo "$a" >>"$work/tagged.t"; echo "$b" >>"$work/bare.t"
  awk -v a="$a" -v b="$b" 'BEGIN {printf "%.5f\n", a / b - 1}' >>"$work/ratios"
done
[ -s "$work/tagged/cd-intro.cue" ] || { echo "tags.sh: no cue sheet was written" >&2; exit 1; }
echo "   tagged median $(median <"$work/tagged.t") s, bare median $(median <"$work/bare.t") s," \
  "median extra $(median <"$work/ratios" | awk '{printf "%.2f %%", $1 * 100}') (target < 2 %)"
