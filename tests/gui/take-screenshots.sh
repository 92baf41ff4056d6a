#!/usr/bin/env bash
# Retakes docs/main-window.png, docs/progress-dialog.png (and docs/progress-dialog-series.png, in
# the middle of a series of discs), docs/extras-dialog.png and the track dialog's shots under Xvfb
# (needs xvfb and imagemagick). Usage: tests/gui/take-screenshots.sh <build dir>
# The main window is the real program on the demo disc, with a work folder in its settings; the
# progress dialog comes from gui_showcase, in the middle of a capture. The track dialog
# (docs/tracks-dialog.png, English docs/tracks-dialog-en.png) comes from gui_showcase on a 20-track
# disc with CD-TEXT, a plan and a segment playing; the main window on that disc then shows the plan
# line (docs/main-window-tracks.png, docs/main-window-tracks-en.png). The strips of the tracks'
# structure (docs/tracks-strips.png, docs/tracks-strips-en.png) come from gui_showcase on a disc of
# synthetic songs, once every strip is analysed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:?build dir}")
cmake --build "$build" --target vozodaz gui_showcase make-test-disc
# A fixed folder, as the drive list shows the image's path.
work=/tmp/vozodaz-demo
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"; rm -f "$build/app/vozodaz.ini"' EXIT

"$build/tools/make-test-disc" --lengths 45s,32s,58s,40s,36s,51s,30s,60s,44s,38s \
  "$work/demo.cue" >/dev/null
printf '[zorudozuzev]\nDrive=0\nWorkFolder=/home/user/Музыка/intro\nQIndex=4\n' \
  >"$build/app/vozodaz.ini"

shoot() { # <output png> <command...>; SCREEN=WxH for a larger screen; with READY=1, the shot
  # waits (up to 10 minutes) for the command to make the file VOZODAZ_SHOWCASE_READY names
  local out=$1
  shift
  rm -f "$work/ready"
  # shellcheck disable=SC2016 # the inner shell expands "$@", "$0", "$1" and $!
  VOZODAZ_SHOWCASE_READY="$work/ready" xvfb-run -a -s "-screen 0 ${SCREEN:-640x480}x24" bash -c \
    '"${@:3}" & if [ "$2" = 1 ]; then for _ in $(seq 600); do [ -e "$1" ] && break; sleep 1; done; fi
     sleep 3; import -window root "$0"; kill $!' \
    "$work/root.png" "$work/ready" "${READY:-0}" "$@"
  convert "$work/root.png" -trim +repage "$out"
}
VOZODAZ_DISC_IMAGES="$work/demo.cue" shoot docs/main-window.png "$build/app/vozodaz"
shoot docs/progress-dialog.png "$build/tests/gui/gui_showcase"
shoot docs/progress-dialog-series.png "$build/tests/gui/gui_showcase" series
SCREEN=640x760 shoot docs/extras-dialog.png "$build/tests/gui/gui_showcase" extras

# The track dialog: twenty tracks of 20 to 58 s, most of them titled (two without CD-TEXT).
titles=("Утро над рекой" "Песня о дороге" "Колыбельная" "" "Танец на площади" "Письмо издалека"
  "Интерлюдия" "Северный ветер" "Старый вальс" "Огни города" "" "Дождь в сентябре"
  "Скрытая дорожка" "Последний трамвай" "Зимний сад" "Дом у моря" "Эхо" "Снова весна" "Прощание"
  "Бонус: ремикс")
lengths=() args=()
for k in $(seq 1 20); do
  lengths+=("$((20 + (k * 37) % 39))s")
  args+=(--track-title "${titles[$((k - 1))]}")
done
"$build/tools/make-test-disc" --lengths "$(IFS=,; echo "${lengths[*]}")" --title "Двадцать песен" \
  --performer "Оркестр Вознесенского" "${args[@]}" "$work/tracks.cue" >/dev/null
for lang in ru en; do
  suffix=
  locale=ru_RU.UTF-8
  if [ "$lang" = en ]; then suffix=-en locale=en_US.UTF-8; fi
  # The plan the dialog stores is what the main window then shows.
  LANG=$locale LC_ALL=$locale XDG_DATA_HOME="$work/data-$lang" VOZODAZ_DISC_IMAGES="$work/tracks.cue" \
    SCREEN=1024x768 shoot "docs/tracks-dialog$suffix.png" "$build/tests/gui/gui_showcase" tracks
  LANG=$locale LC_ALL=$locale XDG_DATA_HOME="$work/data-$lang" VOZODAZ_DISC_IMAGES="$work/tracks.cue" \
    shoot "docs/main-window-tracks$suffix.png" "$build/app/vozodaz"
  LANG=$locale LC_ALL=$locale XDG_DATA_HOME="$work/data-$lang" READY=1 SCREEN=1024x768 \
    shoot "docs/tracks-strips$suffix.png" "$build/tests/gui/gui_showcase" strips
done
echo "docs/main-window.png docs/progress-dialog.png docs/progress-dialog-series.png" \
  "docs/extras-dialog.png docs/tracks-dialog.png" \
  "docs/tracks-dialog-en.png docs/main-window-tracks.png docs/main-window-tracks-en.png" \
  "docs/tracks-strips.png docs/tracks-strips-en.png"
