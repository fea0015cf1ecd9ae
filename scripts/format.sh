#!/usr/bin/env bash
# Checks that every C++ source follows .clang-format (the default, for CI), or with
# --fix rewrites them in place. The sources are the .cpp and .h files of the source
# folders: those git tracks in a checkout, and those on disk in an unpacked source
# archive; build trees (build*/) are never sources.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || scripts/install-deps.sh
folders=(shell simulation surface scene tests bench)
# Only a checkout of this tree itself: an archive unpacked inside some other
# repository would otherwise list that repository's files, or none.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  from="git"
  mapfile -t files < <(git ls-files -- "${folders[@]}" | grep -E '\.(cpp|h)$' || true)
else
  from="the source tree"
  present=()
  for folder in "${folders[@]}"; do
    [ -d "$folder" ] && present+=("$folder")
  done
  files=()
  if [ "${#present[@]}" -gt 0 ]; then
    mapfile -t files < <(find "${present[@]}" -type d -name 'build*' -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort)
  fi
fi
# No file at all is a broken list, not a clean tree; clang-format given none would
# also read standard input instead.
if [ "${#files[@]}" -eq 0 ]; then
  echo "format: no C++ sources found (from $from, in ${folders[*]})" >&2
  exit 1
fi
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files follow .clang-format"
fi
