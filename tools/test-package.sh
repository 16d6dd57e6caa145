#!/usr/bin/env bash
# Builds the Debian package (tools/build-deb.sh: dpkg-buildpackage, then lintian, which
# fails on any error or warning not overridden), unpacks it into a scratch root and checks
# it as installed: every ELF file resolves each library the package ships from the
# package's own folders and every other one from the system; binaries are stripped, with
# their debug symbols in the -dbgsym package; the configuration is a conffile; and the
# installed service, run with the installed configuration (its paths moved into the scratch
# root), speaks a text from vizoro-say into a file PCM.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

failed=0
passed=0
check() { # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else echo "FAILED: $1" >&2; failed=$((failed + 1)); fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
log=$scratch/build.log
echo "building the package"
if ! bash tools/build-deb.sh > "$log" 2>&1; then
  tail -n 60 "$log"
  echo "0 passed, 1 failed"
  exit 1
fi
sed -n '/^lintian:$/,$p' "$log"
deb=$(ls build-deb/vizoro-raroze_*.deb)
dbgsym=$(ls build-deb/vizoro-raroze-dbgsym_*.deb)
echo "package: $deb ($(dpkg-deb -f "$deb" Installed-Size) KiB installed), debug symbols: $dbgsym"

tree=$scratch/root
dpkg-deb -x "$deb" "$tree"
dpkg-deb -e "$deb" "$scratch/DEBIAN"

# Libraries: what the package ships is found in the package, the rest on the system.
shipped_libraries() { find "$tree/usr/lib/vizoro-raroze" "$tree/usr/libexec/vizoro-raroze" -name '*.so*' -printf '%f\n'; }
resolves_from_package() {
  local ok=0 elf line name path
  local shipped
  shipped=$(shipped_libraries)
  while IFS= read -r elf; do
    while IFS= read -r line; do
      if [[ $line == *"not found"* ]]; then
        echo "$elf: $line" >&2; ok=1; continue
      fi
      [[ $line =~ ^[[:space:]]*([^[:space:]]+)\ =\>\ ([^[:space:]]+) ]] || continue
      name=${BASH_REMATCH[1]}
      path=$(realpath -m "${BASH_REMATCH[2]}")
      if grep -qxF "$name" <<< "$shipped"; then
        case $path in
          "$tree"/usr/lib/vizoro-raroze/* | "$tree"/usr/libexec/vizoro-raroze/*) ;;
          *) echo "$elf: $name from $path, not from the package" >&2; ok=1 ;;
        esac
      elif [[ $path != /lib/* && $path != /usr/lib/* ]]; then
        echo "$elf: $name from $path" >&2; ok=1
      fi
    done < <(env -u LD_LIBRARY_PATH ldd "$elf" 2>&1)
  done < <(find "$tree" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF" && echo "$1"' _ {} \;)
  return $ok
}
check "every ELF file resolves its libraries from the package's folders and the system" resolves_from_package

stripped() {
  local ok=0 elf
  while IFS= read -r elf; do
    if readelf -S "$elf" | grep -q '\.debug_info'; then echo "$elf is not stripped" >&2; ok=1; fi
  done < <(find "$tree" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF" && echo "$1"' _ {} \;)
  return $ok
}
check "binaries are stripped" stripped

layout() {
  local ok=0 path
  for path in usr/bin/VizoroRaroze usr/bin/vizoro-say usr/bin/vizoro-send usr/bin/vizoro-watch \
              usr/libexec/vizoro-raroze/ve-synth usr/lib/vizoro-raroze/libve.so \
              usr/lib/vizoro-raroze/libHelmUtils.so.1 usr/lib/vizoro-raroze/libHelmServiceMgr.so.1 \
              usr/share/vizoro-raroze/voices/enu/ava.dat etc/vizoro-raroze/VizoroRaroze.ini \
              lib/systemd/system/vizoro-raroze.service \
              usr/share/man/man8/VizoroRaroze.8.gz usr/share/man/man1/vizoro-say.1.gz \
              usr/share/man/man1/vizoro-send.1.gz usr/share/man/man1/vizoro-watch.1.gz \
              usr/share/man/man5/VizoroRaroze.ini.5.gz; do
    [ -e "$tree/$path" ] || { echo "missing: /$path" >&2; ok=1; }
  done
  # No development links, and nothing of ours in the public library folders.
  if find "$tree/usr/lib" -name '*.so' -type l | grep .; then ok=1; fi
  if find "$tree/usr/lib" -maxdepth 2 -name 'lib*.so*' -not -path '*/vizoro-raroze/*' | grep .; then ok=1; fi
  grep -qx /etc/vizoro-raroze/VizoroRaroze.ini "$scratch/DEBIAN/conffiles" || { echo "VizoroRaroze.ini is no conffile" >&2; ok=1; }
  return $ok
}
check "files where Debian expects them, the configuration a conffile" layout

# The installed configuration with its paths moved into the scratch root; only the ports
# and the ALSA channel (a file PCM) are changed on the command line.
speaks() {
  local config=$scratch/VizoroRaroze.ini out=$scratch/speech.raw alsa=$scratch/alsa.conf
  sed -e "s|=/etc/vizoro-raroze/|=$tree/etc/vizoro-raroze/|" -e "s|=/usr/share/vizoro-raroze/|=$tree/usr/share/vizoro-raroze/|" \
    "$tree/etc/vizoro-raroze/VizoroRaroze.ini" > "$config"
  printf 'pcm.app_out_announcement {\n  type file\n  slave.pcm "null"\n  file "%s"\n  format "raw"\n}\n' "$out" > "$alsa"
  env -i PATH=/usr/bin:/bin "$tree/usr/bin/VizoroRaroze" --config "$config" \
    --set framework/service_port=0 --set framework/data_listen_port=0 \
    --set framework/data_listen_low_frequency_port=0 --set framework/data_publish_port=9 \
    --set framework/data_publish_low_frequency_port=9 --set "framework/alsa_config=$alsa" \
    2> "$scratch/service.log" &
  local pid=$! port="" i
  for i in $(seq 600); do
    port=$(sed -n 's/.*HTTP service transport listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$scratch/service.log")
    [ -n "$port" ] || ! kill -0 $pid 2>/dev/null && break
    sleep 0.1
  done
  local said=1 status=1
  [ -n "$port" ] && timeout 120 "$tree/usr/bin/vizoro-say" --port "$port" "Turn left" && said=0
  kill -TERM $pid 2>/dev/null || true
  wait $pid && status=0 || status=$?
  local bytes
  bytes=$(stat -c %s "$out" 2>/dev/null || echo 0)
  # About a second of speech at 22000 samples/s, 16 bit.
  if [ $said -ne 0 ] || [ $status -ne 0 ] || [ "$bytes" -lt 17600 ] || grep -q ' ERROR \|WARN unknown setting' "$scratch/service.log"; then
    echo "said=$said status=$status bytes=$bytes" >&2
    cat "$scratch/service.log" >&2
    return 1
  fi
}
check "the installed service speaks from the installed configuration" speaks

echo "package: $passed passed, $failed failed"
[ $failed -eq 0 ]
