#!/usr/bin/env bash
# The wire codec's string path: for each kind of text, encoding and decoding with the
# conversion the codec uses now (UTF-8 keeping unpaired surrogates) next to the standard UTF-8
# conversion it used before, then a whole DOM-ready frame with a 1 MiB document. Repetitions
# interleaved, medians; "after / before" below 1 means faster now.
#   bench/wire/run.sh BUILD-DIR     (REPETITIONS=N to change the 9 repetitions)
set -euo pipefail
build=${1:?usage: run.sh BUILD-DIR}
repetitions=${REPETITIONS:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/wire_text_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/result.json" --benchmark_out_format=json \
  >/dev/null 2>"$work/bench.log" || { cat "$work/bench.log" >&2; exit 1; }

python3 - "$work/result.json" "$repetitions" <<'PY'
import json, sys
results, repetitions = sys.argv[1], sys.argv[2]
medians, registered = {}, {}
for b in json.load(open(results))["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    what, text = b["run_name"].split("/", 1)
    medians[(what, text)] = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]]
    registered[text] = min(b["family_index"], registered.get(text, b["family_index"]))
order = sorted(registered, key=registered.get)
def show(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    return f"{ns / 1e3:.1f} us" if ns >= 1e4 else f"{ns:.0f} ns"
print(f"median of {repetitions} runs")
print(f"{'text':38} {'encode before':>13} {'after':>10} {'ratio':>6}   "
      f"{'decode before':>13} {'after':>10} {'ratio':>6}")
for text in order:
    if ("encode before", text) not in medians:
        continue
    eb, ea = medians[("encode before", text)], medians[("encode after", text)]
    db, da = medians[("decode before", text)], medians[("decode after", text)]
    print(f"{text:38} {show(eb):>13} {show(ea):>10} {ea / eb:6.2f}   "
          f"{show(db):>13} {show(da):>10} {da / db:6.2f}")
print()
for what in ("frame encode", "frame decode"):
    for (name, text), ns in medians.items():
        if name == what:
            label = f"{what}, {text}"
            print(f"{label:52} {show(ns):>10}")
PY
