#!/usr/bin/env bash
# Builds the release executable and prints this machine's fingerprint.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target hostfingerprint >/dev/null
exec build/release/hostfingerprint
