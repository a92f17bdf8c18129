#!/usr/bin/env bash
# Records per second into a size-rotated log file (5 MiB, 10 backups) flushed at every record of
# 100 bytes, through about six roll-overs per run: the rolling file appender, spdlog's rotating
# file sink set up the same way, and the floor of one write(2) per record, all in one run with the
# repetitions interleaved. Medians of the repetitions.
#   bench/log/run.sh BUILD-DIR     (REPETITIONS=N to change the 7 repetitions)
set -euo pipefail
build=${1:?usage: run.sh BUILD-DIR}
repetitions=${REPETITIONS:-7}
# Beside the build, on the disk the log would be on, not in a memory file system.
work=$(mktemp -d "$build/log-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

LOG_BENCH_DIR=$work "$build/log_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/result.json" --benchmark_out_format=json >/dev/null

python3 - "$work/result.json" "$repetitions" <<'PY'
import json, sys
results, repetitions = sys.argv[1], sys.argv[2]
medians = {b["run_name"].split("/")[0]: b["items_per_second"]
           for b in json.load(open(results))["benchmarks"] if b.get("aggregate_name") == "median"}
rows = [
    ("writeFloor", "write(2) per record (floor)", None),
    ("rollingFileAppender", "RollingFileAppender::append", "spdlogRotatingSink"),
    ("spdlogRotatingSink", "spdlog rotating_file_sink, \"%v\"", None),
    ("loggerInfo", "Logger::info, record with time stamp", "spdlogInfo"),
    ("spdlogInfo", "spdlog info, record with time stamp", None),
]
floor = medians["writeFloor"]
print(f"records per second, median of {repetitions} runs of 300000 records")
print(f"{'what':40} {'records/s':>12} {'vs floor':>9} {'vs spdlog':>10}")
for name, label, rival in rows:
    rate = medians[name]
    versus = f"{rate / medians[rival]:10.2f}" if rival else f"{'':10}"
    print(f"{label:40} {rate:12,.0f} {rate / floor:9.2f} {versus}")
PY
