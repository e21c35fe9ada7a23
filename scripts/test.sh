#!/usr/bin/env bash
# Checks the layers and the formatting, then builds Bindle with gcc, with AddressSanitizer +
# UndefinedBehaviorSanitizer, and with clang (warnings are errors in all three), and runs
# every test in each build; then builds the fuzz targets and gives each a short bounded run
# from the seed corpus.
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

echo "== fuzz"
cmake --preset fuzz
cmake --build --preset fuzz
# Each target starts from the seeds (the property lists of fuzz/corpus and the model's fixture
# projects) with a fixed seed, runs at most 100,000 inputs or 20 seconds, and fails on the
# first crash, sanitizer report, leak or input slower than 10 seconds; a failing input is kept
# in build/fuzz/artifacts/.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/fuzz/artifacts
for target in fuzz_plist_reader fuzz_inflate fuzz_listing; do
  mkdir -p "$scratch/$target"
  if ! "build/fuzz/fuzz/$target" -seed=1 -runs=100000 -max_total_time=20 -max_len=8192 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
    "$scratch/$target" fuzz/corpus tests/fixtures/model >"$scratch/$target.log" 2>&1; then
    tail -n 60 "$scratch/$target.log" >&2
    echo "fuzz: $target failed; its input is in build/fuzz/artifacts/" >&2
    exit 1
  fi
  echo "$target: $(grep -E '^Done' "$scratch/$target.log")"
done
