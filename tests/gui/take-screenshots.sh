#!/usr/bin/env bash
# Retakes docs/main-window.png, docs/progress-dialog.png and docs/extras-dialog.png under Xvfb
# (needs xvfb and imagemagick). Usage: tests/gui/take-screenshots.sh <build dir>
# The main window is the real program on the demo disc, with a work folder in its settings; the
# progress dialog comes from gui_showcase, in the middle of a capture.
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

shoot() { # <output png> <command...>
  local out=$1
  shift
  # shellcheck disable=SC2016 # the inner shell expands "$@", "$0" and $!
  xvfb-run -a -s "-screen 0 640x480x24" bash -c '"$@" & sleep 3; import -window root "$0"; kill $!' \
    "$work/root.png" "$@"
  convert "$work/root.png" -trim +repage "$out"
}
VOZODAZ_DISC_IMAGES="$work/demo.cue" shoot docs/main-window.png "$build/app/vozodaz"
shoot docs/progress-dialog.png "$build/tests/gui/gui_showcase"
shoot docs/extras-dialog.png "$build/tests/gui/gui_showcase" extras
echo "docs/main-window.png docs/progress-dialog.png docs/extras-dialog.png"
