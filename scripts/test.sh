#!/usr/bin/env bash
# Checks the layers and the formatting, then builds Bindle with gcc, with AddressSanitizer +
# UndefinedBehaviorSanitizer, and with clang (warnings are errors in all three), and runs
# every test in each build; runs the README's sample command on the gcc build; then builds
# the fuzz targets and gives each a short bounded run from the seed corpus; then checks the
# install, the packages, the manual pages and the shell completions (scripts/check-install.sh).
#
# Every program under test runs with a home and configuration folders of its own, made here
# and removed at the end, so that no test reads or writes the user's settings.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
isolated() {
  mkdir -p "$scratch/home/.config" "$scratch/home/.local/share" "$scratch/home/.cache" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
    XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/runtime" "$@"
}

python3 scripts/check-layers.py
bash scripts/check-format.sh

for preset in default asan clang; do
  echo "== $preset build"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  isolated ctest --preset "$preset" -j "$(nproc)"
  if [ "$preset" = default ]; then
    # The README's run command after its build: the script with its default program, which
    # must be where the build puts it, gathering the sample in full.
    echo "== the README's sample run"
    if ! TMPDIR="$scratch" isolated bash scripts/run-sample.sh >"$scratch/sample.out" 2>&1; then
      cat "$scratch/sample.out" >&2
      echo "test: scripts/run-sample.sh failed" >&2
      exit 1
    fi
    for want in "Copied File: .*/Tools/App/App/App/main.c" "Copied File: .*/Tools/App/App/Shared/util.c" \
      "Copied File: .*/Tools/App/App/App/App.xcodeproj" "5 copied" "^App/Shared/util.c$" \
      "^App/App/App.xcodeproj/project.pbxproj$"; do
      if ! grep -q "$want" "$scratch/sample.out"; then
        cat "$scratch/sample.out" >&2
        echo "test: scripts/run-sample.sh printed no line matching: $want" >&2
        exit 1
      fi
    done
    echo "sample: gathered"
  fi
done

echo "== fuzz"
cmake --preset fuzz
cmake --build --preset fuzz
# Each target starts from the seeds (the property lists of fuzz/corpus and the model's fixture
# projects) with a fixed seed, runs at most 100,000 inputs or 20 seconds, and fails on the
# first crash, sanitizer report, leak or input slower than 10 seconds; a failing input is kept
# in build/fuzz/artifacts/.
mkdir -p build/fuzz/artifacts
for target in fuzz_plist_reader fuzz_inflate fuzz_listing fuzz_workspace fuzz_package_manifest; do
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

echo "== install and packages"
isolated bash scripts/check-install.sh
