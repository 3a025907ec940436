#!/usr/bin/env bash
# Measures whole runs of the release executable against a floor: a minimal C
# program (bench/floor.c) that reads the same host sources and prints one
# line. A run takes a few milliseconds, below what wall-clock timing on a
# shared machine can resolve, so this counts the instructions the whole process
# executes with callgrind (the same count run after run) and takes the peak
# resident set size from GNU time. It is run by hand and asserts nothing about
# time; it stops only when the executable is not what it must be (not static,
# or reading a file it has no business reading).
#
#   scripts/bench.sh              every section
#   scripts/bench.sh linux        the native Linux executable
#   scripts/bench.sh wine         hostfingerprint.exe under Wine against wmic
#   scripts/bench.sh archive      fingerprint-inspect match and group over a
#                                 generated archive, against grep
#   scripts/bench.sh mbox         fingerprint-inspect group over a generated
#                                 1 GB mbox, against grep
#
# A section is a function bench_<name> listed in `sections` below; the helpers
# above them (measure, print_table, ...) are shared by all sections.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

sections=(linux wine archive mbox)

readonly release_dir=build/bench-release
readonly windows_dir=build/bench-windows
readonly wine_rounds=3 wine_runs_per_round=7
# The floors and the archive generator: bench/CMakeLists.txt.
readonly tools_dir=$release_dir/bench
readonly rss_runs=9
readonly archive_files=100000 archive_runs=7
readonly mbox_mb=1024 mbox_reports=30 mbox_runs=5
work_dir=$(mktemp -d)
readonly work_dir
trap 'rm -rf "$work_dir"' EXIT

# --- shared helpers ---------------------------------------------------------

# Rows of the current table: label, instructions, peak RSS in KiB, note.
rows=()

# measure LABEL WRAPPER BINARY: one row for a whole run of BINARY with an
# empty environment (the C library's start-up scans the environment, so the
# caller's would change the count). WRAPPER is a command prefix such as
# "unshare -n", or "" for none. The exit status goes into the note.
measure() {
  local label=$1 binary=$3
  local -a wrapper=()
  read -r -a wrapper <<<"$2"
  local status=0
  "${wrapper[@]}" env -i /usr/bin/valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    --log-file="$work_dir/callgrind.log" "$binary" >"$work_dir/stdout" 2>"$work_dir/stderr" ||
    status=$?
  local instructions
  instructions=$(awk '/Collected :/ { print $NF }' "$work_dir/callgrind.log")
  if [[ -z "$instructions" ]]; then
    echo "callgrind gave no count for $binary:" >&2
    cat "$work_dir/callgrind.log" >&2
    exit 1
  fi

  local run rss=()
  for ((run = 0; run < rss_runs; run++)); do
    "${wrapper[@]}" env -i /usr/bin/time -v -o "$work_dir/time" "$binary" >/dev/null 2>&1 || true
    rss+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work_dir/time")")
  done
  local median
  median=$(printf '%s\n' "${rss[@]}" | sort -n | sed -n "$((rss_runs / 2 + 1))p")

  local note="exit $status"
  if ((status != 0)); then
    note+=": $(head -c 100 "$work_dir/stderr" | head -n 1)"
  fi
  rows+=("$label|$instructions|$median|$note")
}

# print_table: the rows, each with its ratio to the first row (the floor).
print_table() {
  printf '%s\n' "${rows[@]}" | awk -F'|' '
    NR == 1 { base_ir = $2; base_rss = $3 }
    { rows[NR] = $0; label[NR] = $1; ir[NR] = $2; rss[NR] = $3; note[NR] = $4 }
    END {
      printf "%-38s %12s %7s %11s %7s  %s\n", "", "instructions", "ratio", "peak RSS", "ratio", "run"
      for (i = 1; i <= NR; i++) {
        printf "%-38s %12d %6.2fx %8d KiB %6.2fx  %s\n", label[i], ir[i], ir[i] / base_ir,
               rss[i], rss[i] / base_rss, note[i]
      }
    }'
  rows=()
}

# check_static BINARY: no program interpreter and no shared library, so the
# executable runs as copied onto any x86-64 Linux.
check_static() {
  local binary=$1 parts
  parts=$(dynamic_parts "$binary")
  if [[ -n $parts ]]; then
    echo "FAIL: $binary is not static:" >&2
    echo "$parts" >&2
    exit 1
  fi
  local kind=static
  if readelf -hW "$binary" | grep -q 'Type:.*DYN'; then
    kind=static-pie
  fi
  echo "$binary: $kind, no interpreter, no shared libraries, $(stat -c %s "$binary") bytes"
}

# check_file_access BINARY: the paths a run touches, and no other process
# started. A configuration file (OpenSSL's openssl.cnf above all) would be a
# read the program must not make.
check_file_access() {
  local binary=$1
  strace -f -qq -e trace=%file,%process -o "$work_dir/strace" "$binary" >/dev/null 2>&1 || true
  echo "files a run touches, in order (C library start-up included):"
  awk '$2 !~ /^(execve|exit_group)\(/ && match($0, /"\/[^"]*"/) {
    call = $2; sub(/\(.*/, "", call)
    result = $0; sub(/.* = /, "", result); sub(/ \(.*/, "", result); sub(/^-1 /, "", result)
    printf "  %-10s %-32s %s\n", call, substr($0, RSTART + 1, RLENGTH - 2), result
  }' "$work_dir/strace"
  if grep -v ' execve(' "$work_dir/strace" | grep -qiE '"[^"]*(ssl|\.cnf|\.conf)[^"]*"'; then
    echo "FAIL: $binary opens a configuration file." >&2
    exit 1
  fi
  if grep -qE '^[0-9]+ +(clone3?|fork|vfork)\(' "$work_dir/strace" ||
    (($(grep -c 'execve(' "$work_dir/strace") != 1)); then
    echo "FAIL: $binary starts another process or thread." >&2
    exit 1
  fi
  echo "no further process or thread, no configuration file"
}

# valgrind preloads a small library of its own into dynamic programs only;
# preload_cost measures what loading one more such library costs.
preload_cost() {
  local binary=$1 plain preloaded
  plain=$(env -i /usr/bin/valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    "$binary" 2>&1 >/dev/null | awk '/Collected :/ { print $NF }')
  preloaded=$(env -i LD_PRELOAD="$PWD/$tools_dir/empty-preload.so" /usr/bin/valgrind \
    --tool=callgrind --callgrind-out-file=/dev/null "$binary" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }')
  echo $((preloaded - plain))
}

# --- sections ---------------------------------------------------------------

bench_linux() {
  echo "=== linux: $release_dir/hostfingerprint against bench/floor.c"
  install_deps
  install_packages valgrind time strace binutils gcc
  cmake --preset release -B "$release_dir" >/dev/null
  # The floor, bench/floor.c built three ways (bench/CMakeLists.txt).
  cmake --build "$release_dir" -j2 --target hostfingerprint hf_floor_dynamic hf_floor_static \
    hf_floor_static_pie hf_empty_preload >/dev/null
  local program=$release_dir/hostfingerprint

  check_static "$program"
  check_file_access "$program"
  echo "host sources: $("$tools_dir/floor-static")"
  echo

  measure "C floor, dynamic (reference)" "" "$tools_dir/floor-dynamic"
  measure "C floor, static" "" "$tools_dir/floor-static"
  measure "C floor, static-pie" "" "$tools_dir/floor-static-pie"
  measure "hostfingerprint" "" "$program"
  if unshare -n true 2>/dev/null; then
    # A network namespace holds only a loopback device, whose address is the
    # excluded one: the run ends with the no-adapter error, so this row shows
    # what an error costs (the first throw of an exception above all).
    measure "hostfingerprint, error run (unshare -n)" "unshare -n" "$program"
  else
    echo "(error run skipped: unshare -n needs root)"
  fi
  print_table
  echo "The dynamic floor's count includes about $(preload_cost "$tools_dir/floor-dynamic")" \
    "instructions for loading valgrind's preload library (one more empty library costs that);"
  echo "static executables load none. Peak RSS is the median of $rss_runs runs."
}

# timed_runs COUNT COMMAND...: COUNT whole runs of the command, output
# discarded; prints each run's wall-clock milliseconds and exit status.
timed_runs() {
  local count=$1 run start end status
  shift
  for ((run = 0; run < count; run++)); do
    status=0
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || status=$?
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $status"
  done
}

# timing_row LABEL FILE REFERENCE_MEDIAN: median, min and max of the runs in
# FILE, the ratio of the median to the reference's, and the exit statuses.
timing_row() {
  local label=$1 file=$2 reference=$3
  sort -n "$file" | awk -v label="$label" -v reference="$reference" '
    { ms[NR] = $1; statuses[$2] = 1 }
    END {
      median = ms[int(NR / 2) + 1]
      status = ""
      for (s in statuses) status = status (status == "" ? "" : ",") s
      if (reference == 0) reference = median
      printf "%-58s %6d ms %6d ms %6d ms %6.2fx  exit %s\n", label, median, ms[1], ms[NR],
             median / reference, status
    }'
}

median_of() {
  sort -n "$1" | awk '{ ms[NR] = $1 } END { print ms[int(NR / 2) + 1] }'
}

# Under Wine a run is dominated by Wine's own start-up and by WMI, which an
# instruction count of the Windows program cannot show; so this section times
# whole runs by the clock, against the same WMI query made by Wine's own wmic
# on the same prefix and server.
bench_wine() {
  echo "=== wine: $windows_dir/hostfingerprint.exe against wmic, the same WMI query"
  install_deps --test
  scripts/build-openssl-mingw.sh >/dev/null
  cmake --preset windows -B "$windows_dir" >/dev/null
  cmake --build "$windows_dir" -j2 --target hostfingerprint >/dev/null
  # One server for all runs, as in the tests.
  export WINEPREFIX="$PWD/$windows_dir/wineprefix" WINEDEBUG=-all
  start_wine_server
  trap 'stop_wine_server; rm -rf "$work_dir"' EXIT

  local exe=$windows_dir/hostfingerprint.exe
  local -a baseline=(wine wmic path Win32_ComputerSystemProduct get UUID)
  # Runs in blocks, each after a warm-up run, and the blocks of the two
  # alternate. Alternating single runs measured worse for both here: a run
  # that directly follows the other program often took twice as long. With
  # blocks in turn, a busy moment of the machine still falls on both.
  : >"$work_dir/exe" && : >"$work_dir/wmic"
  local round
  for ((round = 0; round < wine_rounds; round++)); do
    timed_runs 1 wine "$exe" >/dev/null
    timed_runs "$wine_runs_per_round" wine "$exe" >>"$work_dir/exe"
    timed_runs 1 "${baseline[@]}" >/dev/null
    timed_runs "$wine_runs_per_round" "${baseline[@]}" >>"$work_dir/wmic"
  done
  stop_wine_server

  echo "$(wine --version), $wine_rounds rounds of $wine_runs_per_round runs each, wall clock"
  printf '%-58s %9s %9s %9s %7s\n' "" "median" "min" "max" "ratio"
  local reference
  reference=$(median_of "$work_dir/wmic")
  timing_row "${baseline[*]} (baseline)" "$work_dir/wmic" "$reference"
  timing_row "wine hostfingerprint.exe" "$work_dir/exe" "$reference"
}

# runs_in_turn RUNS NAME...: RUNS rounds in which each command, the array
# variable NAME, runs once; each run's milliseconds and status go to
# $work_dir/NAME. Alternating puts a busy moment of the machine on all of
# them rather than on one.
runs_in_turn() {
  local runs=$1 run name
  shift
  for name in "$@"; do
    : >"$work_dir/$name"
  done
  for ((run = 0; run < runs; run++)); do
    for name in "$@"; do
      local -n command=$name
      timed_runs 1 "${command[@]}" >>"$work_dir/$name"
      unset -n command
    done
  done
}

# peak_rss_mib COMMAND...: the peak resident set size of one whole run.
peak_rss_mib() {
  /usr/bin/time -v -o "$work_dir/time" "$@" >/dev/null 2>&1 || true
  awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work_dir/time"
}

# The vendor's archive: match and group read every file once, as grep does
# when it looks for the MD5Check label, so grep over the same tree is the
# floor. The files are generated with the program's own encoder
# (bench/make_archive.cpp) and read from the page cache: the first grep
# warms it, and the runs of the three alternate, so a busy moment of the
# machine falls on all of them.
bench_archive() {
  echo "=== archive: fingerprint-inspect match and group over $archive_files files, against" \
    "grep -rl MD5Check"
  install_deps
  install_packages time grep
  cmake --preset release -B "$release_dir" >/dev/null
  cmake --build "$release_dir" -j2 --target fingerprint-inspect hf_make_archive >/dev/null
  local inspect=$release_dir/inspect/fingerprint-inspect archive=$work_dir/archive report
  report=$("$tools_dir/hf_make_archive" "$archive" "$archive_files")
  echo "archive: $archive_files files, $(du -sh "$archive" | cut -f1) on disk, $(nproc) cores"
  # The build's own key, as the generator used; the warning that says so is
  # not measured.
  local -a floor=(grep -rl MD5Check "$archive")
  local -a match=("$inspect" match "$report" "$archive")
  local -a group=("$inspect" group "$archive")
  "${floor[@]}" >/dev/null
  runs_in_turn "$archive_runs" floor match group
  "${group[@]}" 2>&1 >/dev/null | tail -n 1

  echo "$archive_runs runs each, wall clock"
  printf '%-58s %9s %9s %9s %7s\n' "" "median" "min" "max" "ratio"
  local reference
  reference=$(median_of "$work_dir/floor")
  timing_row "grep -rl MD5Check (floor)" "$work_dir/floor" "$reference"
  timing_row "fingerprint-inspect match (goal: 1.5x)" "$work_dir/match" "$reference"
  timing_row "fingerprint-inspect group (goal: 2x)" "$work_dir/group" "$reference"
  echo "peak RSS: grep $(peak_rss_mib "${floor[@]}") MiB, match $(peak_rss_mib "${match[@]}")" \
    "MiB, group $(peak_rss_mib "${group[@]}") MiB (goal: under 200 MB)"
}

# A mail program's export: one mbox of ordinary mails with binary attachments
# and a few dozen reports (bench/make_mbox.py, Python's email and mailbox
# packages), which group reads mail by mail, in bounded memory. grep -c over
# the same file is the floor; its count goes to a file, since GNU grep stops
# at the first match when its output is /dev/null.
bench_mbox() {
  echo "=== mbox: fingerprint-inspect group over a $mbox_mb MB mbox, against grep -c MD5Check"
  install_deps
  install_packages time grep python3
  cmake --preset release -B "$release_dir" >/dev/null
  cmake --build "$release_dir" -j2 --target fingerprint-inspect hf_make_archive >/dev/null
  local inspect=$release_dir/inspect/fingerprint-inspect mbox=$work_dir/export.mbox report
  report=$("$tools_dir/hf_make_archive" "$work_dir/reports" 300)
  local -a reports=()
  for ((run = 0; run < mbox_reports; run++)); do
    reports+=("$report")
  done
  python3 bench/make_mbox.py "$mbox" "$mbox_mb" "${reports[@]}"
  echo "mbox: $(du -h "$mbox" | cut -f1), $(grep -c '^From ' "$mbox") mails, $(nproc) cores"
  local -a floor=(sh -c 'grep -c MD5Check "$1" >"$2"' grep "$mbox" "$work_dir/count")
  local -a group=("$inspect" group "$mbox")
  "${floor[@]}"
  runs_in_turn "$mbox_runs" floor group
  "${group[@]}" 2>&1 >/dev/null | tail -n 1

  echo "$mbox_runs runs each, wall clock"
  printf '%-58s %9s %9s %9s %7s\n' "" "median" "min" "max" "ratio"
  local reference
  reference=$(median_of "$work_dir/floor")
  timing_row "grep -c MD5Check (floor)" "$work_dir/floor" "$reference"
  timing_row "fingerprint-inspect group (goal: 1.5x)" "$work_dir/group" "$reference"
  echo "peak RSS: grep $(peak_rss_mib "${floor[@]}") MiB, group $(peak_rss_mib "${group[@]}")" \
    "MiB (goal: at most 64 MB)"
}

# --- main -------------------------------------------------------------------

if (($# == 0)); then
  set -- "${sections[@]}"
fi
for section in "$@"; do
  if ! declare -F "bench_$section" >/dev/null; then
    echo "usage: scripts/bench.sh [${sections[*]}]..." >&2
    exit 2
  fi
done
for section in "$@"; do
  "bench_$section"
done
