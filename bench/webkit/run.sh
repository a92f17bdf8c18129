#!/usr/bin/env bash
# Page loads in WebKit mode while clients outside the run stall its memory proxy (idle and
# slow-drip connections), next to loads with no other client: proxy_stall.py on the build's
# tessaly-webkit. To compare renderers side by side in one run, call proxy_stall.py itself with
# each (--help). Skipped with a message where the WebKit back end is not built.
#   bench/webkit/run.sh [BUILD-DIR]    (default: build/ of this tree)
set -euo pipefail
[[ ${1:-} == --help || ${1:-} == -h ]] && exec "$(dirname "$0")/../../scripts/print-usage" "$0"
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" 2>/dev/null && pwd) ||
  { echo "bench/webkit/run.sh: no build directory ${1:-$root/build}" >&2; exit 2; }
if [[ ! -x $build/tessaly-webkit ]]; then
  echo "bench/webkit/run.sh: the WebKit back end is not built; skipped"
  exit 0
fi
exec "$root/bench/webkit/proxy_stall.py" "$build"
