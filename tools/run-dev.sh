#!/usr/bin/env bash
# Installs what is missing, builds, and starts the service with config/dev.ini.
# Audio goes to the default ALSA device; on a machine without a sound card it goes to
# out/announcement.wav instead, which any player can open.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

mkdir -p out
if aplay -l 2>/dev/null | grep -q '^card '; then
  alsa_conf=$root/config/alsa-default.conf
else
  alsa_conf=$root/out/alsa-file.conf
  sed "s|@OUT@|$root/out/announcement.wav|" config/alsa-file.conf.in > "$alsa_conf"
  echo "No sound card: speech is written to $root/out/announcement.wav;" \
       "stop the service (Ctrl+C) to complete the file, then play it with any player." >&2
fi

exec build/bin/VizoroRaroze --config config/dev.ini \
  --set "nuance/voice_engine_install_path=$root/voices" \
  --set "framework/alsa_config=$alsa_conf" \
  --set "framework/initial_values=$root/config/dev-values.ini" "$@"
