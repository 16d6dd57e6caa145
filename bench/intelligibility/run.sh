#!/usr/bin/env bash
# Intelligibility benchmark: every English voice of the engine, eSpeak NG and flite
# speak the navigation prompts of prompts.tsv; pocketsphinx (US English model)
# transcribes them; prints the word error rate per voice beside the milliseconds per
# prompt and the real-time factor. Installs pocketsphinx when it is missing.
#
#   bench/intelligibility/run.sh [BUILD_DIR [SUBJECT_PREFIX]]
# BUILD_DIR defaults to build/; a prefix (e.g. "engine-") limits the run to those voices.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
bash "$here/setup.sh"

cmake --build "$build" --target intelligibility_render >/dev/null
# VOICES_DIR renders the engine's voices from another voice data tree (to try a choice).
out=$(mktemp -d "${TMPDIR:-/tmp}/intelligibility.XXXXXX")
trap 'rm -rf "$out"' EXIT

echo "Rendering $(grep -c $'\t' "$here/prompts.tsv") prompts per voice ..."
"$build/bin/intelligibility_render" "$here/prompts.tsv" "$out/audio" "${VOICES_DIR:-$root/voices}" "${2:-}"

model=/usr/share/pocketsphinx/model/en-us
echo "Transcribing ..."
while IFS=$'\t' read -r subject _; do
  ls "$out/audio/$subject" | sed -n 's/\.wav$//p' | sed "s|^|$subject/|" >> "$out/all.ctl"
done < "$out/audio/subjects.tsv"
# Each prompt is normalised on its own (-cmn batch), so that a result does not depend on
# the prompts transcribed before it.
pocketsphinx_batch -adcin yes -adchdr 44 -cepdir "$out/audio" -cepext .wav -ctl "$out/all.ctl" \
  -hmm "$model/en-us" -lm "$model/en-us.lm.bin" -dict "$model/cmudict-en-us.dict" \
  -cmn batch -hyp "$out/all.hyp" -logfn "$out/pocketsphinx.log"

python3 "$here/score.py" "$here/prompts.tsv" "$out/audio/subjects.tsv" "$out/all.ctl" "$out/all.hyp"
