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
for target in SpaceRuns:space_runs LineBreaks:line_breaks PaneCodec:pane_codec SavingsReport:savings_report Encoding:encoding; do
  program="$build/fuzz/${target%%:*}Fuzz"
  seeds="$here/seeds/${target#*:}"
  [ -x "$program" ] || continue
  mkdir -p "$work/${target#*:}"
  cp "$seeds"/* "$work/${target#*:}/"
  echo "fuzz: ${target%%:*} for ${seconds}s"
  "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" \
    "$work/${target#*:}" 2>&1 | grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Done" || true
  if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
    mkdir -p "$build/fuzz-findings"
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$build/fuzz-findings/" 2>/dev/null || true
    echo "fuzz: ${target%%:*} found a failing input, kept in $build/fuzz-findings" >&2
    exit 1
  fi
done
