# bash completion for bindle-cli: its options, and project packages (.xcodeproj, .xcode and
# .pbproj folders, and the project.pbxproj inside one) for its paths.

# Whether the completion of $2 may offer $1: names beginning with "." only once one is typed.
_bindle_cli_visible() {
  [[ ${1##*/} != .* || ${2##*/} == .* ]]
}

# Folders (to go down into, packages among them) and project.pbxproj files that begin with $1.
_bindle_cli_project_paths() {
  local cur=$1 path
  COMPREPLY=()
  while IFS= read -r path; do
    _bindle_cli_visible "$path" "$cur" && COMPREPLY+=("$path")
  done < <(compgen -d -- "$cur")
  while IFS= read -r path; do
    [[ ${path##*/} == project.pbxproj && ! -d $path ]] && COMPREPLY+=("$path")
  done < <(compgen -f -- "$cur")
  compopt -o filenames 2>/dev/null
}

# Folders and files whose names end in an archive extension; after a new name, its extensions.
_bindle_cli_archive_paths() {
  local cur=$1 path
  COMPREPLY=()
  while IFS= read -r path; do
    _bindle_cli_visible "$path" "$cur" || continue
    if [[ -d $path ]]; then
      COMPREPLY+=("$path")
    else
      case $path in
        *.zip | *.tar | *.tar.gz | *.tgz | *.tar.bz2 | *.tbz2 | *.tbz | *.tar.xz | *.txz | *.tar.zst | *.tzst)
          COMPREPLY+=("$path")
          ;;
      esac
    fi
  done < <(compgen -f -- "$cur")
  if [[ -n $cur && ${cur##*/} != *.* && ! -d $cur ]]; then
    COMPREPLY+=("$cur.zip" "$cur.tar" "$cur.tar.gz" "$cur.tar.bz2" "$cur.tar.xz" "$cur.tar.zst")
  fi
  compopt -o filenames 2>/dev/null
}

# Any file (a report, a property list).
_bindle_cli_any_paths() {
  local cur=$1 path
  COMPREPLY=()
  while IFS= read -r path; do
    _bindle_cli_visible "$path" "$cur" && COMPREPLY+=("$path")
  done < <(compgen -f -- "$cur")
  compopt -o filenames 2>/dev/null
}

_bindle_cli() {
  local cur prev words cword split=false
  if declare -F _init_completion >/dev/null; then
    _init_completion -s || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
  fi

  case $prev in
    --report)
      _bindle_cli_any_paths "$cur"
      [[ -z $cur ]] && COMPREPLY+=(-)
      return
      ;;
    --archive)
      _bindle_cli_archive_paths "$cur"
      return
      ;;
    --json | --exclude-from)
      _bindle_cli_any_paths "$cur"
      return
      ;;
    -o | --output)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --exclude)
      return
      ;;
    --level)
      mapfile -t COMPREPLY < <(compgen -W "$(seq 0 19)" -- "$cur")
      return
      ;;
    -j | --jobs)
      local cores
      cores=$(getconf _NPROCESSORS_ONLN 2>/dev/null) || cores=8
      mapfile -t COMPREPLY < <(compgen -W "$(seq 1 "$cores")" -- "$cur")
      return
      ;;
    -h | --help | --version)
      return
      ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    local options="--tree -n --dry-run --report -q --quiet -v --verbose --refresh -j --jobs
                   --archive -o --output --update --exclude --exclude-from --list -0 --null
                   --level -L --dereference --json -h --help --version"
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  _bindle_cli_project_paths "$cur"
}

complete -F _bindle_cli bindle-cli
