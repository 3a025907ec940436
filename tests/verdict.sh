# How a test script reports its verdict to CTest; sourced, not run.
# Exit status: 0 passed, 1 failed, 77 skipped (CTest's SKIP_RETURN_CODE),
# always with the reason printed.

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}
