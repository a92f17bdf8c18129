#!/usr/bin/env bash
# Parse time of 1 MiB documents of four shapes, interleaved repetitions, medians: each shape
# next to the flat document (goal: within 8x) and next to itself at half the size (goal: at
# most 2.4x; 2x when parsing is linear).
#   bench/parse/run.sh BUILD-DIR     (REPETITIONS=N to change the 9 repetitions)
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
build=${1:?usage: run.sh BUILD-DIR}
repetitions=${REPETITIONS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/parse_shape_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/result.json" --benchmark_out_format=json >/dev/null
python3 - "$work/result.json" <<'PY'
import json, sys
medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name, size = b["run_name"].split("/")[:2]
        medians[(name, int(size))] = b["real_time"]
whole, half = 1 << 20, 512 << 10
flat = medians[("flat", whole)]
print(f"{'shape':>14} {'1 MiB (ms)':>11} {'vs flat':>8} {'vs half size':>13}")
for name in ("flat", "unclosed", "nested", "unclosedLists"):
    t = medians[(name, whole)]
    print(f"{name:>14} {t:11.1f} {t / flat:8.2f} {t / medians[(name, half)]:13.2f}")
PY
