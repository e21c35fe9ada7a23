#!/usr/bin/env bash
# Checks the layers and the formatting, then builds Bindle with gcc, with AddressSanitizer +
# UndefinedBehaviorSanitizer, and with clang (warnings are errors in all three), and runs
# every test in each build; then checks the install, the packages, the manual pages and the
# shell completions (scripts/check-install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

python3 scripts/check-layers.py
bash scripts/check-format.sh

for preset in default asan clang; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done

echo "== install and packages"
bash scripts/check-install.sh
