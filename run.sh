#!/usr/bin/env bash
# Installs the dependencies, builds Vellora in Release mode and starts it with the sample photos.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target vellora vellora-batch
exec ./build/release/src/vellora "$@" "${PWD}/resources/samples"
