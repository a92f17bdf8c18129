#!/usr/bin/env bash
# Start-up cost of tessaly-child: start-to-exit of a process that is not a renderer, next to
# /bin/true and an empty C++ program, all measured in one run, the commands taking turns.
#   bench/startup/run.sh BUILD-DIR     (RUNS=N to change the 300 runs of each command)
set -euo pipefail
build=${1:?usage: run.sh BUILD-DIR}
runs=${RUNS:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A directory of its own, without config.ini: the default start of a sub-process, logging off.
cp "$build/tessaly-child" "$work/"

echo "start to exit, $runs runs each (baseline: /bin/true)"
"$build/startup_spawn_timer" "$runs" /bin/true "$build/startup_trivial" "$build/startup_trivial_cxx" \
  "$work/tessaly-child --type=gpu-process"
