#!/usr/bin/env bash
# What the intelligibility benchmark needs beyond the project's own packages: the
# recogniser and its US English model.
set -euo pipefail
exec bash "$(dirname "$0")/../../tools/setup.sh" pocketsphinx pocketsphinx-en-us python3
