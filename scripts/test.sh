#!/usr/bin/env bash
# Builds everything and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELIN_BUILD_DIR:-$root/build}"
"$root/scripts/setup-debian.sh"
"$root/scripts/build.sh" -DORVELIN_BUILD_TESTS=ON
# Tests that touch the per-user data folder get a HOME of their own.
export HOME="$(mktemp -d)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
