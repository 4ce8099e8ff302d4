#!/usr/bin/env bash
# Runs every command that README.md, docs/*.md and bench/README.md show in their ```sh blocks, as
# written, from the repository's root, headless; fails naming the file and line of each command that
# fails or leaves files in the working tree. Meant for a tree where the two commands have run.
set -euo pipefail

. "$(dirname "$0")/support/script_arguments.sh"
take_arguments "Usage: check_docs.sh [--list]
Runs every command that README.md, docs/*.md and bench/README.md show in their \`\`\`sh blocks, as
written, from the repository's root and without a display, after ./run and ./test have built the
release and test trees; names the file and line of each command that fails or leaves files in the
working tree, each file a document names that is not there and each link that leads nowhere. A few
commands are only checked to name something that exists, and why is printed beside them. --list
prints the commands without running them." "none --list" -- "$@"
list=0
[ "${1:-}" != --list ] || list=1
cd "$(dirname "$0")/.."

# "file<TAB>line<TAB>command" for each command: a line of a ```sh block; a line ending in "\" goes on
# in the next.
extract() {
  awk '
    FNR == 1 { inside = 0; pending = "" }
    /^[ \t]*```/ {
      if (inside) { inside = 0 } else if ($0 ~ /^[ \t]*```sh[ \t]*$/) { inside = 1 }
      next
    }
    inside {
      line = $0
      sub(/^[ \t]+/, "", line)
      if (pending == "") { if (line == "" || line ~ /^#/) next; start = FNR }
      if (line ~ /\\$/) { pending = pending substr(line, 1, length(line) - 1); next }
      printf "%s\t%d\t%s\n", FILENAME, start, pending line
      pending = ""
    }' README.md docs/*.md bench/README.md
}

# Why a command is not run here, or nothing when it is.
why_not_run() {
  case $1 in
    ./test*) echo "this check runs after ./test; running it again takes its whole time" ;;
    bench/run* | */bench/run*) echo "the benchmarks take an hour and measure nothing on a shared machine" ;;
    tests/fuzz/run-fuzzers*) echo "it builds a tree of its own and fuzzes for minutes" ;;
    "cmake -S . -B build/gcc"*)
      echo "it builds a whole tree of its own and runs every test; .ci/run compiles each of its sources" \
        "alone with gcc (the release tree and tools/check_sources_alone.sh), and links no test"
      ;;
    *KV_UPDATE_GOLDEN=1* | *--update-golden*) echo "it rewrites golden pictures" ;;
  esac
}

mapfile -t commands < <(extract)
if [ $list -eq 1 ]; then
  printf '%s\n' "${commands[@]}"
  exit 0
fi

failed=0
# Every file or folder a document names in backticks (outside code blocks) is there, in the tree or
# below assets/ (the game's own paths); a name with "*" has a match. Every relative link leads to a
# file. Names with placeholders ("<n>") and what builds make are left alone.
for file in README.md docs/*.md bench/README.md; do
  folder=$(dirname "$file")
  while IFS= read -r name; do
    case $name in build/* | /* | *"<"* | *"..."* | *:* | "~"*) continue ;; esac
    if ! compgen -G "$name" >/dev/null && ! compgen -G "assets/$name" >/dev/null; then
      echo "$file: names $name, which is not there"
      failed=1
    fi
  done < <(awk '/^[ \t]*```/ { inside = !inside; next } !inside' "$file" |
    grep -o '`[A-Za-z0-9_.*-]*/[A-Za-z0-9_.*/-]*`' | tr -d '`' | sort -u)
  while IFS= read -r link; do
    target=${link%%#*}
    [ -z "$target" ] || [ -e "$folder/$target" ] || {
      echo "$file: links to $link, which is not there"
      failed=1
    }
  done < <(grep -o '](\([^)]*\))' "$file" | sed 's/^](//; s/)$//' | grep -v '^[a-z]*://' | sort -u)
done

# Headless, with a user folder of its own, so a developer's saves and log stay untouched.
unset DISPLAY WAYLAND_DISPLAY
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data"

for entry in "${commands[@]}"; do
  IFS=$'\t' read -r file line command <<<"$entry"
  where="$file:$line"
  reason=$(why_not_run "$command")
  if [ -n "$reason" ]; then
    # What it starts must be there: the first word after the variables it sets.
    read -r -a words <<<"$command"
    program=""
    for word in "${words[@]}"; do
      [[ $word =~ ^[A-Za-z_][A-Za-z0-9_]*= ]] && continue
      program=$word
      break
    done
    if [ -x "$program" ] || command -v "$program" >/dev/null; then
      echo "not run: $where: $command ($reason)"
    else
      echo "$where: $command: $program is not there"
      failed=1
    fi
    continue
  fi
  before=$(git status --porcelain)
  echo "run: $where: $command"
  status=0
  timeout 900 bash -c "$command" >"$scratch/out" 2>&1 </dev/null || status=$?
  if [ $status -ne 0 ]; then
    echo "$where: $command: exit code $status; its last lines:"
    tail -n 15 "$scratch/out" | sed 's/^/    /'
    failed=1
  fi
  after=$(git status --porcelain)
  if [ "$before" != "$after" ]; then
    echo "$where: $command: changed the working tree:"
    diff <(echo "$before") <(echo "$after") | sed -n "s/^> /    /p" || true
    failed=1
  fi
done
exit $failed
