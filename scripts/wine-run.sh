#!/bin/sh
# Runs a program of the Windows build under Wine, in a Wine prefix of the build's own
# (TARN_WINEPREFIX, set by the Makefile), never the user's. Quiet unless Wine itself fails.
export WINEPREFIX="${TARN_WINEPREFIX:-${TMPDIR:-/tmp}/tarn-wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
exec "$wine" "$@"
