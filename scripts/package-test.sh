#!/usr/bin/env bash
# Makes every download with a key of the tests' own and checks each as people
# will get it (tests/packaging): the Linux tarball and Debian package, and,
# called by scripts/windows-test.sh with its Wine prefix, the two zips.
#   scripts/package-test.sh linux
#   scripts/package-test.sh windows     (needs WINEPREFIX and the cross-built OpenSSL)
# The build trees are build/package-linux and build/package-windows; the
# packages land in their package/ folders.
set -euo pipefail
cd "$(dirname "$0")/.."

# Not the example key, which the package targets refuse. Not a secret either:
# what is packaged here is for the tests only.
readonly test_key=PackagingTestKey0123456789abcdefgh
readonly linux_dir=build/package-linux windows_dir=build/package-windows

# The Linux tree also serves the Windows test: its fingerprint-inspect decodes
# the Windows program's report with the same key.
build_linux() {
  echo "==> $linux_dir: release build with the packaging test key"
  cmake --preset release -B "$linux_dir" -DFINGERPRINT_KEY="$test_key" >/dev/null
  cmake --build "$linux_dir" --target hostfingerprint fingerprint-inspect hf_deb_files
}

case ${1:-} in
  linux)
    build_linux
    ctest --test-dir "$linux_dir" -L packaging --output-on-failure --no-tests=error
    ;;
  windows)
    [[ -n ${WINEPREFIX:-} ]] || { echo "WINEPREFIX is not set: run scripts/windows-test.sh" >&2; exit 2; }
    build_linux
    echo "==> $windows_dir: Windows build with the packaging test key"
    cmake --preset windows -B "$windows_dir" -DFINGERPRINT_KEY="$test_key" \
      -DHF_NATIVE_BUILD_DIR="$PWD/$linux_dir" >/dev/null
    cmake --build "$windows_dir" --target hostfingerprint fingerprint-inspect
    ctest --test-dir "$windows_dir" -L packaging --output-on-failure --no-tests=error
    ;;
  *)
    echo "usage: $0 linux|windows" >&2
    exit 2
    ;;
esac
