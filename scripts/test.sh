#!/usr/bin/env bash
# Builds Bindle twice, normally and with AddressSanitizer + UndefinedBehaviorSanitizer, and
# runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in default asan; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
