#!/usr/bin/env bash
# Configures and builds into build/ (or $ORVELIN_BUILD_DIR), using ccache when installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELIN_BUILD_DIR:-$root/build}"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_SLOPPINESS=time_macros
    export CCACHE_BASEDIR="$root"
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
cmake --build "$build" -j"$(nproc)"
