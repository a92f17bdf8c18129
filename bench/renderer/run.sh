#!/usr/bin/env bash
# DOM-ready report of documents of 1 KiB, 100 KiB and 1 MiB in a real tessaly-child: from
# "DOMContentLoaded" to the query's arrival at the host, next to the host's channel carrying
# the same query message. Medians of the repetitions; the goal is at most 2x the channel.
# Then the report's steps one by one in one process on warm memory, which shows how much of
# the real report is work and how much the page faults of fresh memory.
#   bench/renderer/run.sh BUILD-DIR     (REPETITIONS=N to change the 5 repetitions)
set -euo pipefail
build=${1:?usage: run.sh BUILD-DIR}
repetitions=${REPETITIONS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/../stage-child.sh"
"$build/renderer_dom_ready_bench" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/result.json" --benchmark_out_format=json \
  "headless=$(stage_child "$build" "$work/installation")" >/dev/null
"$build/renderer_dom_ready_steps_bench" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/steps.json" --benchmark_out_format=json >/dev/null

python3 - "$work/result.json" "$work/steps.json" <<'PY'
import json, sys
def medians(path):
    found = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name, size = b["run_name"].removesuffix("/manual_time").rsplit("/", 1)
            found[(name, int(size))] = b["real_time"]
    return found
report, steps = medians(sys.argv[1]), medians(sys.argv[2])
sizes = ((1 << 10, "1 KiB"), (100 << 10, "100 KiB"), (1 << 20, "1 MiB"))
print(f"{'document':>10} {'DOM-ready (us)':>15} {'channel (us)':>13} {'ratio':>6}  goal <= 2x")
for size, label in sizes:
    dom, chan = report.get(("domReady/headless", size)), report.get(("channel", size))
    if dom is None or chan is None:
        print(f"{label:>10} {'(failed)':>15}")
        continue
    print(f"{label:>10} {dom:15.1f} {chan:13.1f} {dom / chan:6.2f}")
names = ("outerHtml", "scriptString", "stringify", "readOut", "copyRequest")
print()
print(f"{'steps (us)':>10} " + " ".join(f"{name:>12}" for name in names))
for size, label in sizes:
    print(f"{label:>10} " + " ".join(f"{steps.get((name, size), float('nan')):12.1f}" for name in names))
PY
