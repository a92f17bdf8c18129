#!/usr/bin/env bash
# The query router's three benchmarks, each printing its table:
#   1. ResponseToValue for each kind of response, next to nlohmann's parse of the same text
#      alone and to handing the same text to script as a string (CreateString), in a page's
#      context; repetitions interleaved, medians.
#   2. The router's own heap per pending query with 1,000,000 queries pending.
#   3. Round trips through the real tessaly-child and channel, one at a time and 10,000 in
#      flight, next to a raw socket-pair ping-pong of the same bytes; medians.
#   bench/router/run.sh BUILD-DIR     (REPETITIONS=N to change the 7 repetitions)
set -euo pipefail
build=${1:?usage: run.sh BUILD-DIR}
repetitions=${REPETITIONS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/router_response_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/response.json" --benchmark_out_format=json \
  >/dev/null 2>"$work/response.log" || { cat "$work/response.log" >&2; exit 1; }

python3 - "$work/response.json" "$repetitions" <<'PY'
import json, sys
results, repetitions = sys.argv[1], sys.argv[2]
medians = {b["run_name"]: b["real_time"] for b in json.load(open(results))["benchmarks"]
           if b.get("aggregate_name") == "median" and b["time_unit"] == "ns"}
kinds = ["small integer", "double", "short string", "1 KiB object", "1 MiB object"]
def show(ns):
    return f"{ns / 1e6:10.2f} ms" if ns >= 1e6 else f"{ns / 1e3:10.2f} us" if ns >= 1e4 else f"{ns:10.0f} ns"
print(f"ResponseToValue, median of {repetitions} runs")
print(f"{'response':14} {'ResponseToValue':>16} {'parse alone':>14} {'CreateString':>14} "
      f"{'vs parse':>9} {'vs string':>10}  goal")
for kind in kinds:
    value, parse, string = (medians[f"{name}/{kind}"]
                            for name in ("ResponseToValue", "nlohmannParse", "CreateString"))
    scalar = "object" not in kind
    goal = (value <= 1.3 * parse) if scalar else (value <= 2 * string)
    wanted = "<= 1.3x parse" if scalar else "<= 2x string"
    print(f"{kind:14} {show(value):>16} {show(parse):>14} {show(string):>14} "
          f"{value / parse:9.2f} {value / string:10.2f}  {wanted}: {'met' if goal else 'not met'}")
PY
echo
"$build/router_memory_bench"
echo
source "$(dirname "$0")/../stage-child.sh"
REPETITIONS=$repetitions "$build/router_round_trip_bench" \
  "headless=$(stage_child "$build" "$work/installation")"
