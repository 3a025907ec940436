#!/usr/bin/env bash
# Builds hostfingerprint for 64-bit Arm Linux with Debian's cross compiler and
# tests it: the unit tests under qemu-aarch64-static, the hidden-text scan,
# the static executable, and the whole program booted in a virtual arm64
# machine (qemu-system-aarch64), whose report the native decoder and
# fingerprint-inspect read; then
# makes the tarball with a test key and checks it. Called by scripts/test.sh;
# runs on its own as well.
#   scripts/arm64-test.sh
# HF_ARM64_BUILD_DIR (default build/release-arm64) and HF_NATIVE_BUILD_DIR
# (default build/release, the Linux build whose report decoder, made with the
# same key, the boot test uses) choose other build trees.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
arm64_dir=${HF_ARM64_BUILD_DIR:-build/release-arm64}
native_dir=${HF_NATIVE_BUILD_DIR:-build/release}

install_deps --test

echo "==> $native_dir: the report decoder and fingerprint-inspect for the boot test"
cmake --preset release -B "$native_dir" >/dev/null
cmake --build "$native_dir" --target hf_decode_report fingerprint-inspect

echo "==> $arm64_dir: configure, build, test"
cmake --preset release-arm64 -B "$arm64_dir" -DHF_NATIVE_BUILD_DIR="$PWD/$native_dir" >/dev/null
cmake --build "$arm64_dir"
ctest --test-dir "$arm64_dir" --output-on-failure --no-tests=error

# The tarball, made with a key of the tests' own.
scripts/package-test.sh arm64
