#!/usr/bin/env bash
# Builds every configuration and runs all tests: the Linux debug and release
# builds (unit and system tests), the sanitizer build, the fuzz targets, the
# downloads, the Windows executables under Wine, and the 64-bit Arm program
# under qemu. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
install_deps --test

echo "==> format: clang-format --dry-run --Werror"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

run_preset() {
  local preset=$1
  echo "==> ${preset}: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
}

for preset in debug release asan; do
  run_preset "$preset"
done

scripts/fuzz.sh 30

# The Linux downloads, with a key of the tests' own.
scripts/package-test.sh linux

if [[ -x scripts/windows-test.sh ]]; then
  scripts/windows-test.sh
fi

# The 64-bit Arm program: its unit tests under qemu's user mode, one boot of
# a virtual arm64 machine, its tarball.
arm64_start=$SECONDS
scripts/arm64-test.sh
echo "==> arm64: $((SECONDS - arm64_start)) s"
