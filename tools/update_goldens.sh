#!/bin/sh
# Writes the golden pictures of tests/data/golden anew from the code as it is: run it only after
# a change that is meant to change pictures, then look at every picture it changed (git status)
# before committing them.
#
#   tools/update_goldens.sh [BUILD_FOLDER]    (build/release by default, built with the tests)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}
program=$build/tests/test_effects
[ -x "$program" ] || { echo "$0: $program: no test program there (build with -DVELLORA_TESTS=ON)" >&2; exit 1; }
VELLORA_GOLDEN_UPDATE=1 "$program" --gtest_filter='LooksGoldenTest.EveryLookLevelAndRendering:LooksGoldenTest.ArtistRenderingOfEveryLookAndLevel'
git -C "$here" status --short -- tests/data/golden
