#!/bin/sh
# Runs every fuzz target for a bounded time, each from a fresh copy of its
# seed corpus, and stops at the first finding.
#
#   run_fuzzers.sh <build folder> <seconds per target>
set -eu
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in SpaceRuns:space_runs LineBreaks:line_breaks PaneCodec:pane_codec SavingsReport:savings_report Encoding:encoding Pieces:pieces Iso2022JpText:iso2022jp_text HtmlKeep:html_keep; do
  program="$build/fuzz/${target%%:*}Fuzz"
  seeds="$here/seeds/${target#*:}"
  [ -x "$program" ] || continue
  mkdir -p "$work/${target#*:}"
  cp "$seeds"/* "$work/${target#*:}/"
  echo "fuzz: ${target%%:*} for ${seconds}s"
  # The run's own exit status counts too: a target that dies without leaving
  # an input behind has still found something.
  status=0
  "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/${target#*:}" >"$work/log" 2>&1 || status=$?
  grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Done" "$work/log" || true
  if [ "$status" -ne 0 ] || ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
    mkdir -p "$build/fuzz-findings"
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$build/fuzz-findings/" 2>/dev/null || true
    cp "$work/log" "$build/fuzz-findings/${target%%:*}.log"
    tail -n 30 "$work/log" >&2
    echo "fuzz: ${target%%:*} failed (exit $status), its log and any input kept in $build/fuzz-findings" >&2
    exit 1
  fi
done
