#!/bin/bash
# Takes the screenshots kept with a build: the window as it starts, a loaded
# page with marks, and the savings report. Runs the real program in a
# Japanese locale, with a window manager where one is installed.
#
#   screenshots.sh <path of slimora> <output folder>     (run under xvfb-run)
set -u
program=$1
out=$2
work=$(mktemp -d)
pid=
manager=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; [ -n "$manager" ] && kill "$manager" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "screenshots: $*" >&2; exit 1; }
# Qt's settings of this run only, so that no dialog history of earlier runs
# shows in the pictures.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$out"

# A Shift_JIS page with runs of spaces and bytes that show as marks: an
# invalid pair (82 20), a stray byte (80) and a duplicate code (ED 40).
{
  printf '<html>\r\n<body>\r\n'
  printf '  <p>Slimoraで  ホームページを   軽く</p>\r\n' | iconv -f UTF-8 -t SHIFT_JIS
  printf '  <p>marks: \x82\x20 \x80 \xED\x40</p>\r\n'
  printf '</body>\r\n</html>\r\n'
} >"$work/page.html"

if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  manager=$!
  sleep 1
fi

windows() {
  local count=$1
  for _ in $(seq 200); do
    [ "$(xdotool search --onlyvisible --pid "$pid" --name '.+' 2>/dev/null | wc -l)" -eq "$count" ] && return 0
    sleep 0.05
  done
  fail "expected $count windows"
}
keys() { xdotool key --delay 50 "$@"; }
focus_main() { xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"; sleep 0.3; }

# The program's windows with their frames, cut from the screen.
shoot() {
  local left=100000 top=100000 right=0 bottom=0 X Y WIDTH HEIGHT
  for id in $(xdotool search --onlyvisible --pid "$pid" --name '.+'); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    ((X < left)) && left=$X
    ((Y < top)) && top=$Y
    ((X + WIDTH > right)) && right=$((X + WIDTH))
    ((Y + HEIGHT > bottom)) && bottom=$((Y + HEIGHT))
  done
  sleep 0.3
  left=$((left > 8 ? left - 8 : 0)); top=$((top > 48 ? top - 48 : 0))
  import -window root -crop "$((right + 8 - left))x$((bottom + 8 - top))+$left+$top" +repage "$out/$1" ||
    fail "no screenshot $1"
}

LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$program" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Slimora$' | head -n 1)
[ -n "$window" ] || fail "no Slimora window"
windows 1
focus_main
shoot window.png

keys Tab space                         # Open
windows 2
sleep 0.3
xdotool type --delay 5 "$work/page.html"
keys Return
windows 1
focus_main
shoot marks.png

keys Tab space                         # 過酷, from Open
windows 2
shoot report.png
keys Return
windows 1
echo "screenshots: window.png, marks.png and report.png in $out"
