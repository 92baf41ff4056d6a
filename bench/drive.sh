#!/usr/bin/env bash
# The whole intro job on a CD drive: vozodaz-cli reads the emulated drive (tests/emulated-drive,
# preloaded) at 16x with its seek and spin-up times, through libcdio's Linux driver and
# libcdio-paranoia, as a real drive is read. The disc has 10 tracks of 60 s (a sine with a noise
# floor, make-test-disc --hiss, so paranoia's matching has real audio to work on); the job takes
# 20 s from the start of each track with the default options (CBR 128).
#
# The figure is the job's wall time (/usr/bin/time, median of the runs) against the drive's
# minimum for the same work: the segments' sectors read once at 16x, one seek per track in
# proportion to the full stroke (from the end of a segment to the start of the next), and one
# spin-up. Target <= 1.1 (the MP3 is encoded while the drive reads, and the drive reads nothing
# past a segment). The drive's log gives the sectors read, how many of them were read more
# than once (a clean disc is read once, but for the sector each read shares with the one before;
# paranoia verifies every sector against a second read only after trouble), and those past the
# segments. The same job on the disc image (no drive) is timed too: the part of the wall time that
# is the program's own work (encoding included) rather than the drive's; the job's time less that
# part, against the drive's minimum, is what the reading costs, whatever else the machine runs.
# Correctness beside the speed: the drive's intro must be the image's, also from a drive whose reads
# land up to 6 samples off (jitter=6), and with segments that start mid-track (--offset 20), which
# are reached by reading from the track's start; those runs give the sectors read and the drive's
# time by its model.
#
#   bench/drive.sh [runs]   (default 3; BUILD_DIR picks the build folder, default build)
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init drive
runs=${1:-3}
bench_need /usr/bin/time
bench_build vozodaz-cli make-test-disc vozodaz-emulated-drive || { cat "$work/build.log" >&2; exit 1; }
cli=$build/cli/vozodaz-cli
mtd=$build/tools/make-test-disc
drive=$build/tools/libvozodaz-emulated-drive.so

tracks=10 track_s=60 segment_s=20 speed=16 seek_ms=150 spinup_ms=2000
"$mtd" --tracks "$tracks" --length "${track_s}s" --hiss 40 "$work/disc.cue" >/dev/null

# run_job LOG [DRIVE-OPTIONS [JOB-OPTIONS...]]: one job on the emulated drive, its intro kept as
# LOG.mp3; prints its wall time in seconds.
run_job() {
  local log=$1 options=${2:-}
  shift $(($# < 2 ? $# : 2))
  rm -rf "$work/out" "$log"
  VOZODAZ_EMULATED_DRIVES="/dev/sr0=$work/disc.cue,speed=$speed,seek=$seek_ms,spinup=$spinup_ms$options" \
    VOZODAZ_EMULATED_DRIVE_LOG=$log LD_PRELOAD=$drive \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    /usr/bin/time -f %e -o "$work/wall" "$cli" --quiet --folder "$work/out" "$@" >/dev/null
  cp "$work/out/cd-intro.mp3" "$log.mp3"
  cat "$work/wall"
}

# from_image NAME [JOB-OPTIONS...]: the same job on the disc image, its intro kept as NAME.mp3.
from_image() {
  local name=$1
  shift
  rm -rf "$work/out"
  "$cli" --quiet --image "$work/disc.cue" --folder "$work/out" "$@" >/dev/null
  cp "$work/out/cd-intro.mp3" "$work/$name.mp3"
}

echo "Whole job on the emulated drive ($tracks tracks x $track_s s, $segment_s s of each, ${speed}x," \
  "seek $seek_ms ms, spin-up $spinup_ms ms), $runs runs"
: >"$work/walls"
for i in $(seq 1 "$runs"); do run_job "$work/drive$i.log" >>"$work/walls"; done
wall=$(median <"$work/walls")

# The drive's minimum: 75 sectors a second at 1x.
minimum=$(awk -v n="$tracks" -v t="$track_s" -v s="$segment_s" -v x="$speed" -v seek="$seek_ms" \
  -v spin="$spinup_ms" 'BEGIN {
    read = n * s / x; moves = (n - 1) * seek / 1000 * (t - s) / (n * t)
    printf "%.3f", spin / 1000 + read + moves }')
echo "   job median $wall s, drive minimum $minimum s," \
  "ratio $(awk -v a="$wall" -v b="$minimum" 'BEGIN {printf "%.2f", a / b}') (target <= 1.1)"

# drive_figures LOG [OFFSET_S]: what the drive read in a run: sectors, sectors read more than once,
# sectors outside the segments (segment_s * 75 sectors of every track from OFFSET_S on); and the
# time the drive took for those reads by its model (the reads at speed, the seeks, one spin-up),
# which the machine's load does not change.
drive_figures() {
  awk -v len=$((track_s * 75)) -v seg=$((segment_s * 75)) -v off=$((${2:-0} * 75)) -v n="$tracks" \
    -v x="$speed" -v seek="$seek_ms" -v spin="$spinup_ms" -v minimum="$minimum" '
    $2 == "read" {
      for (s = $3; s < $3 + $4; ++s) {
        if (seen[s]++) again++; else distinct++
        if (s % len < off || s % len >= off + seg) outside++ }
      total += $4; reads++
      d = $3 - head; if (d < 0) d = -d; if (d > n * len) d = n * len
      moving += seek / 1000 * d / (n * len); head = $3 + $4 }
    END {
      need = n * seg
      printf "   sectors read %d for %d needed (%.2fx): %d read more than once, %d outside the segments\n",
        total, need, total / need, again, outside
      busy = spin / 1000 + total / (75 * x) + moving
      printf "   the drive busy %.2f s by its model (%d reads, %.2f s of seeks), ratio %.2f\n",
        busy, reads, moving, busy / minimum }' "$1"
}
drive_figures "$work/drive1.log"

: >"$work/own"
for i in $(seq 1 "$runs"); do
  /usr/bin/time -f %e -o "$work/wall" "$cli" --quiet --image "$work/disc.cue" --folder "$work/out" >/dev/null
  cat "$work/wall" >>"$work/own"
done
own=$(median <"$work/own")
from_image image
echo "   the same job on the disc image: $own s (the program's own work)"
echo "   the job less its own work: $(awk -v a="$wall" -v o="$own" 'BEGIN {printf "%.2f", a - o}') s," \
  "ratio $(awk -v a="$wall" -v o="$own" -v b="$minimum" 'BEGIN {printf "%.2f", (a - o) / b}')" \
  "(the reading's share)"

# same NAME LOG: whether the drive's intro is the image's.
same() {
  if cmp -s "$work/$1.mp3" "$2.mp3"; then echo "the intro is the image's"; else echo "THE INTRO DIFFERS FROM THE IMAGE'S"; fi
}
echo "   $(same image "$work/drive1.log")"

echo "Correctness beside the speed, one run each:"
wall=$(run_job "$work/jitter.log" ,jitter=6)
echo " jitter=6: job $wall s, $(same image "$work/jitter.log")"
drive_figures "$work/jitter.log"
from_image offset --offset 20
wall=$(run_job "$work/offset.log" ,jitter=6 --offset 20)
echo " jitter=6, --offset 20 (reached from each track's start): job $wall s, $(same offset "$work/offset.log")"
drive_figures "$work/offset.log" 20
