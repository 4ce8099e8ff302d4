# The command line of the tools that are shell scripts, sourced by them: as the compiled tools do,
# "-h" and "--help" print the usage on standard output and end with 0, and an argument the script does
# not take is named in one line on standard error, with exit code 2.
#
#   take_arguments "<usage>" "<argument the script takes>..." -- "$@"
#
# The script takes at most one argument, one of those listed ("none" stands for no argument).

take_arguments() {
  local usage=$1 allowed=$2 name
  name=$(basename "$0")
  shift 3
  refuse() {
    echo "$name: $1 ($name --help shows the usage)" >&2
    exit 2
  }
  [ $# -le 1 ] || refuse "unexpected argument '$2'"
  case "${1:-}" in
    -h | --help)
      printf '%s\n' "$usage"
      exit 0
      ;;
  esac
  local each
  for each in $allowed; do
    if [ "$each" = none ] && [ $# -eq 0 ]; then return 0; fi
    if [ $# -eq 1 ] && [ "$each" = "$1" ]; then return 0; fi
  done
  case $1 in
    -*) refuse "unknown option '$1'" ;;
    *) refuse "unexpected argument '$1'" ;;
  esac
}
