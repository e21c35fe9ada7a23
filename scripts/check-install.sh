#!/usr/bin/env bash
# Checks what a user gets from an install and from the packages, in a scratch folder that is
# removed at the end (nothing outside it is written but build/package and build/packages):
#
#   - builds the packages with scripts/package.sh and installs the same build into a scratch
#     DESTDIR, and checks the tree of installed files, their modes and that nothing went
#     outside DESTDIR;
#   - lists the .deb (dpkg-deb -c) and the .tar.gz, which must hold that same tree; lints
#     the .deb (lintian, no errors) and checks that its Depends name the package of every
#     library the programs link, each satisfiable here;
#   - unpacks the .deb into a scratch root, as installing it is not possible here, and runs
#     both programs from there on a copy of the sample;
#   - renders the manual pages (man -l), lints them (mandoc -T lint, clean) and checks that
#     every option of bindle-cli --help is in the page and in each shell's completion;
#   - loads each completion in its shell from the installed tree and completes an option and
#     a package path;
#   - validates the desktop entry, the MIME type, the metainfo, the icons' sizes and the
#     macOS bundle's Info.plist template.
#
#   scripts/check-install.sh
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

for tool in cmake cpack dpkg-deb lintian mandoc man appstreamcli desktop-file-validate update-mime-database \
  python3 bash zsh fish; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-install: $tool is missing (run scripts/setup.sh)" >&2
    exit 1
  fi
done
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
  echo "check-install: bash-completion is missing (run scripts/setup.sh)" >&2
  exit 1
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/bindle-install.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
# The programs run here get a home and configuration folders of their own: the window keeps
# its recent projects and settings there, never in the user's.
mkdir -p "$scratch/home/.config" "$scratch/home/.local/share" "$scratch/home/.cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
  XDG_CACHE_HOME="$scratch/home/.cache" XDG_RUNTIME_DIR="$scratch/runtime"
failures=0
fail() {
  echo "check-install: FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "check-install: ok: $*"; }

version="$(sed -n 's/^project(Bindle VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

# --- the packages and the installed tree ----------------------------------------------------

bash scripts/package.sh "$scratch/packages" >"$scratch/package.log" 2>&1 || {
  cat "$scratch/package.log" >&2
  echo "check-install: scripts/package.sh failed" >&2
  exit 1
}
deb="$(ls "$scratch"/packages/*.deb)"
tgz="$(ls "$scratch"/packages/*.tar.gz)"

destdir="$scratch/destdir"
DESTDIR="$destdir" cmake --install build/package >/dev/null

# Every installed file with its mode, relative to DESTDIR; the prefix is /usr.
expected="$scratch/expected-tree"
{
  printf '%s 755\n' usr/bin/bindle usr/bin/bindle-cli
  printf '%s 644\n' \
    usr/share/applications/bindle.desktop \
    usr/share/bash-completion/completions/bindle-cli \
    usr/share/doc/bindle/changelog.gz \
    usr/share/doc/bindle/copyright \
    usr/share/fish/vendor_completions.d/bindle-cli.fish \
    usr/share/icons/hicolor/scalable/apps/bindle.svg \
    usr/share/man/man1/bindle-cli.1.gz \
    usr/share/man/man1/bindle.1.gz \
    usr/share/metainfo/io.github.bindle.bindle.metainfo.xml \
    usr/share/mime/packages/bindle.xml \
    usr/share/zsh/site-functions/_bindle-cli
  for size in 16 22 24 32 48 64 128 256 512; do
    echo "usr/share/icons/hicolor/${size}x${size}/apps/bindle.png 644"
  done
} | LC_ALL=C sort >"$expected"

(cd "$destdir" && find . -mindepth 1 ! -type d -printf '%P %m\n') | LC_ALL=C sort >"$scratch/installed-tree"
if diff -u "$expected" "$scratch/installed-tree" >"$scratch/tree.diff"; then
  pass "the installed tree under DESTDIR"
else
  fail "the installed tree differs from the expected one:"
  cat "$scratch/tree.diff" >&2
fi
if [ -n "$(find "$destdir" -type d -empty)" ]; then fail "empty folders installed: $(find "$destdir" -type d -empty)"; fi
# The manifest names each file by its place under the prefix: each must have landed in DESTDIR.
outside=()
while IFS= read -r file; do [ -e "$destdir$file" ] || outside+=("$file"); done <build/package/install_manifest.txt
if [ ${#outside[@]} -ne 0 ]; then fail "installed outside DESTDIR: ${outside[*]}"; else
  pass "every file of the install manifest is under DESTDIR"
fi

cut -d' ' -f1 "$expected" >"$scratch/expected-files"
dpkg-deb -c "$deb" >"$scratch/deb-contents"
grep -v '^d' "$scratch/deb-contents" | awk '{print $NF}' | sed 's|^\./||' | LC_ALL=C sort >"$scratch/deb-files"
if diff -u "$scratch/expected-files" "$scratch/deb-files" >"$scratch/deb.diff"; then
  pass "dpkg-deb -c $(basename "$deb"): the installed tree"
else
  fail "the .deb's files differ from the installed tree:"
  cat "$scratch/deb.diff" >&2
fi
tar -tzf "$tgz" | grep -v '/$' | cut -d/ -f2- | LC_ALL=C sort >"$scratch/tgz-files"
if sed 's|^usr/||' "$scratch/expected-files" | diff -u - "$scratch/tgz-files" >"$scratch/tgz.diff"; then
  pass "$(basename "$tgz"): the installed tree"
else
  fail "the .tar.gz's files differ from the installed tree:"
  cat "$scratch/tgz.diff" >&2
fi

if lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1; then
  pass "lintian: no errors$(grep -c '^W:' "$scratch/lintian.log" | sed 's/^0$//; s/^[1-9].*/ (& warnings)/')"
else
  fail "lintian reports errors:"
  cat "$scratch/lintian.log" >&2
fi

# --- dependencies declared, the programs run from the unpacked package ----------------------

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
depends="$(dpkg-deb -f "$deb" Depends)"

# The package that owns a library, whichever of the merged /usr spellings dpkg knows it by.
owner() {
  local path=$1 real candidate
  real="$(readlink -f "$path")"
  for candidate in "$path" "$real" "${path#/usr}" "/usr${path}" "${real#/usr}" "/usr${real}"; do
    if dpkg-query -S "$candidate" >/dev/null 2>&1; then
      dpkg-query -S "$candidate" | head -n1 | cut -d: -f1
      return
    fi
  done
}
declared="$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//; s/:.*//')"
for program in bindle bindle-cli; do
  for library in $(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # "libx.so.1 => /path (address)", or for the loader "/path/ld-linux.so.2 (address)".
    path="$(ldd "$root/usr/bin/$program" | awk -v lib="$library" '
      $1 == lib && $2 == "=>" {print $3} $1 ~ "/" lib "$" {print $1}' | head -n1)"
    package="$([ -n "$path" ] && owner "$path")"
    if [ -z "$path" ]; then
      fail "$program links $library, which ldd does not find"
    elif [ -z "$package" ]; then
      fail "$program links $library ($path), which no package owns"
    elif ! grep -qx "$package" <<<"$declared"; then
      fail "$program links $library from $package, which Depends does not name: $depends"
    fi
  done
done
while IFS= read -r dependency; do
  name="$(sed 's/^ *//; s/ .*//' <<<"$dependency")"
  installed="$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null || true)"
  if [ -z "$installed" ]; then
    fail "Depends names $name, which is no installed package"
  elif [[ $dependency =~ \((..?)\ ([^\)]*)\) ]]; then
    declare -A relations=([">="]=ge ["<="]=le ["="]=eq [">>"]=gt ["<<"]=lt)
    if ! dpkg --compare-versions "$installed" "${relations[${BASH_REMATCH[1]}]}" "${BASH_REMATCH[2]}"; then
      fail "Depends wants $dependency; $installed is installed"
    fi
  fi
done < <(tr ',' '\n' <<<"$depends")
pass "Depends names the package of every linked library: $depends"

# --version says the version and the commit the package was built from.
cli="$root/usr/bin/bindle-cli"
commit="$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
said="$("$cli" --version)"
if grep -q "$version" <<<"$said" && grep -q "$commit" <<<"$said"; then pass "bindle-cli --version: $said"; else
  fail "bindle-cli --version does not say $version and $commit: $said"
fi

# The sample gathered by each program from the unpacked package: the gathered tree, its bytes,
# and the log's lines.
gathered_tree() { (cd "$1/Tools/App/App" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort); }
cat >"$scratch/sample-tree" <<'EOF'
d App
d App/App.xcodeproj
d App/Classes
d Shared
f App/App.xcodeproj/project.pbxproj
f App/Classes/Greeter.c
f App/Classes/Greeter.h
f App/main.c
f Shared/util.c
EOF
check_sample_gather() {
  local what=$1 work=$2 status=$3
  local p="$work/Tools/App"
  if [ "$status" -ne 0 ]; then fail "$what on the sample exits $status"; return; fi
  if ! gathered_tree "$work" | diff -u "$scratch/sample-tree" - >&2; then fail "$what: the gathered tree"; return; fi
  for pair in App/main.c:main.c App/Classes/Greeter.c:Classes/Greeter.c App/Classes/Greeter.h:Classes/Greeter.h \
    Shared/util.c:../Shared/util.c App/App.xcodeproj/project.pbxproj:App.xcodeproj/project.pbxproj; do
    if ! cmp -s "$p/App/${pair%%:*}" "$p/${pair#*:}"; then fail "$what: ${pair%%:*} differs from its source"; return; fi
  done
  pass "$what gathers the sample"
}

cp -R samples "$scratch/cli-sample"
status=0
"$cli" "$scratch/cli-sample/Tools/App/App.xcodeproj" >"$scratch/cli.log" 2>"$scratch/cli.err" || status=$?
check_sample_gather "the installed bindle-cli" "$scratch/cli-sample" "$status"
if [ "$(grep -c '^Copied File: ' "$scratch/cli.log")" -ne 5 ] || grep -q "^Couldn't" "$scratch/cli.log" ||
  ! grep -qx "Dest Folder: $scratch/cli-sample/Tools/App/App/App" "$scratch/cli.log"; then
  fail "the installed bindle-cli's log:"
  cat "$scratch/cli.log" >&2
fi

# The same gather into archives, through the packaged program's libarchive.
status=0
"$cli" -q --archive "$scratch/cli-sample/App.zip" "$scratch/cli-sample/Tools/App/App.xcodeproj" >/dev/null 2>&1 ||
  status=$?
"$cli" -q --archive "$scratch/cli-sample/App.tar.zst" "$scratch/cli-sample/Tools/App/App.xcodeproj" >/dev/null 2>&1 ||
  status=$?
if [ "$status" -ne 0 ]; then fail "the installed bindle-cli --archive exits $status"; elif python3 - \
  "$scratch/cli-sample" "$scratch/sample-tree" <<'EOF'; then
import sys, zipfile

folder, tree = sys.argv[1], sys.argv[2]
want = sorted(("App/" + line[2:] + ("/" if line[0] == "d" else "")) for line in open(tree).read().split("\n") if line)
got = sorted(zipfile.ZipFile(folder + "/App.zip").namelist())
magic = open(folder + "/App.tar.zst", "rb").read(4)
sys.exit(0 if got == sorted(["App/"] + want) and magic == b"\x28\xb5\x2f\xfd" else f"zip: {got}; zstd magic: {magic}")
EOF
  pass "the installed bindle-cli gathers the sample into a .zip and a .tar.zst"
else
  fail "the installed bindle-cli's archives"
fi

cp -R samples "$scratch/window-sample"
status=0
QT_QPA_PLATFORM=offscreen BINDLE_QUIT_AFTER_RUNS=1 timeout 120 "$root/usr/bin/bindle" \
  "$scratch/window-sample/Tools/App/App.xcodeproj" >"$scratch/window.log" 2>&1 || status=$?
check_sample_gather "the installed bindle (offscreen)" "$scratch/window-sample" "$status"

# --- manual pages ----------------------------------------------------------------------------

man_dir="$destdir/usr/share/man/man1"
for page in "$man_dir"/bindle-cli.1.gz "$man_dir"/bindle.1.gz; do
  name="$(basename "$page" .gz)"
  lint="$(mandoc -T lint "$page" 2>&1)" || true
  if [ -n "$lint" ]; then fail "mandoc -T lint $name:"$'\n'"$lint"; else pass "mandoc -T lint $name: clean"; fi
  rendered="$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>"$scratch/man.err" | col -b)"
  if [ -s "$scratch/man.err" ] || ! grep -q '^NAME' <<<"$rendered" || ! grep -q '^SYNOPSIS' <<<"$rendered"; then
    fail "man -l $name:"$'\n'"$(cat "$scratch/man.err")"
  else
    pass "man -l $name renders"
  fi
done

# Every option that --help names, in the page (rendered wide, so that no option is broken
# across lines) and in each shell's completion.
"$cli" --help >"$scratch/help"
mapfile -t options < <(grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*' "$scratch/help" |
  sed 's/^[^-]*//' | LC_ALL=C sort -u)
if [ "${#options[@]}" -eq 0 ]; then fail "no option found in bindle-cli --help"; fi
LC_ALL=C MANWIDTH=1000 man -l "$man_dir/bindle-cli.1.gz" 2>/dev/null | col -b >"$scratch/bindle-cli.txt"
word() { grep -qE -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|\$)" "$2"; }
missing=()
for option in "${options[@]}"; do word "$option" "$scratch/bindle-cli.txt" || missing+=("$option"); done
if [ ${#missing[@]} -eq 0 ]; then pass "the manual page has every option of --help: ${options[*]}"; else
  fail "options of --help missing from the manual page: ${missing[*]}"
fi

# --- shell completions, loaded from the installed tree ---------------------------------------

share="$destdir/usr/share"
work="$scratch/completion-sample"
cp -R samples "$work"
touch "$work/Tools/App/old.zip"
mkdir -p "$scratch/home"
# Each case: the shell's matches for a command line typed in the sample's project folder.
check_completion() {
  local shell=$1 line=$2 want=$3 got
  got="$(cd "$work/Tools/App" && "complete_$shell" "$line" | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//')"
  if [ "$got" = "$want" ]; then pass "$shell completes '$line' to: $want"; else
    fail "$shell completes '$line' to: '$got', not: '$want'"
  fi
}
complete_bash() {
  HOME="$scratch/home" XDG_DATA_DIRS="$share" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion bindle-cli || exit 1
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$1 COMP_POINT=${#1}
    "$(complete -p bindle-cli | sed "s/.*-F \([^ ]*\) .*/\1/")" bindle-cli "${COMP_WORDS[COMP_CWORD]}" \
      "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$1"
}
complete_zsh() { HOME="$scratch/home" zsh -f "$repo/tests/tools/complete_zsh.zsh" "$share/zsh/site-functions" "$1"; }
complete_fish() {
  HOME="$scratch/home" XDG_DATA_DIRS="$share" PATH="$destdir/usr/bin:$PATH" fish -c 'complete -C -- $argv[1]' "$1" |
    cut -f1 | sed 's|/$||'
}

if zsh -n "$share/zsh/site-functions/_bindle-cli"; then pass "zsh -n _bindle-cli"; else fail "zsh -n _bindle-cli"; fi
if fish -n "$share/fish/vendor_completions.d/bindle-cli.fish"; then pass "fish -n bindle-cli.fish"; else
  fail "fish -n bindle-cli.fish"
fi
for shell in bash zsh fish; do
  check_completion "$shell" "bindle-cli --dr" "--dry-run"
  check_completion "$shell" "bindle-cli --ver" "--verbose --version"
  check_completion "$shell" "bindle-cli " "App.xcodeproj Classes"
  # zsh shows the match without the folder typed before it.
  inside=App.xcodeproj/project.pbxproj
  [ "$shell" = zsh ] && inside=project.pbxproj
  check_completion "$shell" "bindle-cli App.xcodeproj/" "$inside"
  check_completion "$shell" "bindle-cli -j 2 A" "App.xcodeproj"
  check_completion "$shell" "bindle-cli --archive " "App.xcodeproj Classes old.zip"
  check_completion "$shell" "bindle-cli --ex" "--exclude --exclude-from"
  check_completion "$shell" "bindle-cli --output " "App.xcodeproj Classes"
  # Every long option of --help is offered after "--".
  offered="$(cd "$work/Tools/App" && "complete_$shell" "bindle-cli --")"
  missing=()
  for option in "${options[@]}"; do
    [[ $option == --* ]] && ! grep -qx -- "$option" <<<"$offered" && missing+=("$option")
  done
  if [ ${#missing[@]} -eq 0 ]; then pass "$shell offers every long option of --help"; else
    fail "$shell does not offer: ${missing[*]}"
  fi
done

# --- desktop entry, MIME type, metainfo, icons, bundle ----------------------------------------

if desktop-file-validate "$share/applications/bindle.desktop"; then pass "desktop-file-validate bindle.desktop"; else
  fail "desktop-file-validate bindle.desktop"
fi
# Bindle opens project files and packages, never folders as such: claiming inode/directory would
# make it the desktop's program for every folder.
mime_line="$(sed -n 's/^MimeType=//p' "$share/applications/bindle.desktop")"
if grep -q 'application/x-xcode-project' <<<"$mime_line" && ! grep -q 'inode/' <<<"$mime_line"; then
  pass "the desktop entry's MimeType: $mime_line"
else
  fail "the desktop entry's MimeType names folders or not the project file: $mime_line"
fi
if appstreamcli validate-tree --no-net "$destdir/usr" >"$scratch/appstream.log" 2>&1; then
  pass "appstreamcli validate-tree: the metainfo, its desktop entry and icon"
else
  fail "appstreamcli validate-tree:"
  cat "$scratch/appstream.log" >&2
fi
# Pedantic too: it names what stores and software centres frown on (an upper-case id, ...).
if appstreamcli validate --pedantic --no-net "$share/metainfo/io.github.bindle.bindle.metainfo.xml" \
  >"$scratch/appstream-pedantic.log" 2>&1; then
  pass "appstreamcli validate --pedantic: the metainfo"
else
  fail "appstreamcli validate --pedantic:"
  cat "$scratch/appstream-pedantic.log" >&2
fi
mkdir -p "$scratch/mime/packages"
cp "$share/mime/packages/bindle.xml" "$scratch/mime/packages/"
# (update-mime-database notes on standard error that the scratch folder is not searched.)
if update-mime-database "$scratch/mime" 2>"$scratch/mime.err" && [ -f "$scratch/mime/application/x-xcode-project.xml" ] &&
  grep -q ':application/x-xcode-project:project.pbxproj' "$scratch/mime/globs2"; then
  pass "update-mime-database: project.pbxproj is application/x-xcode-project"
else
  fail "the MIME type: $(cat "$scratch/mime.err")"
fi

if python3 - "$share/icons/hicolor" "$repo/dist/macos/Info.plist.in" <<'EOF'; then
import pathlib, plistlib, re, struct, sys

status = 0
for png in sorted(pathlib.Path(sys.argv[1]).glob("*x*/apps/bindle.png")):
    data = png.read_bytes()
    width, height = struct.unpack(">II", data[16:24])
    if data[:8] != b"\x89PNG\r\n\x1a\n" or f"{width}x{height}" != png.parts[-3]:
        print(f"{png}: {width}x{height}, not {png.parts[-3]}", file=sys.stderr)
        status = 1

# The bundle's Info.plist as CMake makes it from the template.
text = re.sub(r"\$\{(\w+)\}", lambda m: "X" + m.group(1), pathlib.Path(sys.argv[2]).read_text())
info = plistlib.loads(text.encode())
packages = {ext for t in info["CFBundleDocumentTypes"] if t.get("LSTypeIsPackage")
            for ext in t.get("CFBundleTypeExtensions", [])}
if packages != {"xcodeproj", "xcode", "pbproj"} or info["CFBundleExecutable"] != "XMACOSX_BUNDLE_EXECUTABLE_NAME":
    print(f"Info.plist: package types {sorted(packages)}", file=sys.stderr)
    status = 1
sys.exit(status)
EOF
  pass "the icons' sizes, and the bundle's document types"
else
  fail "the icons or the bundle's Info.plist"
fi

if [ "$failures" -ne 0 ]; then
  echo "check-install: $failures failed" >&2
  exit 1
fi
echo "check-install: all passed"
