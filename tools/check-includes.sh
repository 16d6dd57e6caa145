#!/usr/bin/env bash
# Checks that includes and targets point one way: the program (nuance_server/) builds on
# its utils/, the framework (helm/) and the engine (speech_engine/); the framework and the
# engine include nothing of the program's, and utils/ includes only what its target
# (nuance_utils) links. Lists every include that breaks a rule; status 1 if any does.
set -euo pipefail
cd "$(dirname "$0")/.."

# A folder, then the folders whose headers its quoted includes may name.
rules=(
  "helm/utils:helm/utils"
  "helm/servicemgr:helm/servicemgr helm/utils"
  "utils:utils helm/utils"
  "speech_engine:speech_engine"
)
# utils/ may include HelmUtils' headers only while its target links HelmUtils.
utils_link='target_link_libraries(nuance_utils INTERFACE HelmUtils)'

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t all < <(git ls-files --cached --others --exclude-standard | while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
  mapfile -t all < <(find . \( -name 'build*' -o -name .git \) -prune -o -type f -print | sed 's|^\./||')
fi

# Where each header name is found: name -> space-separated paths.
declare -A where
for f in "${all[@]}"; do
  where[${f##*/}]+="$f "
done

failures=0
fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

for rule in "${rules[@]}"; do
  folder=${rule%%:*}
  read -r -a allowed <<<"${rule#*:}"
  for f in "${all[@]}"; do
    case "$f" in
      "$folder"/*) ;;
      *) continue ;;
    esac
    case "$f" in
      */third_party/*) continue ;;
    esac
    while IFS=: read -r line name; do
      paths=${where[${name##*/}]:-}
      # Not in the tree: a system header or one the build generates (the export headers).
      [ -z "$paths" ] && continue
      ok=0
      for p in $paths; do
        for a in "${allowed[@]}"; do
          [[ $p == "$a"/* ]] && ok=1
        done
      done
      [ "$ok" = 1 ] || fail "$f:$line: includes \"$name\" (${paths% }), but $folder/ may include only from: ${allowed[*]}"
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" | sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/' || true)
  done
done

grep -qF "$utils_link" utils/CMakeLists.txt || fail "utils/CMakeLists.txt: utils/ includes HelmUtils' headers, but nuance_utils does not link HelmUtils"

# The framework's targets name nothing of the program's or the engine's.
while read -r hit; do
  fail "$hit: the framework's build names the program's or the engine's sources or targets"
done < <(grep -n -E '/(utils|nuance_server|speech_engine)/|nuance_(core|utils|message_tables)|vplatform|\bve\b' \
  $(printf '%s\n' "${all[@]}" | grep -E '^helm/.*CMakeLists\.txt$') || true)

if [ "$failures" -gt 0 ]; then
  echo "$0: $failures include(s) or target(s) point the wrong way" >&2
  exit 1
fi
echo "includes: helm/ includes only helm/, utils/ only itself and HelmUtils, speech_engine/ only itself"
