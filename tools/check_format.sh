#!/usr/bin/env bash
# Fails when a C++ file of the repository is not as clang-format 14 (Debian 12's) formats it, naming
# each such file; with --fix it formats them instead. Other versions of clang-format lay some
# constructs out differently, so only version 14 is used.
set -euo pipefail
. "$(dirname "$0")/support/script_arguments.sh"
take_arguments "Usage: check_format.sh [--fix]
Names every C++ file of the repository that is not as clang-format 14 lays it out, and fails if there
is one; with --fix it formats them instead." "none --fix" -- "$@"
cd "$(dirname "$0")/.."

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q "version 14\."; then
    format=$candidate
    break
  fi
done
if [ -z "$format" ]; then
  echo "check_format: clang-format 14 is needed (Debian 12's clang-format-14)" >&2
  exit 1
fi

if [ "${1:-}" = "--fix" ]; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 -n 50 -P "$(nproc)" "$format" -i
  exit 0
fi
# Many files to one run (one run per file takes minutes), one run after the other: runs side by side
# writing into one pipe garble each other's lines now and then.
mapfile -t unformatted < <(git ls-files -z '*.cpp' '*.h' |
  xargs -0 -n 100 "$format" --dry-run --ferror-limit=1 2>&1 |
  sed -n 's/^\([^ :]*\):[0-9]*:[0-9]*: \(warning\|error\): .*/\1/p' | sort -u)
if [ ${#unformatted[@]} -ne 0 ]; then
  printf '%s: not formatted as clang-format 14 formats it\n' "${unformatted[@]}" >&2
  echo "check_format: tools/check_format.sh --fix formats them" >&2
  exit 1
fi
