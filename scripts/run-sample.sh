#!/usr/bin/env bash
# Gathers the sample project in a copy of samples/ in a new temporary folder, then shows the
# output log and the gathered tree. Builds nothing; the repository is never written to.
#
#   scripts/run-sample.sh [path/to/bindle-cli]     (default: build/default/cli/bindle-cli)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$repo/build/default/cli/bindle-cli}"
if [ ! -x "$cli" ]; then
  echo "run-sample: no bindle-cli at $cli (build first, or pass its path)" >&2
  exit 2
fi
cli="$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")"

work="$(mktemp -d "${TMPDIR:-/tmp}/bindle-sample.XXXXXX")"
cp -R "$repo/samples/." "$work/"
package="$work/Tools/App/App.xcodeproj"

echo "== bindle-cli $package"
status=0
"$cli" "$package" || status=$?
echo
echo
echo "== gathered tree ($work/Tools/App/App)"
(cd "$work/Tools/App" && find App | LC_ALL=C sort)
echo
echo "(the copy stays in $work; remove it with: rm -rf '$work')"
exit "$status"
