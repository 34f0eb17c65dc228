#!/usr/bin/env bash
# Builds a Release and starts the standalone application.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" -DORVELIN_BUILD_TESTS=OFF -DORVELIN_BUILD_BENCHMARKS=OFF
app="$(find "${ORVELIN_BUILD_DIR:-$root/build}" -type f -name Orvelin -path '*Standalone*' | head -n1)"
exec "$app"
