#!/bin/bash
# Starts the real program with files on its command line, as a file
# manager's "Open with" does: the first file is loaded once the window is
# shown (the title names it) and its backup written, also for a relative
# name, a name that is no UTF-8 and a name after "--" that begins with "-";
# Qt's own options stay Qt's. A missing file shows the failure box, and the
# window stays. --help, --version and an unknown option need no display at
# all.
#
#   file_arguments.sh <path of slimora>    (run under xvfb-run)
set -u
program=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# Qt's settings of this run only.
export XDG_CONFIG_HOME="$work/config"
fail() { echo "file arguments: $*" >&2; exit 1; }

# Loaded bytes are the file's when its line breaks are CR LF already, so the
# backup must equal the file.
printf '<p>a  b</p>\r\n' >"$work/page.html"
printf 'other\r\n' >"$work/other.html"
sjis=$(printf -- '-\x82\xa0.html')   # "-" and a Shift_JIS character
printf 'shift_jis name\r\n' >"$work/$sjis"

start() {
  (cd "$work" && exec "$program" "$@") &
  pid=$!
}
stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
}
program_windows() { xdotool search --onlyvisible --pid "$pid" --name '.+' 2>/dev/null; }
# Waits until the program shows exactly `count` windows.
windows() {
  for _ in $(seq 200); do
    [ "$(program_windows | wc -l)" -eq "$1" ] && return 0
    sleep 0.05
  done
  fail "expected $1 windows"
}
# Waits until the program's main window is titled exactly `$1`.
titled() {
  local window
  for _ in $(seq 200); do
    for window in $(program_windows); do
      [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$1" ] && main=$window && return 0
    done
    sleep 0.05
  done
  fail "no window titled '$1'; the program shows: $(for w in $(program_windows); do xdotool getwindowname "$w"; done)"
}
waitfile() {
  for _ in $(seq 200); do [ -f "$1" ] && return 0; sleep 0.05; done
  fail "no file $1"
}

# A relative name, and a second file that is left alone.
start page.html other.html
titled "Slimora - $work/page.html"
waitfile "$work/page.html.BackUP"
cmp "$work/page.html" "$work/page.html.BackUP" || fail "the backup differs from the file"
windows 1
[ -e "$work/other.html.BackUP" ] && fail "the second file was loaded too"
stop

# Qt's option with its value, then "--" and a name that begins with "-" and
# is no UTF-8: the title shows its bytes that are no UTF-8 as \xNN.
start -style Fusion -- "$sjis"
titled "Slimora - $work/-\\x82\\xA0.html"
waitfile "$work/$sjis.BackUP"
cmp "$work/$sjis" "$work/$sjis.BackUP" || fail "the backup of the Shift_JIS name differs"
windows 1
[ -e "$work/Fusion" ] || [ -e "$work/Fusion.BackUP" ] && fail "Qt's option value was taken as a file"
stop

# A missing file: the failure box over the window; closed, the window stays.
start "$work/missing.html"
windows 2
titled Slimora
box=$(program_windows | grep -vx "$main" | head -n 1)
[ "$(xdotool getwindowname "$box")" = Slimora ] || fail "the failure box is not captioned Slimora"
xdotool windowfocus --sync "$box"
xdotool key --delay 50 Return
windows 1
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "the program ended after the failure box"
titled Slimora
ls "$work" | grep -q missing && fail "a file was made for the missing one"
stop

# Without any display: the text on standard output, exit code 0, no window.
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" "$@"; }
out=$(nodisplay --help) || fail "--help failed ($?)"
[[ "$out" == "使い方: slimora "* ]] || fail "--help printed: $out"
out=$(nodisplay --version) || fail "--version failed ($?)"
[[ "$out" =~ ^slimora\ [0-9.]+$ ]] || fail "--version printed: $out"
nodisplay --bogus page.html >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "an unknown option exited with $status"
[ -s "$work/out" ] && fail "an unknown option printed on standard output"
grep -q -- '--bogus' "$work/err" || fail "the unknown option was not named: $(cat "$work/err")"
echo "file arguments: loaded with backups (relative, Shift_JIS and dash names), the failure box, --help, --version and misuse right"
