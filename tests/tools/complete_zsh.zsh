# Prints, one a line, the matches that zsh's completion offers for a command line, as a user
# pressing Tab at its end would get them. Runs an interactive zsh on a pseudo-terminal with
# the completion functions of FOLDER first in its fpath, and records every match added.
#
#   zsh complete_zsh.zsh FOLDER 'bindle-cli --dr'
zmodload zsh/zpty || exit 1
zpty shell zsh -f -i
zpty -w shell "fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a found
  builtin compadd -A found "$@"
  local match; for match in $found; do print -r -- "<match>$match</match>"; done
  builtin compadd "$@"
}'
# The markers are split in the commands so that only their output matches.
zpty -w shell "print -r -- '<rea''dy>'"
zpty -r shell line '*<ready>*'
zpty -w -n shell "$2"$'\t'
zpty -w shell $'\C-u'"print -r -- '<do''ne>'"
zpty -r shell out '*<done>*'
zpty -d shell
print -r -- "${out//$'\r'/}" | grep -o '<match>[^<]*</match>' | sed 's|<match>\(.*\)</match>|\1|'
