#!/usr/bin/env bash
# Builds every configuration and runs all tests: the Linux debug and release
# builds (unit and system tests), the sanitizer build, the fuzz targets, the
# downloads, and the Windows executables under Wine. Stops at the first failure.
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
