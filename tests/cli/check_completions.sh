#!/usr/bin/env bash
# The generated shell completions: bash's completes commands, options and
# file names as a user's Tab would (with the bash-completion package's own
# helpers); zsh's is read by zsh without a syntax error.
#
#   check_completions.sh BASH_COMPLETION ZSH_COMPLETION
set -euo pipefail
bash_script=$1
zsh_script=$2

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$bash_script"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/logs"
touch "$folder/token"

# What Tab offers after the words given, the last one being completed.
offers() {
  COMP_WORDS=(corvanel-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _corvanel_cli corvanel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failed=0
expect() {
  local expected=$1
  shift
  local got
  got=$(offers "$@")
  if [ "$got" != "$expected" ]; then
    echo "corvanel-cli $* <Tab>: expected '$expected', got '$got'" >&2
    failed=1
  fi
}

expect "push" pu
expect "crawl" cr
expect "--token --token-file" push --tok
expect "--site --sitemap --sitemap-limit --sitemap-out" crawl --si
expect "--serve" demo --se
expect "$folder/logs" push --log-dir "$folder/"
expect "$folder/logs $folder/token" push --token-file "$folder/"
expect "" push --site ""

zsh -n "$zsh_script" || failed=1
[ $failed -eq 0 ] && echo "completions: every case offered what a user expects"
exit $failed
