#!/usr/bin/env bash
# Checks that our own C and C++ sources are formatted as .clang-format says, with
# clang-format 14 (Debian 12's clang-format-14; tools/setup.sh installs it).
#   tools/check-format.sh          lists every place that differs; status 1 if any does
#   tools/check-format.sh --fix    formats those files in place instead
# Left out: code taken from elsewhere (third_party/), whose
# style is its authors', and the enumeration name tables (nuance_server/gen/*Enums.cpp),
# whose one-entry-per-line shape is the generator's.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format-14}
fix=0
case "${1:-}" in
  "") ;;
  --fix) fix=1 ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

if ! command -v "$clang_format" >/dev/null; then
  echo "$0: $clang_format not found (bash tools/setup.sh installs it)" >&2
  exit 1
fi

# C++ headers without an extension, which no pattern below would find.
extensionless=(utils/DataValue)

list_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Tracked files and new ones not yet added, but nothing .gitignore names (build trees).
    git ls-files --cached --others --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' "${extensionless[@]}"
  else
    find . \( -name 'build*' -o -name .git \) -prune -o \
         -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print |
      sed 's|^\./||'
    printf '%s\n' "${extensionless[@]}"
  fi
}

mapfile -t files < <(list_sources | sort -u |
  grep -v -e '^third_party/' -e '^nuance_server/gen/[^/]*Enums\.cpp$' |
  while read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)

if [ "$fix" = 1 ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi
if ! "$clang_format" --dry-run -Werror "${files[@]}"; then
  echo "$0: the places above differ from .clang-format; tools/check-format.sh --fix formats them" >&2
  exit 1
fi
echo "format: ${#files[@]} files match .clang-format"
