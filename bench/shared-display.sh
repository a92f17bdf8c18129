# Sourced by the benchmarks' run.sh that start WebKit renderers where there is no display.
# start_shared_display PROGRAM runs bench_shared_display (one Xvfb for the whole run) and exports
# the variables it prints, one per line up to an empty one; stop_shared_display ends it, as it
# ends when its standard input does (nothing when none was started).
shared_display_pid=
shared_display_in=
start_shared_display() {
  coproc display { exec "$1"; }
  shared_display_pid=$display_PID
  shared_display_in=${display[1]}
  local variable
  while IFS= read -r -u "${display[0]}" variable && [[ -n $variable ]]; do
    export "${variable?}"
  done
}
stop_shared_display() {
  [[ -n $shared_display_pid ]] || return 0
  exec {shared_display_in}>&-
  wait "$shared_display_pid" 2>/dev/null || true
}
