#!/usr/bin/env bash
# JavaScriptCore and QuickJS side by side, each through its own C interface as the script layer
# uses it: a new context (one per document), a short script, 10000 calls of a native function from
# script (every binding is one), 256 KiB of a library's text, and page work that builds, filters
# and serialises 5000 objects. Repetitions interleaved, medians; "QuickJS / JSC" above 1 means
# QuickJS takes longer.
#   bench/script_engines/run.sh BUILD-DIR     (REPETITIONS=N to change the 9 repetitions)
set -euo pipefail
build=${1:?usage: run.sh BUILD-DIR}
repetitions=${REPETITIONS:-9}
if [[ ! -x $build/script_engines_bench ]]; then
  echo "(no $build/script_engines_bench: the build has no QuickJS, see TESSALY_QUICKJS)"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/script_engines_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/result.json" --benchmark_out_format=json \
  >/dev/null 2>"$work/bench.log" || { cat "$work/bench.log" >&2; exit 1; }

python3 - "$work/result.json" "$repetitions" <<'PY'
import json, sys
results, repetitions = sys.argv[1], sys.argv[2]
medians, order = {}, []
for b in json.load(open(results))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    engine, work = b["run_name"].split("/", 1)
    medians[(engine, work)] = b["real_time"] * {"ns": 1e-3, "us": 1, "ms": 1e3}[b["time_unit"]]
    if work not in order:
        order.append(work)
def show(us):
    return f"{us / 1e3:.2f} ms" if us >= 1e3 else f"{us:.1f} us"
print(f"median of {repetitions} runs")
print(f"{'work':28} {'JavaScriptCore':>15} {'QuickJS':>12} {'QuickJS / JSC':>14}")
for work in order:
    jsc, qjs = medians[("JavaScriptCore", work)], medians[("QuickJS", work)]
    print(f"{work:28} {show(jsc):>15} {show(qjs):>12} {qjs / jsc:14.2f}")
PY
