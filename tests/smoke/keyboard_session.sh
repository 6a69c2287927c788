#!/bin/bash
# Drives the real program on an X display by keyboard only: Tab to "Open",
# Space, type the path, Enter; Tab to "過酷", Space, Enter on the report;
# Shift+Tab to "保存", Space, type a new path, Enter. Then compares the backup
# with the text as loaded and the saved bytes with what harsh slimming must
# make of the file. With "closed-stderr" the program starts with standard
# error closed, whose number a file or connection of its own must not take
# (Qt's warnings would go into it).
#
#   keyboard_session.sh <path of slimora> [closed-stderr]    (run under xvfb-run)
set -u
program=$1
closed=${2:-}
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# Qt's settings of this run only: a file dialog history of earlier runs could
# start the dialog in a folder it hangs in (/proc).
export XDG_CONFIG_HOME="$work/config"

printf 'a  b\n   c\r\n\t  d    e\n' >"$work/in.html"
printf 'ab\r\n c\r\n\tde\r\n' >"$work/expected.html"
printf 'a  b\r\n   c\r\n\t  d    e\r\n' >"$work/loaded.html"

fail() { echo "keyboard session: $*" >&2; exit 1; }

# Waits until the program shows exactly `count` windows (the main window,
# and a dialog or box on top of it).
windows() {
  local count=$1
  for _ in $(seq 200); do
    [ "$(xdotool search --onlyvisible --pid "$pid" --name '.+' 2>/dev/null | wc -l)" -eq "$count" ] && return 0
    sleep 0.05
  done
  fail "expected $count windows"
}
waitfile() {
  for _ in $(seq 200); do [ -f "$1" ] && return 0; sleep 0.05; done
  fail "no file $1"
}
# Waits until the keyboard focus is on the window `$1`, so that the keys sent
# next reach it.
focused() {
  for _ in $(seq 200); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "the keyboard focus did not reach window $1"
}
# The dialog or box on top of the main window, once it has the focus.
dialog_focused() {
  local other
  other=$(xdotool search --onlyvisible --pid "$pid" --name '.+' 2>/dev/null | grep -vx "$window" | head -n 1)
  [ -n "$other" ] || fail "no dialog or box"
  focused "$other"
}
keys() { xdotool key --delay 50 "$@"; }
focus_main() { xdotool windowfocus --sync "$window"; focused "$window"; }

if [ "$closed" = closed-stderr ]; then
  "$program" 2>&- &
else
  "$program" &
fi
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Slimora$' | head -n 1)
[ -n "$window" ] || fail "no Slimora window"
windows 1
focus_main

keys Tab space                         # Open
windows 2
dialog_focused
xdotool type --delay 10 "$work/in.html"
keys Return
windows 1
waitfile "$work/in.html.BackUP"
xdotool search --name "^Slimora - $work/in.html\$" >/dev/null || fail "the title does not show the path"

focus_main
keys Tab space                         # 過酷, from Open
windows 2
dialog_focused
keys Return                            # closes the savings report
windows 1

focus_main
keys shift+Tab space                   # 保存, from the pane
windows 2
dialog_focused
keys ctrl+a
xdotool type --delay 10 "$work/out.html"
keys Return
waitfile "$work/out.html"
windows 1
cmp "$work/in.html.BackUP" "$work/loaded.html" || fail "the backup differs from the text as loaded"
cmp "$work/out.html" "$work/expected.html" || fail "the saved bytes differ"
echo "keyboard session: opened, slimmed and saved by keyboard; the backup and the saved bytes are right"
