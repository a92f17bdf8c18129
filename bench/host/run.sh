#!/usr/bin/env bash
# What a scenario costs beyond the renderer's own start: tessaly-host runs a scenario of one
# page load, one query answered and one expectation (scenario.scenario), and a run that only
# starts the renderer and quits it (start.scenario), on each engine, the runs taking turns; the
# table gives the median wall time of each and their difference. Several build directories are
# measured side by side in the same turns (a build before a change, and after it).
#
#   bench/host/run.sh [BUILD-DIR ...]   (default: build/ of this tree, built beforehand)
#   RUNS=N     runs of each scenario per engine and build (default 15)
# Without DISPLAY one Xvfb serves the whole run; without WebKit the WebKit rows are skipped.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
case ${1:-} in
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac
builds=()
for dir in "${@:-$root/build}"; do
  build=$(cd "$dir" 2>/dev/null && pwd) ||
    { echo "bench/host/run.sh: no build directory $dir" >&2; exit 2; }
  [[ -x $build/tessaly-host && -x $build/tessaly-child ]] ||
    { echo "bench/host/run.sh: $build has no tessaly-host (cmake --build $build)" >&2; exit 1; }
  builds+=("$build")
done
runs=${RUNS:-15}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "bench/host/run.sh: RUNS takes a positive number" >&2; exit 2; }

engines=(headless)
source "$here/../shared-display.sh"
if [[ -x ${builds[0]}/tessaly-webkit ]]; then
  engines+=(webkit)
  if [[ -z ${DISPLAY:-} ]]; then
    [[ -x $root/build/bench_shared_display ]] ||
      { echo "bench/host/run.sh: build/bench_shared_display is missing" >&2; exit 1; }
    start_shared_display "$root/build/bench_shared_display"
  fi
else
  echo "WebKit rows skipped: ${builds[0]}/tessaly-webkit was not built" >&2
fi
finish() {
  rm -f "$samples"
  stop_shared_display
}
samples=$(mktemp)
trap finish EXIT

# Notes one run's wall time in microseconds; a run that fails stops the benchmark.
timed() {
  local build=$1 engine=$2 scenario=$3 start end
  start=$(date +%s%N)
  "$build/tessaly-host" --engine "$engine" --script "$here/$scenario" >/dev/null 2>&1 ||
    { echo "bench/host/run.sh: $scenario failed on $engine with $build" >&2; exit 1; }
  end=$(date +%s%N)
  echo "$engine $build $scenario $(((end - start) / 1000))" >>"$samples"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((run = 0; run < runs; ++run)); do
  for engine in "${engines[@]}"; do
    for build in "${builds[@]}"; do
      for scenario in start.scenario scenario.scenario; do
        timed "$build" "$engine" "$scenario"
      done
    done
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$samples" "$runs" "$load_before" "$load_after" "${builds[@]}" <<'PY'
import statistics, sys
samples, runs, before, after, *builds = sys.argv[1:]
times = {}
for line in open(samples):
    engine, build, scenario, us = line.split()
    times.setdefault((engine, build, scenario), []).append(int(us) / 1000)
print(f"tessaly-host, median of {runs} runs each, in turns (load {before} before, {after} after)")
print(f"{'engine':<9} {'build':<28} {'start only':>11} {'scenario':>10} {'beyond start':>13}")
for engine in dict.fromkeys(key[0] for key in times):
    for build in builds:
        start = statistics.median(times[(engine, build, "start.scenario")])
        whole = statistics.median(times[(engine, build, "scenario.scenario")])
        print(f"{engine:<9} {build[-28:]:<28} {start:>8.0f} ms {whole:>7.0f} ms {whole - start:>10.0f} ms")
PY
