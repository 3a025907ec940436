#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS]   default 30 seconds per target
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
shopt -s nullglob
for fuzzer in build/fuzz/tests/fuzz/fuzz_*; do
  [[ -x "$fuzzer" ]] || continue
  name=$(basename "$fuzzer")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "==> $name for ${seconds}s"
  seeds=()
  [[ -d "tests/fuzz/seeds/${name#fuzz_}" ]] && seeds+=("tests/fuzz/seeds/${name#fuzz_}")
  # Files that Outlook and Exchange wrote: .msg and TNEF, their RTF within.
  [[ $name == fuzz_outlook_* ]] && seeds+=("tests/inspect/fixtures/outlook")
  # Outlook data files: make_pst.py's planted set, written here (readpst and
  # pffexport read each first, as in the tests).
  if [[ $name == fuzz_outlook_pst ]]; then
    rm -rf build/fuzz/pst_seeds
    if python3 tests/inspect/make_pst.py build/fuzz/pst_seeds >/dev/null; then
      seeds+=("build/fuzz/pst_seeds")
    else
      echo "make_pst.py wrote no seeds (are readpst and pffexport installed?)"
    fi
  fi
  # Archives that zip, tar, gzip, bzip2 and xz write, made afresh.
  if [[ $name == fuzz_archive_entries ]]; then
    python3 tests/fuzz/make_archive_seeds.py build/fuzz/seeds/archive_entries
    seeds+=("build/fuzz/seeds/archive_entries" "tests/inspect/fixtures/documents"
      "tests/inspect/fixtures/outlook")
  fi
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 | tail -n 12
done
