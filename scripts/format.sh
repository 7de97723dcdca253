#!/usr/bin/env bash
# Formats every tracked C++ file with the repository's .clang-format (the nearest one up each
# file's directory), or, with --check, fails naming each file that differs. The test suite runs
# the check (test format_check), so the tree stays formatted.
#
#   scripts/format.sh           format in place
#   scripts/format.sh --check   change nothing; exit 1 when a file differs
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
command -v "$formatter" >/dev/null || { echo "format: $formatter not found (scripts/install-deps.sh installs it)" >&2; exit 2; }
mode=(-i)
if [ "${1:-}" = "--check" ]; then mode=(--dry-run --Werror); fi
# Outside a git checkout (a source archive), every C++ file under the tree's own directories.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z -- '*.cpp' '*.cc' '*.cxx' '*.h' '*.hpp' '*.hh'; }
else
  list() { find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.cxx' \
           -o -name '*.h' -o -name '*.hpp' -o -name '*.hh' \) -print0; }
fi
if ! list | xargs -0 -r -P "$(nproc)" -n 32 "$formatter" "${mode[@]}"; then
  if [ "${mode[0]}" != "-i" ]; then
    echo "format: the files above differ from .clang-format; run scripts/format.sh" >&2
  fi
  exit 1
fi
