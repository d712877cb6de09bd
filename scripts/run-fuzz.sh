#!/bin/sh
# Builds the libFuzzer targets with clang in BUILD_DIR (default
# "build-fuzz") and runs each for FUZZ_SECONDS (default 10) on its seeds,
# several at a time. Fails when any target finds a crash, a leak or a hang.
set -e
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-10}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DPROJECT_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target fuzz_all
BIN="$BUILD_DIR/fuzz/bin"
SEEDS="$BUILD_DIR/fuzz/seeds"
LOGS="$BUILD_DIR/fuzz/logs"
rm -rf "$LOGS" && mkdir -p "$LOGS"
[ -d "$BIN" ] || { echo "no fuzz targets"; exit 0; }
ls "$BIN" | xargs -r -P "$(nproc)" -I{} sh -c '
    corpus=$(mktemp -d)
    mkdir -p "$2/{}"
    if "$1/{}" -max_total_time='"$FUZZ_SECONDS"' -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$3/{}-" "$corpus" "$2/{}" >"$3/{}.log" 2>&1; then
        echo "fuzz {}: ok"; rm -rf "$corpus"
    else
        echo "fuzz {}: FAILED"; tail -40 "$3/{}.log"; rm -rf "$corpus"; exit 1
    fi' _ "$BIN" "$SEEDS" "$LOGS"
