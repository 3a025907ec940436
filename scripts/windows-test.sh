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
windows_dir=${HF_WINDOWS_BUILD_DIR:-build/windows}
native_dir=${HF_NATIVE_BUILD_DIR:-build/release}

scripts/install-deps.sh --test
scripts/build-openssl-mingw.sh >/dev/null

echo "==> $native_dir: the Linux executable and the report decoder for the Windows tests"
cmake --preset release -B "$native_dir" >/dev/null
cmake --build "$native_dir" --target hostfingerprint hf_decode_report

echo "==> $windows_dir: configure, build, test"
cmake --preset windows -B "$windows_dir" -DHF_NATIVE_BUILD_DIR="$PWD/$native_dir" >/dev/null
export WINEPREFIX="$PWD/$windows_dir/wineprefix" WINEDEBUG=-all
# The first Wine call in a new prefix spends seconds creating it and prints to
# the console; done here, it cannot disturb a test. One prefix per build tree.
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "creating the Wine prefix $WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
fi
# One server for the whole run instead of one per test, and the prefix's
# background processes (services, devices) started by a Wine call of our own.
# Their streams must not be a test's: a process that inherits the pipe a test
# reads keeps it from ending (a GoogleTest discovery then times out).
wineserver -p </dev/null >/dev/null 2>&1 || true  # already running: that one serves
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot </dev/null >/dev/null 2>&1

cmake --build "$windows_dir"
ctest --test-dir "$windows_dir" --output-on-failure --no-tests=error

# The zips, made with a key of the tests' own and run from where they were
# unpacked, on this prefix and server.
scripts/package-test.sh windows
