#!/bin/bash
# Drives the real program on an X display by keyboard only: Tab to "Open",
# Space, type the path, Enter; Tab to "過酷", Space, Enter on the report;
# Shift+Tab to "保存", Space, type a new path, Enter. Then compares the saved
# bytes with what harsh slimming must make of the file.
#
#   keyboard_session.sh <path of slimora>     (run under xvfb-run)
set -u
program=$1
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

printf 'a  b\n   c\r\n\t  d    e\n' >"$work/in.html"
printf 'ab\r\n c\r\n\tde\r\n' >"$work/expected.html"

fail() { echo "keyboard session: $*" >&2; exit 1; }
keys() { xdotool key --delay 60 "$@"; sleep 0.5; }

"$program" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name '^Slimora$' | head -n 1)
[ -n "$window" ] || fail "no Slimora window"
xdotool windowfocus --sync "$window"
sleep 0.5

keys Tab space                         # Open
xdotool type --delay 20 "$work/in.html"
keys Return
for _ in $(seq 50); do [ -f "$work/in.html.BackUP" ] && break; sleep 0.1; done
[ -f "$work/in.html.BackUP" ] || fail "the file was not loaded (no backup)"
xdotool search --name "^Slimora - $work/in.html\$" >/dev/null || fail "the title does not show the path"

xdotool windowfocus --sync "$window"
keys Tab space                         # 過酷, from Open
keys Return                            # closes the savings report

xdotool windowfocus --sync "$window"
keys shift+Tab space                   # 保存, from the pane
keys ctrl+a
xdotool type --delay 20 "$work/out.html"
keys Return
for _ in $(seq 50); do [ -f "$work/out.html" ] && break; sleep 0.1; done
[ -f "$work/out.html" ] || fail "nothing was saved"
cmp "$work/out.html" "$work/expected.html" || fail "the saved bytes differ"
echo "keyboard session: opened, slimmed and saved by keyboard; the saved bytes are right"
