#!/usr/bin/env bash
# Builds the Debian package from the tree with Debian's own tools (dpkg-buildpackage and
# debhelper over CMake, without the tests) and checks it with lintian:
#   build-deb/vizoro-raroze_VERSION_ARCH.deb and its -dbgsym package.
# The tree's files (committed or not, less what git ignores) are built in a copy, so that
# the build leaves nothing in the tree. Install with: sudo apt install ./build-deb/vizoro-raroze_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-deb

bash tools/setup.sh
bash tools/setup.sh debhelper dpkg-dev lintian

rm -rf "$out"
mkdir -p "$out/src"
git ls-files -z --cached --others --exclude-standard \
  | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
  | tar --null -T - -cf - | tar -xf - -C "$out/src"

# Debian's own compiler, whatever the caller's environment names: the sanitizer steps of
# tools/test.sh name clang, whose DWARF 5 Debian 12's dwz cannot read.
unset CC CXX

# ccache, where there is one, keeps a rebuild of an unchanged tree short.
cmake_args=""
if command -v ccache >/dev/null; then
  cmake_args="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  export CCACHE_BASEDIR=$out/src
fi
(cd "$out/src" && VIZORO_CMAKE_ARGS="$cmake_args" DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
   dpkg-buildpackage -b -us -uc)

cd "$out"
ls -1 ./*.deb
# Errors and warnings fail the build; what is overridden says why in
# debian/*.lintian-overrides. Shown with the information tags (listing the overridden ones
# would count them as failures).
echo "lintian:"
lintian --allow-root --fail-on error,warning --display-info ./*.changes
echo "lintian: no errors or warnings ($(grep -c '^[^#]' "$root"/debian/*.lintian-overrides) overridden, each with its reason)"
