#!/usr/bin/env bash
# Builds Bindle's packages, a Debian package (.deb) and a .tar.gz, from a release build of its
# own in build/package (installed under /usr, hardened with Debian's build flags where
# dpkg-buildflags is present).
#
#   scripts/package.sh [OUTPUT_FOLDER]     (default: build/packages)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$repo/build/packages}"
build="$repo/build/package"

flags=()
if command -v dpkg-buildflags >/dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  flags+=("-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
          "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)")
fi

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBINDLE_TESTS=OFF -DBINDLE_BENCH=OFF "${flags[@]}" >/dev/null
cmake --build "$build" -j 8
mkdir -p "$out"
out="$(cd "$out" && pwd)"
(cd "$build" && cpack -B "$out")
rm -rf "$out/_CPack_Packages"
echo "package: $(cd "$out" && ls bindle?* | tr '\n' ' ')in $out"
