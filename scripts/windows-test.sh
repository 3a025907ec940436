#!/usr/bin/env bash
# Builds hostfingerprint.exe with mingw-w64 and tests it under Wine: the
# portable unit tests, the Windows platform layer and the executable itself,
# then makes the two zips with a test key and checks them. Called by
# scripts/test.sh; runs on its own as well.
#   scripts/windows-test.sh
# HF_WINDOWS_BUILD_DIR (default build/windows) and HF_NATIVE_BUILD_DIR (default
# build/release, the Linux build whose program and report decoder the tests
# use) choose other build trees.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
windows_dir=${HF_WINDOWS_BUILD_DIR:-build/windows}
native_dir=${HF_NATIVE_BUILD_DIR:-build/release}

install_deps --test
scripts/build-openssl-mingw.sh >/dev/null
scripts/build-libarchive.sh mingw >/dev/null

echo "==> $native_dir: the Linux executable and the report decoder for the Windows tests"
cmake --preset release -B "$native_dir" >/dev/null
cmake --build "$native_dir" --target hostfingerprint hf_decode_report

echo "==> $windows_dir: configure, build, test"
cmake --preset windows -B "$windows_dir" -DHF_NATIVE_BUILD_DIR="$PWD/$native_dir" >/dev/null
# One prefix per build tree, and one server for the whole run, set up before
# any test: the first Wine call in a new prefix spends seconds creating it and
# prints to the console.
export WINEPREFIX="$PWD/$windows_dir/wineprefix" WINEDEBUG=-all
start_wine_server
trap stop_wine_server EXIT

cmake --build "$windows_dir"
ctest --test-dir "$windows_dir" --output-on-failure --no-tests=error

# The zips, made with a key of the tests' own and run from where they were
# unpacked, on this prefix and server.
scripts/package-test.sh windows
