#!/usr/bin/env bash
# CD layer read benchmark: 20 seconds from each of 20 tracks of a disc image, read through
# BASS_CD_StreamCreate / BASS_ChannelGetData in blocks of 100000 bytes (bench driver
# cd-read-bench), against cat of the same bytes. The disc is written by make-test-disc with 20
# tracks of exactly 20 seconds, so the bytes read are the whole BIN (70.56 MB); both sides write
# what they read to /dev/null and run from a warm page cache. Before timing, the driver's output
# is compared with the BIN byte for byte.
#
#   bench/cd-read.sh [runs]   (default 30; BUILD_DIR picks the build folder, default build)
# Prints the median wall time of each side, their ratio (ours / cat) and the driver's peak memory
# (maximum resident set size, /usr/bin/time -v). Both are whole-process figures: start-up, the
# image's cue sheet parsed by libcdio, and the reads, which go through libcdio's stdio stream
# (one 128 KiB buffered read per 128 KiB of the BIN, then a copy into the caller's buffer).
#
# The same reads through libcdio-paranoia (cd-read-bench --paranoia, as a drive is read) are timed
# against the direct reads; paranoia checks every sector against overlapping re-reads, and the
# driver says how many sectors it read from the image for those delivered.
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init cd-read
runs=${1:-30}
bench_need hyperfine /usr/bin/time
bench_build cd-read-bench make-test-disc || { cat "$work/build.log" >&2; exit 1; }
driver=$(find "$build" -name cd-read-bench -type f -perm -u+x | head -n1)
tool=$build/tools/make-test-disc
if [ -z "$driver" ] || [ ! -x "$tool" ]; then
  echo "cd-read.sh: the bench driver or make-test-disc is missing" >&2
  exit 1
fi

"$tool" --tracks 20 --length 20s "$work/disc.cue" >/dev/null
"$driver" "$work/disc.cue" 20 20 | cmp - "$work/disc.bin" ||
  { echo "cd-read.sh: the bytes read differ from the image" >&2; exit 1; }
"$driver" --paranoia "$work/disc.cue" 20 20 2>"$work/paranoia.txt" | cmp - "$work/disc.bin" ||
  { echo "cd-read.sh: the bytes read through paranoia differ from the image" >&2; exit 1; }

hyperfine -N --style none --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
  -n ours "$driver $work/disc.cue 20 20" \
  -n paranoia "$driver --paranoia $work/disc.cue 20 20" \
  -n cat "cat $work/disc.bin" >/dev/null

/usr/bin/time -v -o "$work/time.txt" "$driver" "$work/disc.cue" 20 20 >/dev/null
peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")

awk -F, -v peak="$peak" -v runs="$runs" '
  NR > 1 { median[$1] = $4 }
  END {
    printf "median of %d runs: ours %.1f ms, cat %.1f ms, ratio ours/cat %.2f\n",
      runs, median["ours"] * 1000, median["cat"] * 1000, median["ours"] / median["cat"]
    printf "paranoia %.1f ms, ratio paranoia/ours %.2f\n",
      median["paranoia"] * 1000, median["paranoia"] / median["ours"]
    printf "peak memory of ours: %d KiB\n", peak
  }' "$work/times.csv"
cat "$work/paranoia.txt"
