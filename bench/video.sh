#!/usr/bin/env bash
# Video benchmark: TIntroVideo::Make (bench driver video-bench) against the ffmpeg command line
# making a comparable picture from the same WAV and cover: the same size, rate and codec settings
# (libx264 superfast, crf 23, a keyframe every 2 s, yuv420p; AAC 192 kbit/s), the cover scaled
# into its place, the moving waveform (showwaves, cline) and a caption per segment (drawtext,
# switched by enable). The WAV is 3 minutes of a real recording (singularity-music), 12 segments.
# Runs are paired and interleaved (the order alternates within each pair); the figures are the
# medians of wall time and of the per-pair ratio ours / ffmpeg, ours / the intro's duration, and
# the peak memory (maximum resident set size, /usr/bin/time -v) of each side.
#
#   bench/video.sh [pairs] [shape]   (default 3, wide; BUILD_DIR picks the build folder, a
#                                     release build is what counts; BENCH_SECONDS shortens the WAV)
# Targets: ours/duration <= 0.5 on two cores; ours/ffmpeg <= 1.2.
set -euo pipefail

# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bench_init video
pairs=${1:-3}
shape=${2:-wide}
seconds=${BENCH_SECONDS:-180}
segments=12
bench_need ffmpeg ffprobe fc-match /usr/bin/time

driver=$build/bench/video-bench
if ! bench_build video-bench; then
  [ -x "$driver" ] || { cat "$work/build.log" >&2; echo "video.sh: video-bench not built" >&2; exit 1; }
  echo "video.sh: the build failed; timing the video-bench already in $build" >&2
fi

music=/usr/share/games/singularity/music/Media\ Threat.ogg
[ -f "$music" ] || { echo "video.sh: $music is missing (scripts/install-deps test installs singularity-music)" >&2; exit 1; }
ffmpeg -v error -y -ss 30 -t "$seconds" -i "$music" -ac 2 -ar 44100 -c:a pcm_s16le "$work/in.wav"
ffmpeg -v error -y -f lavfi -i "mandelbrot=size=800x800" -frames:v 1 "$work/cover.png"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/in.wav")
font=$(fc-match -f '%{file}' "DejaVu Sans:bold")

# The places the program uses for each shape: cover box, caption centre and top, waveform.
case $shape in
wide) size=1920x1080 cover=(720 120 80) text=(1350 300) wave=(1470x180 225 840) ;;
square) size=1080x1080 cover=(480 300 60) text=(540 620) wave=(735x140 172 880) ;;
vertical) size=1080x1920 cover=(700 190 250) text=(540 1060) wave=(735x140 172 1390) ;;
*) echo "video.sh: unknown shape $shape" >&2; exit 2 ;;
esac
graph="color=c=0x14171c:s=$size:r=30:d=${duration}[bg];"
graph+="[0:v]scale=${cover[0]}:${cover[0]}[cover];[bg][cover]overlay=${cover[1]}:${cover[2]}:eof_action=repeat[b1];"
graph+="[1:a]aformat=channel_layouts=mono,showwaves=s=${wave[0]}:mode=cline:rate=30:colors=0x9ad8ff:draw=full[w];"
graph+="[b1][w]overlay=${wave[1]}:${wave[2]}:format=yuv420[b2];[b2]"
each=$(awk -v d="$duration" -v n="$segments" 'BEGIN {print d / n}')
for ((i = 0; i < segments; i++)); do
  from=$(awk -v e="$each" -v i="$i" 'BEGIN {print e * i}')
  to=$(awk -v e="$each" -v i="$i" 'BEGIN {print e * (i + 1)}')
  for line in "$(printf '%02d. Song number %d' $((i + 1)) $((i + 1)))" "The Quiet Harbour"; do
    graph+="drawtext=fontfile=$font:text='$line':fontsize=72:fontcolor=0xF4F4F4:borderw=5:bordercolor=black"
    graph+=":x=${text[0]}-text_w/2:y=${text[1]}:enable='between(t,$from,$to)',"
    text[1]=$((text[1] + 90))
  done
  text[1]=$((text[1] - 180))
done
graph+="format=yuv420p[v]"

ours=("$driver" "$shape" "$work/in.wav" "$work/cover.png" "$work/ours.mp4" "$segments")
ref=(ffmpeg -v error -y -i "$work/cover.png" -i "$work/in.wav" -filter_complex "$graph" -map "[v]" -map 1:a
  -c:v libx264 -preset superfast -crf 23 -g 60 -pix_fmt yuv420p -r 30
  -c:a aac -b:a 192k -ar 44100 -ac 2 -shortest "$work/ffmpeg.mp4")


printf 'video benchmark: %s, %.0f s WAV, %s segments, %s paired runs, %s, %s cores\n' "$shape" \
  "$duration" "$segments" "$pairs" "$(ffmpeg -version | head -n1 | cut -d' ' -f1-3)" "$(nproc)"
for ((i = 0; i < pairs; i++)); do
  if ((i % 2 == 0)); then
    bench_run ours "${ours[@]}"
    bench_run ffmpeg "${ref[@]}"
  else
    bench_run ffmpeg "${ref[@]}"
    bench_run ours "${ours[@]}"
  fi
done
ratio=$(paste -d' ' "$work/ours" "$work/ffmpeg" | awk '{print $1 / $4}' | median)
cpu_ratio=$(paste -d' ' "$work/ours" "$work/ffmpeg" | awk '{print $3 / $6}' | median)
t_ours=$(awk '{print $1}' "$work/ours" | median)
t_ref=$(awk '{print $1}' "$work/ffmpeg" | median)
m_ours=$(awk '{print $2}' "$work/ours" | sort -g | tail -n1)
m_ref=$(awk '{print $2}' "$work/ffmpeg" | sort -g | tail -n1)
printf 'wall-time ratio ours/ffmpeg median %.3f (pairs: %s)\n' "$ratio" \
  "$(paste -d' ' "$work/ours" "$work/ffmpeg" | awk '{printf "%.3f ", $1 / $4}')"
printf 'cpu-time (user+sys) ratio median %.3f\n' "$cpu_ratio"
printf 'wall median ours %.2f s (%.3f x the duration), ffmpeg %.2f s (%.3f x)\n' "$t_ours" \
  "$(awk -v t="$t_ours" -v d="$duration" 'BEGIN {print t / d}')" "$t_ref" \
  "$(awk -v t="$t_ref" -v d="$duration" 'BEGIN {print t / d}')"
printf 'peak RSS ours %s KiB, ffmpeg %s KiB; output ours %s bytes, ffmpeg %s bytes\n' "$m_ours" "$m_ref" \
  "$(stat -c %s "$work/ours.mp4")" "$(stat -c %s "$work/ffmpeg.mp4")"
