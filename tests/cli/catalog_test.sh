#!/bin/sh
# The command line's catalogs against its sources: every text the program
# can say has its translation in each language of po/LINGUAS. And a program
# without its catalogs still works, in English.
#
#   catalog_test.sh <source folder> <slimora-cli> <the folder it was built to find catalogs in>
set -u
source=$1
program=$2
installed=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "catalog test: $*" >&2; exit 1; }

xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrPlural:1,2 \
  --output="$work/slimora-cli.pot" "$source"/cli/*.cpp || fail "xgettext failed"
for language in $(grep -v '^#' "$source/po/LINGUAS"); do
  msgcmp "$source/po/$language.po" "$work/slimora-cli.pot" ||
    fail "po/$language.po lacks texts of the program (scripts/update-po, then translate them)"
done

# A copy of the program with no catalogs beside it (and none installed).
if [ -e "$installed/ja/LC_MESSAGES/slimora-cli.mo" ]; then
  echo "catalog test: a catalog is installed in $installed; the copy would find it"
else
  mkdir -p "$work/elsewhere/bin"
  cp "$program" "$work/elsewhere/bin/slimora-cli"
  slimmed=$(printf 'a  b\n' | LC_ALL=ja_JP.UTF-8 "$work/elsewhere/bin/slimora-cli" --harsh \
    --keep-line-breaks - 2>"$work/err")
  [ "$slimmed" = "ab" ] || fail "the copy without catalogs gave '$slimmed'"
  grep -qx -- '-: slimmed by 2 bytes.' "$work/err" || { cat "$work/err"; fail "no English report"; }
fi
echo "catalog test: every text translated; without catalogs the program speaks English"
