#!/usr/bin/env bash
# Installs what testing needs, then builds and runs the whole test suite twice: a Release build and
# a build with AddressSanitizer and UndefinedBehaviorSanitizer. A failure in either fails.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh test

jobs=$(nproc)
status=0
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600) || status=1
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release -DVELLORA_TESTS=ON -DVELLORA_WERROR=ON
# intercept_tls_get_addr=0: GCC 12's leak checker otherwise crashes at exit now and then with this
# glibc (tests/CMakeLists.txt adds it for a bare ctest too).
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_SANITIZE=ON -DVELLORA_TESTS=ON -DVELLORA_WERROR=ON
exit $status
