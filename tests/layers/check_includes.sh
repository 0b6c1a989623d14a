#!/bin/sh
# The layers point one way: params <- dsp <- core <- ui <- plugin. Lists every include of ours
# that points back up (or out of params, which stands on nothing of ours) and fails if any does.
#   tests/layers/check_includes.sh SOURCE_DIR
set -u
cd "$1" || exit 2
status=0

forbid() { # folder, pattern of includes it may not have
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]+\"($2)" "$1" --include='*.h' --include='*.cpp' 2>/dev/null)
    if [ -n "$hits" ]; then
        echo "$1/ includes what stands above it:"
        echo "$hits"
        status=1
    fi
}

forbid params 'core/|dsp/|ui/|plugin/|platform/|tools/|tests/'
forbid platform 'core/|dsp/|ui/|plugin/|params/|tools/|tests/'
forbid dsp 'core/|ui/|plugin/|platform/|tools/|tests/'
forbid core 'ui/|plugin/|tools/|tests/'
forbid ui 'plugin/|tools/|tests/'
forbid plugin 'tools/|tests/'

[ $status -eq 0 ] && echo "every include points down the layers"
exit $status
