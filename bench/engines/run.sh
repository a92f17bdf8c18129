#!/usr/bin/env bash
# The engines side by side in one run: the headless engine (tessaly-child), the WebKit back end
# (tessaly-webkit with its extension) and the Windows build's renderer (tessaly-child.exe under
# Wine), each benchmark taking turns between them, in one table of medians and ratios:
#   1. a query's round trip, one at a time and 10,000 in flight, next to the socket floor
#      (a socket-pair ping-pong of the same bytes)                        router_round_trip_bench
#   2. the DOM-ready report of a 1 MiB document, next to the channel carrying the same query
#      message                                                            renderer_dom_ready_bench
#   3. start of the renderer to its first page's DOMContentLoaded, and the memory of all the
#      renderer's processes once the page has loaded (tessaly-child; WebKit's UI, web and
#      network processes; the Windows renderer's one process, not Wine's server and
#      services), read from /proc                                         startup_renderer_timer
# Each engine runs from a folder of its own holding only its executable (and, for WebKit, the
# extension: WebKit loads every library in that folder; for Windows, the installation's DLLs)
# and a config.ini with logging off. Without DISPLAY one Xvfb serves the whole run. One Wine
# server, with its services, serves every Windows renderer of the run: the goals for the
# Windows renderer are its round trip within 2x the headless engine's, and its start to
# DOMContentLoaded within 0.5 s once that server runs. Without WebKit (not built, or no Xvfb)
# or the Windows build (build-windows of the build's source tree, made by scripts/build-windows,
# with a renderer engine) that side is skipped with a message and the others still run.
#
#   bench/engines/run.sh [BUILD-DIR]    (default: build/ of this tree, built beforehand with
#                                        cmake --build BUILD-DIR)
#   REPETITIONS=N     repetitions of 1 and 2 (default 7)
#   RENDERER_RUNS=N   renderer starts per engine and page in 3 (default 15)
#   KEEP=1            keeps the run's folder: the staged engines and each benchmark's own output
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

case ${1:-} in
  -h | --help)
    sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  -*)
    echo "bench/engines/run.sh: unknown option $1 (--help says what it takes)" >&2
    exit 2
    ;;
esac
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) ||
  { echo "bench/engines/run.sh: no build directory ${1:-$root/build}" >&2; exit 2; }
repetitions=${REPETITIONS:-7}
rendererRuns=${RENDERER_RUNS:-15}
for count in "$repetitions" "$rendererRuns"; do
  [[ $count =~ ^[1-9][0-9]*$ ]] ||
    { echo "bench/engines/run.sh: REPETITIONS and RENDERER_RUNS take a positive number" >&2; exit 2; }
done
for program in tessaly-child router_round_trip_bench renderer_dom_ready_bench startup_renderer_timer; do
  [[ -x $build/$program ]] ||
    { echo "bench/engines/run.sh: $build/$program is missing (cmake --build $build)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-engines-bench.XXXXXX")
source "$(dirname "$0")/../shared-display.sh"
own_wineserver=
finish() {
  stop_shared_display
  [[ -n $own_wineserver ]] && { wineserver -k 2>/dev/null || true; }
  [[ -n ${KEEP:-} ]] && echo "kept $work" >&2 || rm -rf "$work"
}
trap finish EXIT

printf '[Log]\n; 4 turns logging off, as without a config.ini.\nLevel=4\n' >"$work/config.ini"
source "$(dirname "$0")/../stage-child.sh"
engines=("headless=$(stage_child "$build" "$work/headless")")
cp "$work/config.ini" "$work/headless/"

# The Windows build the benchmarks were built to use (tools/browser_process/CMakeLists.txt).
windows_build=$(sed -n 's/^TESSALY_WINDOWS_BUILD_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
skip_windows=
if [[ -z $windows_build ]]; then
  skip_windows="$build/CMakeCache.txt names no Windows build"
elif [[ ! -f $windows_build/install/tessaly-child.exe ]]; then
  skip_windows="no Windows installation in $windows_build/install (scripts/build-windows builds it)"
elif [[ ! -f $windows_build/install/libtessaly_headless.dll ]]; then
  skip_windows="the Windows installation in $windows_build/install has no renderer engine yet"
elif ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
  skip_windows="no wine (scripts/build-windows installs it)"
elif [[ ! -f $windows_build/wine-prefix/system.reg ]]; then
  skip_windows="no Wine prefix in $windows_build/wine-prefix (scripts/build-windows makes it)"
fi
if [[ -z $skip_windows ]]; then
  mkdir "$work/windows"
  cp -a "$windows_build/install/." "$work/windows/"
  rm -rf "$work/windows/log"
  cp "$work/config.ini" "$work/windows/"
  engines+=("windows=$work/windows/tessaly-child.exe")
  # One server for the whole run, started before anything else holds a descriptor of ours that
  # it would keep; one that already runs for the prefix serves as well, and is left running.
  (
    source "$root/scripts/wine-environment"
    export WINEPREFIX="$windows_build/wine-prefix"
    exec wineserver --persistent </dev/null >/dev/null 2>&1
  ) && own_wineserver=1
  export WINEPREFIX="$windows_build/wine-prefix"
else
  echo "Windows side skipped: $skip_windows" >&2
fi

skip_webkit=
if [[ ! -x $build/tessaly-webkit || ! -f $build/libtessaly_webkit_extension.so ]]; then
  skip_webkit="tessaly-webkit was not built (WebKitGTK missing? scripts/install-deps installs it)"
elif [[ -z ${DISPLAY:-} ]] && ! command -v Xvfb >/dev/null; then
  skip_webkit="no DISPLAY and no Xvfb to start one (scripts/install-deps installs it)"
elif [[ -z ${DISPLAY:-} && ! -x $build/bench_shared_display ]]; then
  skip_webkit="$build/bench_shared_display is missing (cmake --build $build)"
fi
if [[ -z $skip_webkit ]]; then
  mkdir "$work/webkit"
  cp "$build/tessaly-webkit" "$build/libtessaly_webkit_extension.so" "$work/config.ini" "$work/webkit/"
  engines+=("webkit=$work/webkit/tessaly-webkit")
  if [[ -z ${DISPLAY:-} ]]; then
    start_shared_display "$build/bench_shared_display"
    [[ -n ${DISPLAY:-} ]] || { echo "bench/engines/run.sh: Xvfb did not start" >&2; exit 1; }
  fi
else
  echo "WebKit side skipped: $skip_webkit" >&2
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
"$build/router_round_trip_bench" --figures "$work/round_trip.json" "${engines[@]}" \
  >"$work/round_trip.txt" 2>&1 < /dev/null ||
  { cat "$work/round_trip.txt" >&2; exit 1; }
"$build/renderer_dom_ready_bench" --benchmark_filter='/1048576/' \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.1 --benchmark_report_aggregates_only=true \
  --benchmark_out="$work/dom_ready.json" --benchmark_out_format=json "${engines[@]}" \
  >"$work/dom_ready.txt" 2>&1 < /dev/null ||
  { cat "$work/dom_ready.txt" >&2; exit 1; }
"$build/startup_renderer_timer" --figures "$work/startup.json" "$rendererRuns" "${engines[@]}" \
  >"$work/startup.txt" 2>&1 < /dev/null ||
  { cat "$work/startup.txt" >&2; exit 1; }
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$work" "$repetitions" "$rendererRuns" "$load_before" "$load_after" "$(nproc)" \
  "${skip_webkit:+skipped: $skip_webkit}" "${skip_windows:+skipped: $skip_windows}" <<'PY'
import json, sys
work, repetitions, runs, before, after, cpus, skipped_webkit, skipped_windows = sys.argv[1:9]
skipped = {"webkit": skipped_webkit, "windows": skipped_windows}
figures = {}
for name in ("round_trip", "startup"):
    figures.update(json.load(open(f"{work}/{name}.json")))
# The median of the repetitions; a single repetition is reported without aggregates.
for b in json.load(open(f"{work}/dom_ready.json"))["benchmarks"]:
    single = int(repetitions) == 1 and b.get("run_type") == "iteration"
    if (b.get("aggregate_name") == "median" or single) and not b.get("error_occurred"):
        name = b["run_name"].split("/")
        engine = name[1] if name[0] == "domReady" else "floor"
        figures[f"dom_ready.{engine}.us"] = b["real_time"]

def show(value, unit, engine=None):
    if value is None:
        return "skipped" if skipped.get(engine) else "failed"
    if unit == "us" and value >= 1000:
        return f"{value / 1000:.2f} ms"
    if unit == "q/s":
        return f"{value:,.0f} q/s"
    if unit == "procs":
        return f"{value:.0f}"
    return f"{value:.1f} {unit}" if value < 100 else f"{value:.0f} {unit}"

def ratio(a, b):
    return f"{a / b:.2f}x" if a is not None and b else "-"

rows = [
    ("query round trip, one at a time", "round_trip.{}.us", "us", True),
    ("10,000 queries in flight (rate)", "in_flight.{}.qps", "q/s", True),
    ("DOM-ready report, 1 MiB document", "dom_ready.{}.us", "us", True),
    ("start to renderer ready", "ready.small.{}.ms", "ms", False),
    ("start to first DOMContentLoaded", "dcl.small.{}.ms", "ms", False),
    ("  the same, page with 100 frames", "dcl.frames100.{}.ms", "ms", False),
    ("start to load, page with 100 frames", "load.frames100.{}.ms", "ms", False),
    ("memory after the page: RSS, summed", "rss.small.{}.mib", "MiB", False),
    ("  PSS (shared pages divided)", "pss.small.{}.mib", "MiB", False),
    ("  processes", "processes.small.{}", "procs", False),
]
engines = ("headless", "webkit", "windows")
print(f"The engines side by side in one run, medians; {cpus} CPUs; load average (1, 5, 15 min) "
      f"{before} at the start, {after} at the end")
header = ("what", "floor", *engines, "headless/floor", "webkit/floor", "webkit/headless",
          "windows/headless")
line = "{:36} {:>11} {:>11} {:>10} {:>10} {:>14} {:>12} {:>15} {:>16}"
print(line.format(*header))
for label, key, unit, has_floor in rows:
    floor = figures.get(key.format("floor")) if has_floor else None
    headless, webkit, windows = (figures.get(key.format(engine)) for engine in engines)
    print(line.format(label, show(floor, unit) if has_floor else "-", show(headless, unit),
                      show(webkit, unit, "webkit"), show(windows, unit, "windows"),
                      ratio(headless, floor) if has_floor else "-",
                      ratio(webkit, floor) if has_floor else "-",
                      ratio(webkit, headless) if unit != "procs" else "-",
                      ratio(windows, headless) if unit != "procs" else "-"))
print(f"floors: a socket-pair ping-pong of the query's and the answer's bytes (round trips); the "
      f"channel carrying the\nsame query message (DOM-ready). Ratios of rates (q/s) are rate over "
      f"rate, all others time or memory over time or memory.\n1 and 2: {repetitions} repetitions, "
      f"engines interleaved; 3 and memory: {runs} starts per engine and page, taking turns; "
      f"memory\nis every process of the renderer (WebKit: UI, web and network processes; not "
      f"the X server; Windows: the renderer, not\nWine's server and services) once the page has "
      f"loaded; PSS divides shared pages among all processes that map them, other\nprograms' too, "
      f"so it moves with what else runs on the machine.")
round_trip = (figures.get("round_trip.windows.us"), figures.get("round_trip.headless.us"))
start = figures.get("dcl.small.windows.ms")
if None not in round_trip and start is not None:
    within = round_trip[0] <= 2 * round_trip[1]
    print(f"goals, windows: round trip within 2x the headless engine's "
          f"({round_trip[0] / round_trip[1]:.2f}x: {'met' if within else 'not met'}), start to "
          f"DOMContentLoaded within 0.5 s with Wine's server running "
          f"({start:.0f} ms: {'met' if start <= 500 else 'not met'})")
for engine, reason in skipped.items():
    if reason:
        print(f"{'WebKit' if engine == 'webkit' else 'Windows'} side {reason}")
PY
