#!/usr/bin/env bash
# Builds one target in the shared build directory, one build at a time, then runs it if it is a test.
#   tools/dev-build.sh test_dsp_AmpModel [gtest args...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
target=${1:?target name}
shift || true

exec 9>/tmp/tarn-build.lock
flock 9
# Reconfigure every time: new source and test files must become targets before the build.
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
set +e
cmake --build "$build" -j2 --target "$target" > /tmp/tarn-build-$$.log 2>&1
status=$?
set -e
{ grep -v '^\[' /tmp/tarn-build-$$.log || true; } | tail -n 80
rm -f /tmp/tarn-build-$$.log
flock -u 9
[ "$status" -eq 0 ] || { echo "build of $target failed"; exit "$status"; }

exe="$build/tests/$target"
if [ -x "$exe" ]; then
    "$exe" "$@"
fi
