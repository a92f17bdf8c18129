#!/usr/bin/env bash
# Start-up cost of tessaly-child.
#  1. Start to exit of a process that is not a renderer, next to /bin/true and two empty
#     programs (without and with the C++ runtime), measured in one run, the commands taking
#     turns. Goal: at most 1.5 ms more than /bin/true.
#  2. A renderer from spawn to its first page's "DOMContentLoaded", and its memory, with
#     one small page and with a page of 100 frames. Goal: "DOMContentLoaded" within 25 ms.
#   bench/startup/run.sh BUILD-DIR     (RUNS=N, RENDERER_RUNS=N change the 300 and 20 runs)
set -euo pipefail
build=${1:?usage: run.sh BUILD-DIR}
runs=${RUNS:-300}
rendererRuns=${RENDERER_RUNS:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/../stage-child.sh"
child=$(stage_child "$build" "$work/installation")

echo "start to exit, $runs runs each (baseline: /bin/true)"
"$build/startup_spawn_timer" "$runs" /bin/true "$build/startup_trivial" "$build/startup_trivial_cxx" \
  "$child --type=gpu-process"
echo
echo "renderer start, $rendererRuns runs each"
"$build/startup_renderer_timer" "$rendererRuns" "headless=$child"
