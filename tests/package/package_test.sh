#!/bin/bash
# Builds the Debian package from the build tree, checks its dependencies and
# lintian's verdict, unpacks it and starts the program from there.
#
#   package_test.sh <build folder> <program_smoke_test> <xvfb-run>
set -u
build=$1
smoke=$2
xvfb_run=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/slimora_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package was made"

# Dependencies: what dpkg-shlibdeps found, and what the program loads itself.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for wanted in fonts-horai-umefont qt6-translations-l10n libqt6widgets6 libqt6gui6 libqt6core6 \
  libc6 libstdc++6; do
  echo "$depends" | tr ',' '\n' | grep -q "^ *$wanted\( (.*)\)\? *$" ||
    fail "Depends lacks $wanted"
done
# The pane fills Qt's document through Qt's private steps, which hold for
# the exact Qt the program was built with.
echo "$depends" | tr ',' '\n' | grep -q "^ *qt6-base-abi (= [0-9.]*) *$" ||
  fail "Depends lacks the exact qt6-base-abi"
[ "$(dpkg-deb -f "$deb" Package)" = slimora ] || fail "the package is not named slimora"

# Lintian's errors and warnings (the tests' build is not the fortified one
# that `make package` makes, so its notes are not counted here).
if command -v lintian >/dev/null; then
  lintian "$deb" >"$work/lintian.log" 2>&1
  if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian is not clean"; fi
fi

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
program="$work/root/usr/bin/slimora"
[ -x "$program" ] || fail "no usr/bin/slimora in the package"
if readelf -S "$program" | grep -q '\.symtab'; then fail "the program is not stripped"; fi
for file in usr/share/applications/org.slimora.Slimora.desktop \
  usr/share/metainfo/org.slimora.Slimora.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/org.slimora.Slimora.svg \
  usr/share/icons/hicolor/256x256/apps/org.slimora.Slimora.png \
  usr/share/doc/slimora/copyright usr/share/man/man1/slimora.1.gz \
  usr/bin/slimora-cli usr/share/man/man1/slimora-cli.1.gz \
  usr/share/locale/ja/LC_MESSAGES/slimora-cli.mo; do
  [ -f "$work/root/$file" ] || fail "no $file in the package"
done

# Offered under "Open with" for HTML and text files, which it gets as arguments.
desktop="$work/root/usr/share/applications/org.slimora.Slimora.desktop"
grep -qx 'Exec=slimora %F' "$desktop" || fail "the desktop entry's Exec is not 'slimora %F'"
grep -qx 'MimeType=text/html;text/plain;' "$desktop" || fail "the desktop entry lacks the MimeType line"

slimmed=$(printf 'a  b\n' | "$work/root/usr/bin/slimora-cli" --harsh --keep-line-breaks -)
[ "$slimmed" = "ab" ] || fail "the unpacked slimora-cli gave '$slimmed'"
# It finds the catalog it came with, beside itself: Japanese in a Japanese
# locale, English elsewhere.
for setting in "ja_JP.UTF-8:不明なオプションです: -Z" "C.UTF-8:unknown option: -Z"; do
  said=$(LC_ALL=${setting%%:*} LANGUAGE= "$work/root/usr/bin/slimora-cli" -Z 2>&1 | head -n 1)
  [ "$said" = "slimora-cli: ${setting#*:}" ] ||
    fail "the unpacked slimora-cli said '$said' in ${setting%%:*}"
done
"$xvfb_run" -a -s "-screen 0 1024x768x24" "$smoke" "$program" || fail "the unpacked program did not run"
echo "package test: $(basename "$deb") built, lintian clean, unpacked and started"
