#!/usr/bin/env bash
# Round trips over the channel, side by side in one run: to an echo peer on Linux (the socket
# channel at both ends) and to the same peer built for Windows and run under Wine (the Windows
# channel at the far end), one frame of 64 bytes at a time and frames of 1 MiB. Medians; "ratio"
# is against the Linux peer.
#   bench/channel/run.sh BUILD-DIR [WINDOWS-BUILD-DIR]   (REPETITIONS=N to change the 9)
# The Windows build defaults to build-windows/ beside BUILD-DIR (scripts/build-windows makes it);
# without it, only the Linux peer is measured.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD-DIR [WINDOWS-BUILD-DIR]}" && pwd)
windows=${2:-$(dirname "$build")/build-windows}
[[ -d $windows ]] && windows=$(cd "$windows" && pwd)
peers=("linux=$build/channel_echo")

if [[ -f $windows/channel_echo.exe ]] && command -v wine >/dev/null; then
  # Wine as the Windows tests run it: no display, quiet, the build's own prefix, and one server
  # for the whole run, so that starting it is counted nowhere.
  unset DISPLAY WAYLAND_DISPLAY
  export WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    WINEARCH=win32
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "no Wine prefix in $windows: run scripts/test-windows first" >&2
    exit 1
  fi
  wineserver --persistent=60 2>/dev/null || true
  wine cmd /c exit
  peers+=("windows-under-wine=$windows/channel_echo.exe")
else
  echo "(no $windows/channel_echo.exe: the Windows peer is left out; scripts/build-windows builds it)"
fi

"$build/channel_round_trip_bench" --repetitions "${REPETITIONS:-9}" "${peers[@]}"
