#!/bin/sh
# slimora-cli side by side with the tools a site's author would pick instead,
# on the same generated site and on one 10 MB page, timed by hyperfine with
# the page cache warm. Prints a Markdown table: time, output size, and
# whether the Japanese bytes (every byte above 0x7F) came through unchanged.
#
#   bench/cli_peers.sh [BUILD_DIR]     (default build-bench; make bench builds it)
#
# PAGES (default 10000) sets the site's size, RUNS (default 5) the runs per
# tool; html-minifier-terser, which takes minutes for a large site, runs
# SLOW_RUNS times (default 1) without a warm-up run. Needs hyperfine and minify (scripts/install-deps); html-minifier-terser
# is added when npm can install it, into the work folder only.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
cli="$build/cli/slimora-cli"
pages="${PAGES:-10000}"
runs="${RUNS:-5}"
slow_runs="${SLOW_RUNS:-1}"
[ -x "$cli" ] || { echo "cli_peers: build $cli first (make bench)" >&2; exit 2; }
for tool in hyperfine minify python3; do
  command -v "$tool" >/dev/null || { echo "cli_peers: $tool is missing (scripts/install-deps)" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/slimora-peers-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "cli_peers: generating $pages pages and a 10 MB page in $work" >&2
python3 "$root/bench/make_site.py" site --pages "$pages"
python3 "$root/bench/make_site.py" --page page.html --kb 10240

terser=""
mkdir -p "$work/npm"
if command -v npm >/dev/null &&
   npm install --silent --no-audit --no-fund --prefix "$work/npm" html-minifier-terser >/dev/null 2>&1; then
  terser="$work/npm/node_modules/.bin/html-minifier-terser"
else
  echo "cli_peers: npm could not install html-minifier-terser; left out" >&2
fi

# name @ command on the site (into out/) @ command on the page (into out.html)
tools="slimora-cli --harsh@$cli --harsh -q -r --output-dir out site@$cli --harsh -q -o out.html page.html
slimora-cli --normal@$cli --normal -q -r --output-dir out site@$cli --normal -q -o out.html page.html
minify@minify -r -o out/ site/@minify -o out.html page.html
sed 's/  //g'@cp -r site out && find out -name '*.html' -print0 | xargs -0 sed -i 's/  //g'@sed 's/  //g' page.html > out.html"
if [ -n "$terser" ]; then
  tools="$tools
html-minifier-terser --collapse-whitespace@$terser --collapse-whitespace --input-dir site --output-dir out --file-ext html@$terser --collapse-whitespace -o out.html page.html"
fi

cat site/*/* page.html > /dev/null  # warm the page cache
: > results
echo "$tools" | while IFS='@' read -r name site_command page_command; do
  for target in site page; do
    if [ "$target" = site ]; then command="$site_command"; else command="$page_command"; fi
    echo "cli_peers: $name on the $target" >&2
    warmup=1 count="$runs"
    case "$name" in html-minifier-terser*) warmup=0 count="$slow_runs" ;; esac
    hyperfine --warmup "$warmup" --runs "$count" --prepare 'rm -rf out out.html' \
      --export-json timing.json "$command" >/dev/null 2>&1 || {
      echo "cli_peers: $name failed on the $target" >&2
      printf '%s\t%s\tfailed\n' "$name" "$target" >> results
      continue
    }
    # The last run's output is left in place: measure it.
    python3 - "$name" "$target" >> results <<'PY'
import json, os, sys
name, target = sys.argv[1], sys.argv[2]
mean = json.load(open("timing.json"))["results"][0]["mean"]

def files(top):
    if os.path.isfile(top):
        return {"": top}
    found = {}
    for folder, _, names in os.walk(top):
        for n in names:
            if n.endswith(".html"):
                path = os.path.join(folder, n)
                found[os.path.relpath(path, top)] = path
    return found

source = files("site" if target == "site" else "page.html")
output = files("out" if target == "site" else "out.html")
if target == "site" and len(output) == 1 and os.path.isdir("out/site"):
    output = files("out/site")
size = sum(os.path.getsize(p) for p in output.values())
before = sum(os.path.getsize(p) for p in source.values())
changed = 0
for key, path in source.items():
    if key not in output:
        changed += 1
        continue
    japanese = lambda p: bytes(b for b in open(p, "rb").read() if b >= 0x80)
    if japanese(path) != japanese(output[key]):
        changed += 1
same = "yes" if changed == 0 else f"no ({changed} of {len(source)} files)"
print(f"{name}\t{target}\t{mean:.3f} s\t{size / 1e6:.1f} MB of {before / 1e6:.1f} MB\t{same}")
PY
  done
done

echo "| Tool | Input | Time | Output size | Japanese bytes unchanged |"
echo "|---|---|---|---|---|"
while IFS="$(printf '\t')" read -r name target time size same; do
  label="$pages pages"
  [ "$target" = page ] && label="10 MB page"
  echo "| $name | $label | $time | ${size:-} | ${same:-} |"
done < results
