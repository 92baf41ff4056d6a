#!/usr/bin/env bash
# What the listener's options cost, measured through vozodaz-cli on 20-track disc images written
# by make-test-disc (tracks of 30 s, 20 s taken from each, CBR 128). The disc of rows 1 and 2 is
# laid out like an album: its tracks' levels spread over 30 dB (sine peaks from -3 to -33 dBFS, in
# a mixed order), each with a noise floor 40 dB below its tone, as recordings have.
#  1. --normalize --fade-in 50 --fade-out 1000 against the plain job. Target: ratio <= 1.10.
#  2. --start auto (which reads every track whole) against the plain job. Target: ratio <= 1.5.
#  2c. --start chorus (reads every track whole, tracks its beats and compares every beat with
#     every other; tones repeat nothing, so every track also takes the auto pick made in the same
#     pass) against the plain job. Target: ratio <= 1.6.
#  1b. Row 1 on bare sines all at half full scale, for comparison (no target). The encoder's own
#     time depends on what it is given, and bare tones are its odd case: it codes the tones as
#     make-test-disc rounds them faster than the same tones turned down and rounded again, so
#     there the ratio mostly measures the encoder (the lame command line alone shows it on the
#     WAV: a few per cent slower per 6 dB down).
#  Paired, interleaved runs; each figure is the median of the per-pair ratios of wall time (and,
#  steadier on a busy machine, of CPU time).
#  3. Peak memory (maximum resident set size) of the job with every option on, 100 s segments of
#     40 tracks of 110 s. Target: under 32 MiB.
#  4. Long real recordings: a disc of the singularity-music package's recordings of 2 minutes or
#     more (13 of 3.5 to 5.8 minutes, each cut to 5, about an hour), decoded by ffmpeg into a CUE/BIN
#     in the scratch folder; 15 s segments. --start chorus (target: ratio <= 1.6) and --start auto
#     (no target) against the plain job, paired as above but REAL_PAIRS times (default 3: every
#     analysis reads the hour). Skipped, saying so, when the package or ffmpeg is missing.
#
#   bench/listener.sh [pairs]   (default 7; BUILD_DIR picks the build folder, default build;
#                                ROWS=4 runs row 4 alone)
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init listener
pairs=${1:-7}
bench_need /usr/bin/time
bench_build vozodaz-cli make-test-disc || { cat "$work/build.log" >&2; exit 1; }
cli=$build/cli/vozodaz-cli
mtd=$build/tools/make-test-disc

rows=${ROWS:-all}
levels=-3,-14.1,-25.1,-4.6,-15.6,-26.7,-6.2,-17.2,-28.3,-7.7,-18.8,-29.8,-9.3,-20.4,-31.4,-10.9,-21.9,-33,-12.5,-23.5
if [ "$rows" = all ]; then
  "$mtd" --tracks 20 --length 30s --levels "$levels" --hiss 40 "$work/album.cue" >/dev/null
  "$mtd" --tracks 20 --length 30s "$work/d20.cue" >/dev/null
  "$mtd" --tracks 40 --length 110s "$work/d40.cue" >/dev/null
fi
plain=()
use_disc() { plain=("$cli" --quiet --image "$work/$1.cue" --folder "$work/out" --bitrate 128); }
# timed <command...>: "<wall seconds> <cpu seconds>" of one run.
timed() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null
  awk '{printf "%.4f %.4f\n", $1, $2 + $3}' "$work/time"
}

# compare <label> <target> <extra options...>: paired runs of the plain job and the job with them.
compare() {
  local label=$1 target=$2 a b
  shift 2
  : >"$work/ratios"; : >"$work/cpu-ratios"; : >"$work/a"; : >"$work/b"
  for i in $(seq 1 "$pairs"); do
    if [ $((i % 2)) -eq 1 ]; then a=$(timed "${plain[@]}" "$@"); b=$(timed "${plain[@]}"); else b=$(timed "${plain[@]}"); a=$(timed "${plain[@]}" "$@"); fi
    echo "${a% *}" >>"$work/a"; echo "${b% *}" >>"$work/b"
    awk -v a="$a" -v b="$b" 'BEGIN {split(a, x, " "); split(b, y, " "); printf "%.4f\n", x[1] / y[1]}' >>"$work/ratios"
    awk -v a="$a" -v b="$b" 'BEGIN {split(a, x, " "); split(b, y, " "); printf "%.4f\n", x[2] / y[2]}' >>"$work/cpu-ratios"
  done
  echo "$label: with $(median <"$work/a") s, plain $(median <"$work/b") s," \
    "median ratio $(median <"$work/ratios") (target $target; of CPU time $(median <"$work/cpu-ratios"))"
}

if [ "$rows" = all ]; then
  use_disc album
  compare "1. --normalize --fade-in 50 --fade-out 1000" "<= 1.10" --normalize --fade-in 50 --fade-out 1000
  compare "2. --start auto" "<= 1.5" --start auto
  compare "2c. --start chorus" "<= 1.6" --start chorus
  use_disc d20
  compare "1b. row 1 on bare loud sines" "none: the encoder's odd case" --normalize --fade-in 50 --fade-out 1000

  /usr/bin/time -f %M -o "$work/mem" "$cli" --quiet --image "$work/d40.cue" --folder "$work/out" \
    --length 100 --normalize --fade-in 50 --fade-out 1000 --start auto >/dev/null
  echo "3. Peak memory, every option on, 40 x 100 s: $(awk '{printf "%.1f", $1 / 1024}' "$work/mem") MiB (target < 32 MiB)"
fi

# real_music_disc CUE: the long recordings of singularity-music as one CUE/BIN, each track at
# most 300 s of one recording of 120 s or more, in the order of their names.
real_music_disc() {
  local cue=$1 bin=${1%.cue}.bin sectors=0 n=0 f length raw
  raw=$work/track.raw
  : >"$bin"
  echo "FILE \"$(basename "$bin")\" BINARY" >"$cue"
  while IFS= read -r -d '' f; do
    length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
    awk -v l="$length" 'BEGIN {exit !(l >= 120)}' || continue
    ffmpeg -nostdin -v error -t 300 -i "$f" -f s16le -acodec pcm_s16le -ar 44100 -ac 2 -y "$raw"
    # Whole sectors of 2352 bytes: the last one filled with silence.
    truncate -s $((($(stat -c %s "$raw") + 2351) / 2352 * 2352)) "$raw"
    n=$((n + 1))
    printf '  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n' "$n" $((sectors / 4500)) \
      $((sectors / 75 % 60)) $((sectors % 75)) >>"$cue"
    sectors=$((sectors + $(stat -c %s "$raw") / 2352))
    cat "$raw" >>"$bin"
  done < <(find /usr/share/games/singularity/music -maxdepth 1 -name '*.ogg' -print0 | sort -z)
  rm -f "$raw"
  echo "$n tracks, $((sectors / 75)) s"
}

if [ -d /usr/share/games/singularity/music ] && command -v ffmpeg >/dev/null; then
  echo "4. Long real recordings: $(real_music_disc "$work/real.cue")"
  use_disc real
  plain+=(--length 15)
  pairs=${REAL_PAIRS:-3}
  compare "4c. --start chorus, 15 s of long recordings" "<= 1.6" --start chorus
  compare "4a. --start auto, 15 s of long recordings" "none" --start auto
else
  echo "4. skipped: singularity-music or ffmpeg is missing (scripts/install-deps test)"
fi
