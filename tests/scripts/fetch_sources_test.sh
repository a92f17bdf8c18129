#!/usr/bin/env bash
# scripts/fetch-sources takes nothing that does not match its pinned hash: not a download, and not
# a kept tarball changed since. A mirror in a temporary folder stands in for the archive.
set -uo pipefail
fetch=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1" >&2; failures=$((failures + 1)); fi
}

mirror=$scratch/mirror
mkdir -p "$mirror/pool/main/q/quickjs"
echo "not the tarball" >"$mirror/pool/main/q/quickjs/quickjs_2025.04.26.orig.tar.xz"

TESSALY_DEBIAN_MIRROR=file://$mirror "$fetch" "$scratch/fetched" 2>"$scratch/stderr"
status=$?
check "a download that does not match is refused" "[[ $status -ne 0 ]]"
check "and says so" "grep -q 'does not match its pinned SHA-256' '$scratch/stderr'"
check "and nothing of it is kept" \
  "[[ -z \$(ls -A '$scratch/fetched') ]]"

# A kept tarball is taken as fetched before; one changed since is removed, never unpacked.
mkdir -p "$scratch/kept"
echo "changed" >"$scratch/kept/quickjs_2025.04.26.orig.tar.xz"
TESSALY_DEBIAN_MIRROR=file://$mirror "$fetch" "$scratch/kept" 2>"$scratch/stderr"
status=$?
check "a kept tarball that no longer matches is refused" "[[ $status -ne 0 ]]"
check "and removed" "[[ ! -e '$scratch/kept/quickjs_2025.04.26.orig.tar.xz' ]]"
check "and nothing is laid out" "[[ ! -e '$scratch/kept/quickjs' ]]"
check "and the message says how to go on" "grep -q 'run again to fetch it anew' '$scratch/stderr'"

TESSALY_DEBIAN_MIRROR=file://$scratch/nowhere "$fetch" "$scratch/unreachable" 2>"$scratch/stderr"
status=$?
check "an archive that cannot be reached is an error" "[[ $status -ne 0 ]]"
check "naming what could not be fetched" \
  "grep -q 'cannot fetch file://$scratch/nowhere/pool/main/q/quickjs/' '$scratch/stderr'"

exit $((failures > 0))
