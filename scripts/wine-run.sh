#!/bin/sh
# Runs a program of the Windows build under Wine, in a Wine prefix of the build's own
# (TARN_WINEPREFIX, set by the Makefile), never the user's. Quiet unless Wine itself fails.
#   wine-run.sh PROGRAM [ARGS...]   run it
#   wine-run.sh --prepare           only make the prefix (the first start takes a while)
#   wine-run.sh --with-server CMD... run CMD (a build, a test run) with one Wine server kept up
#                                    throughout, then stop it and whatever still runs in the prefix
#
# The prefix is a sandbox: Wine would link the Windows user's Documents, Desktop and so on to
# the Unix home, put deleted files into the user's trash and Start-menu entries into the
# desktop's menus. Here those folders are the prefix's own, and so are trash and menus.
set -e
export WINEPREFIX="${TARN_WINEPREFIX:-${TMPDIR:-/tmp}/tarn-wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"
export XDG_DATA_HOME="$WINEPREFIX/unix-home/share"
export XDG_CONFIG_HOME="$WINEPREFIX/unix-home/config"
export TARN_TEST_SANDBOX=1 # tests may use this Windows user's Documents and recycle bin
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            rm "$link"
            mkdir "$link"
        fi
    done
fi

case "${1:-}" in
--prepare) exit 0 ;;
--with-server)
    # Each Windows program started on its own would otherwise wait for Wine's services to start
    # and settle again.
    shift
    "$wineserver" -p 2>/dev/null || true # one may be up already
    # Wine's services start with the first program and then live as long as the server: started
    # by a test, they would hold its output open and ctest would wait for them.
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
    status=0
    "$@" || status=$?
    "$wineserver" -k 2>/dev/null || true
    exit $status
    ;;
esac
exec "$wine" "$@"
