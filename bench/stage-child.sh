# Sourced by the benchmarks' run.sh. stage_child BUILD DIR copies the build's installation into
# DIR without its config.ini, the default start of a sub-process with logging off, and prints the
# child's path.
stage_child() {
  mkdir -p "$2"
  cp -a "$1/install/." "$2/"
  rm -rf "$2/config.ini" "$2/log"
  echo "$2/tessaly-child"
}
