#!/usr/bin/env bash
# Makes every download with a key of the tests' own and checks each as people
# will get it (tests/packaging): the Linux tarball and Debian package, and,
# called by scripts/windows-test.sh with its Wine prefix, the two zips, signed
# with a throwaway certificate; and, called by scripts/arm64-test.sh, the
# 64-bit Arm tarball.
#   scripts/package-test.sh linux
#   scripts/package-test.sh windows
#   scripts/package-test.sh arm64
# The build trees are build/package-linux, build/package-windows and
# build/package-arm64; the packages land in their package/ folders. The Windows test runs on the caller's
# WINEPREFIX and Wine server when given one (scripts/windows-test.sh does), on
# a prefix and server of its own in build/package-windows otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

readonly linux_dir=build/package-linux windows_dir=build/package-windows
readonly arm64_dir=build/package-arm64

# A key made for these trees alone, kept in the Linux tree's cache for later
# runs and shared with the Windows tree, whose report the Linux tool decodes.
# Not the example key, which the package targets refuse, and no fixed key
# either: nobody knows it, so no download made here is of use outside the
# tests.
random_text() { LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c "$1" || true; }
test_key=$(sed -n 's/^FINGERPRINT_KEY:STRING=//p' "$linux_dir/CMakeCache.txt" 2>/dev/null || true)
if [[ ! $test_key =~ ^[A-Za-z0-9]{34}$ ]] ||
  grep -q "\"$test_key\"" cmake/Settings.cmake; then
  test_key=$(random_text 34)
fi

# The Linux tree also serves the Windows test: its fingerprint-inspect decodes
# the Windows program's report with the same key.
build_linux() {
  echo "==> $linux_dir: release build with a key of its own"
  cmake --preset release -B "$linux_dir" -DFINGERPRINT_KEY="$test_key" >/dev/null
  cmake --build "$linux_dir" --target hostfingerprint fingerprint-inspect hf_deb_files \
    hostfingerprint_notices fingerprint-inspect_notices
}

case ${1:-} in
  linux)
    install_deps --test
    build_linux
    ctest --test-dir "$linux_dir" -L packaging --output-on-failure --no-tests=error
    ;;
  windows)
    install_deps --test
    scripts/build-openssl-mingw.sh >/dev/null
    scripts/build-libarchive.sh mingw >/dev/null
    if [[ -z ${WINEPREFIX:-} ]]; then
      export WINEPREFIX="$PWD/$windows_dir/wineprefix" WINEDEBUG=-all
      mkdir -p "$windows_dir"
      start_wine_server
      trap stop_wine_server EXIT
    fi
    build_linux
    # The zips are signed with a throwaway certificate made anew for each run.
    # Its password lives in this environment only, as a vendor's would; the
    # spaces, quotes and shell characters show that nothing on the way
    # mangles it.
    SIGN_PASSWORD="$(random_text 24) it's \"quoted\" \$HOME;\`x\`"
    export SIGN_PASSWORD HF_SIGN_IDENTITY=$PWD/$windows_dir/signing
    tests/packaging/make_signing_identity.sh "$HF_SIGN_IDENTITY"
    echo "==> $windows_dir: Windows build with the same key, signed"
    cmake --preset windows -B "$windows_dir" -DFINGERPRINT_KEY="$test_key" \
      -DHF_NATIVE_BUILD_DIR="$PWD/$linux_dir" -DSIGN_PKCS12="$HF_SIGN_IDENTITY/signing.p12" \
      >/dev/null
    cmake --build "$windows_dir" --target hostfingerprint fingerprint-inspect \
      hostfingerprint_notices fingerprint-inspect_notices
    ctest --test-dir "$windows_dir" -L packaging --output-on-failure --no-tests=error
    ;;
  arm64)
    install_deps --test
    echo "==> $arm64_dir: 64-bit Arm release build with the Linux tree's key"
    cmake --preset release-arm64 -B "$arm64_dir" -DFINGERPRINT_KEY="$test_key" >/dev/null
    cmake --build "$arm64_dir" --target hostfingerprint hostfingerprint_notices
    ctest --test-dir "$arm64_dir" -L packaging --output-on-failure --no-tests=error
    ;;
  *)
    echo "usage: $0 linux|windows|arm64" >&2
    exit 2
    ;;
esac
