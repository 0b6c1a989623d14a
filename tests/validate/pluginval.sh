#!/bin/sh
# The plug-in field's validator, pluginval, at its strictest on the built VST3 (editor tests
# included, on a virtual display) and LV2, at every rate and block size hosts commonly use.
#   tests/validate/pluginval.sh PLUGINVAL BUILD_DIR
set -u
pluginval=$1
build=$2
build=$(cd "$build" && pwd) # pluginval takes a relative path to its test list as the list itself
bundles="$build/TarnAmp_artefacts/Release"
out="$build/pluginval"
rm -rf "$out"
mkdir -p "$out"
common="--strictness-level 10 --sample-rates 44100,48000,96000,192000 --block-sizes 1,32,64,256,1024,4096 --timeout-ms 120000"
status=0

report() { # name, exit status, log
    if [ "$2" -eq 0 ]; then
        echo "pluginval $1: passed ($(grep -c '^Starting tests in' "$3") test groups)"
    else
        echo "pluginval $1: FAILED"
        grep -n '!!!\|FAILED\|\*\*\*' "$3" | head -n 40
        status=1
    fi
}

# Excluded for the VST3 only: JUCE 7.0.5's VST3 wrapper copies a bus mapping holding a
# std::vector on every block (juce_VST3Common.h), 8 bytes allocated per block outside our code.
# The LV2 runs the same test and must pass it.
printf 'Allocations during process\n' > "$out/vst3-disabled-tests.txt"
xvfb-run -a "$pluginval" $common --disabled-tests "$out/vst3-disabled-tests.txt" --output-dir "$out/vst3" \
    --validate "$bundles/VST3/TARN AMP.vst3" > "$out/vst3.log" 2>&1
report VST3 $? "$out/vst3.log"

# JUCE's LV2 host looks only in ~/.lv2 and the system folders, and takes a URI, not a path.
home="$out/home"
mkdir -p "$home/.lv2"
cp -R "$bundles/LV2/TARN AMP.lv2" "$home/.lv2/tarn-amp.lv2"
uri=$(sed -n 's/^<\(https:[^>]*\)>$/\1/p' "$home/.lv2/tarn-amp.lv2/manifest.ttl" | head -n 1)
HOME="$home" "$pluginval" $common --skip-gui-tests --output-dir "$out/lv2" --validate "$uri" > "$out/lv2.log" 2>&1
report "LV2 ($uri)" $? "$out/lv2.log"

exit $status
