#!/usr/bin/env bash
# Fails when a source of the build does not compile on its own, naming each with its first errors.
# The sanitizer builds of ./test compile sources in batches, where a name whose header a source
# forgets is often brought in by another source of its batch; a plain build then stops on it. So every
# source (engine, tools, tests, fuzz targets, benchmarks) is parsed alone (-fsyntax-only), as a build
# without batches compiles it, with gcc: both compilers read the same libstdc++ headers, so one finds
# what the other would, and gcc is the one that otherwise never sees the tests. .ci/run names its
# release tree, which gcc has just built without batches: its sources are not parsed again.
set -euo pipefail
. "$(dirname "$0")/support/script_arguments.sh"
take_arguments "Usage: check_sources_alone.sh
Parses every source of the build on its own (-fsyntax-only) with gcc, as a build without batches
compiles it, so that a source using a name whose header it does not include fails; names each source
that does not compile with its first errors. The tree is build/alone-gcc. KV_ALONE_TREE=<tree> names a
tree without batches built with gcc (.ci/run's build/release): its sources are left out, and that tree
compiles them instead (nothing to do when it is up to date). KV_JOBS caps the parallel jobs (all cores
by default)." "none" -- "$@"
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${KV_JOBS:-$(nproc)}
alone_tree=${KV_ALONE_TREE:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# "<source>\t<object>\t<command>" for each source of a tree's compile commands, the source relative to
# the root; the generated sources (protobuf, the built-in scripts) are left out.
compile_commands() { # <tree>
  awk -v root="$root/" -v tree="$root/$1/" '
    function unquote(text) {
      sub(/^[^:]*: "/, "", text)
      sub(/",?$/, "", text)
      gsub(/\\\\/, "\001", text)
      gsub(/\\"/, "\"", text)
      gsub(/\001/, "\\", text)
      return text
    }
    /^  "command": / { command = unquote($0) }
    /^  "file": / {
      file = unquote($0)
      if (index(file, root) != 1 || index(file, tree) == 1) next
      object = command
      sub(/.* -o /, "", object)
      sub(/ .*/, "", object)
      printf "%s\t%s\t%s\n", substr(file, length(root) + 1), object, command
    }' "$1/compile_commands.json"
}

# A tree of every target, tests and benchmarks too, without batches; the tests keep the precompiled
# GoogleTest header that every build forces into them. The generated headers and that precompiled
# header are made first.
prepare() { # <tree> <C compiler> <C++ compiler>
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON \
    -DCMAKE_C_COMPILER="$2" -DCMAKE_CXX_COMPILER="$3" >/dev/null
  local outputs
  mapfile -t outputs < <(ninja -C "$1" -t targets all |
    sed -n -e 's/^\([^:]*\): CUSTOM_COMMAND$/\1/p' -e 's/^\([^:]*cmake_pch\.hxx\.[gp]ch\): .*/\1/p' | grep -v '\.util$')
  ninja -C "$1" -j "$jobs" "${outputs[@]}" >"$scratch/prepare.log" 2>&1 || {
    cat "$scratch/prepare.log"
    exit 1
  }
}

# The sources of the tree KV_ALONE_TREE names, a tree without batches, when its compiler is the one
# given (as CMake names it): that tree compiles them (nothing to do when it is up to date), and the
# ones it fails on are named at the end.
compiled_alone() { # <compiler id>
  [ -n "$alone_tree" ] || return 0
  grep -qs "CMAKE_CXX_COMPILER_ID \"$1\"" "$alone_tree"/CMakeFiles/*/CMakeCXXCompiler.cmake || return 0
  compile_commands "$alone_tree" >"$scratch/alone"
  local objects
  mapfile -t objects < <(cut -f2 "$scratch/alone")
  [ ${#objects[@]} -gt 0 ] || return 0
  ninja -C "$alone_tree" -k 0 -j "$jobs" "${objects[@]}" >"$scratch/alone.log" 2>&1 ||
    { grep -E '^FAILED:|error' "$scratch/alone.log" || tail -n 20 "$scratch/alone.log"; } >"$scratch/alone_failed"
  cut -f1 "$scratch/alone"
}

# The named tree first: once it says so, this script has done with that tree (.ci/run waits for that
# line before it runs the documents' commands, which build it too).
compiled_alone GNU >"$scratch/left"
[ -z "$alone_tree" ] || echo "check_sources_alone: $(wc -l <"$scratch/left") sources compiled alone in $alone_tree"

# "<tree>\t<source>\t<command>" for each parse.
tree=build/alone-gcc
prepare "$tree" gcc g++
compile_commands "$tree" | awk -F'\t' -v tree="$tree" -v left="$scratch/left" '
  BEGIN { while ((getline line < left) > 0) done[line] = 1 }
  !($1 in done) { printf "%s\t%s\t%s\n", tree, $1, $3 }' >"$scratch/parses"

# Each parse writes its output to <scratch>/<line>.log and, when it fails, its line to failed.
parse() { # <scratch> <line> <tree> <command>
  (cd "$3" && eval "$4 -fsyntax-only") >"$1/$2.log" 2>&1 || echo "$2" >>"$1/failed"
}
export -f parse
awk -F'\t' -v scratch="$scratch" '{ printf "%s%c%d%c%s%c%s%c", scratch, 0, NR, 0, $1, 0, $3, 0 }' \
  "$scratch/parses" | xargs -0 -n 4 -P "$jobs" bash -c 'parse "$@"' _

echo "check_sources_alone: $(wc -l <"$scratch/parses") sources parsed alone with gcc"
status=0
if [ -f "$scratch/alone_failed" ]; then
  echo "$alone_tree does not build:"
  head -n 20 "$scratch/alone_failed" | sed 's/^/    /'
  status=1
fi
if [ -f "$scratch/failed" ]; then
  echo "These sources do not compile on their own (a header they use is not included):"
  sort -n "$scratch/failed" | while read -r line; do
    IFS=$'\t' read -r _ source _ < <(sed -n "${line}p" "$scratch/parses")
    echo "  $source:"
    { grep -m 5 'error' "$scratch/$line.log" || tail -n 5 "$scratch/$line.log"; } | sed 's/^/    /'
  done
  status=1
fi
exit $status
