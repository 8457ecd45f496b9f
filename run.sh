#!/usr/bin/env bash
# Installs what building and running needs, builds the two programs (Release, without tests and
# benchmarks) and starts Vellora with the sample photos.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh run
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORA_TESTS=OFF -DVELLORA_BENCH=OFF
cmake --build build/run -j "$(nproc)" --target vellora vellora-batch
exec ./build/run/src/vellora "$@" "${PWD}/resources/samples"
