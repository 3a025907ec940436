# Shared by the packaging tests; sourced, not run. They check and report with
# tests/harness.sh.
source "$(dirname "${BASH_SOURCE[0]}")/../harness.sh"
export LC_ALL=C

# require_tools TOOL...: skips the test unless every tool is installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      skip "$tool is not installed (scripts/install-deps.sh --test installs it)"
  done
}

# expect_files WHAT LISTING EXPECTED...: the LISTING (one path a line;
# directories, ending in /, are left out) names exactly the EXPECTED files.
expect_files() {
  local what=$1 listed expected
  listed=$(grep -v '/$' <<<"$2" | sort || true)
  shift 2
  expected=$(printf '%s\n' "$@" | sort)
  [[ $listed == "$expected" ]] ||
    fail "$what holds [${listed//$'\n'/ }], expected [${expected//$'\n'/ }]"
}

# make_packages BUILD_DIR LOG PACKAGE...: runs the tree's cpack, which must make
# exactly the named packages in BUILD_DIR/package (older ones are removed first).
make_packages() {
  local build_dir=$1 log=$2
  shift 2
  rm -f "$build_dir"/package/*.zip "$build_dir"/package/*.tar.gz "$build_dir"/package/*.deb
  cpack --config "$build_dir/CPackConfig.cmake" >"$log" 2>&1 || fail "cpack: $(cat "$log")"
  expect_files "cpack's output" \
    "$(cd "$build_dir/package" && find . -maxdepth 1 -type f -printf '%f\n')" "$@"
}

# expect_checksums FOLDER DOWNLOAD...: FOLDER/SHA256SUMS lists exactly the
# DOWNLOADs, and sha256sum checks every one of them.
expect_checksums() {
  local folder=$1 checked
  shift
  expect_files "SHA256SUMS" "$(sed -E 's/^[0-9a-f]{64} [ *]//' "$folder/SHA256SUMS")" "$@"
  checked=$(cd "$folder" && sha256sum --strict -c SHA256SUMS 2>&1) ||
    fail "sha256sum -c SHA256SUMS in $folder: $checked"
}

# expect_notices MAP NOTICES BUILD_DIR: every file the link MAP shows taken
# into the program from outside BUILD_DIR (an archive a member came from, an
# object loaded) is named on a "Linked:" line of the NOTICES a download
# carries. Read from the map here, apart from the generator that wrote them,
# so that a library linked without its notice fails.
expect_notices() {
  local map=$1 notices=$2 build_dir=$3 linked named file missing=()
  [[ -f $map ]] || fail "no link map $map"
  [[ -f $notices ]] || fail "no notices $notices"
  linked=$(
    {
      sed -n 's/^\(\/[^ (]*\.a\)(.*)$/\1/p' "$map"
      sed -n 's/^LOAD \(\/.*\.o\)$/\1/p' "$map"
    } | sort -u
  )
  # "Linked: a.a, b.o" in the notices; " PACKAGE VERSION (a.a, b.o):" in a
  # Debian copyright file.
  named=$(sed -n -e 's/\r$//' -e 's/^Linked: //p' -e 's/^ [^ ]* [^ ]* (\(.*\)):$/\1/p' "$notices" |
    tr ',' '\n' | sed 's/^ *//')
  while read -r file; do
    [[ -n $file && $file != "$build_dir"/* ]] || continue
    grep -qxF "$(basename "$file")" <<<"$named" || missing+=("$file")
  done <<<"$linked"
  ((${#missing[@]} == 0)) || fail "linked without a notice: ${missing[*]}"
  [[ -n $named ]] || fail "the notices name no linked file"
}
