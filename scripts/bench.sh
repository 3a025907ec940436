#!/usr/bin/env bash
# Measures whole runs of the release executables against a floor run side by
# side, and asserts nothing about time: it stops only when the executable is
# not what it must be (not static, or reading a file it has no business
# reading). Run by hand, as root for the error run of `linux`.
#
#   scripts/bench.sh              every section
#   scripts/bench.sh SECTION...   those sections, in the order given
#
# What each section measures, and against which floor (three of the four time
# the wall clock; `linux` counts instructions):
#
#   linux    hostfingerprint against bench/floor.c (dynamic, the reference;
#            static and static-pie beside it), a minimal C program that reads
#            the same host sources and prints one line. NOT the wall clock: a
#            run takes a few milliseconds, below what timing on a shared
#            machine can resolve, so it counts the instructions the whole
#            process executes with callgrind (the same count run after run)
#            and takes the median peak RSS of 9 runs from GNU time. It also
#            checks that the executable is static and which files a run opens.
#   wine     hostfingerprint.exe under Wine against `wine wmic path
#            Win32_ComputerSystemProduct get UUID`, the same WMI query on the
#            same prefix and server. Wall clock: Wine's start-up and WMI
#            dominate a run, which an instruction count of the Windows program
#            cannot show.
#   archive  fingerprint-inspect match and group over 100,000 generated files
#            against two references that read every file once: `grep -rl
#            MD5Check` and `rg -l MD5Check` (ripgrep, which searches on every
#            core). Wall clock, files from the page cache, and the peak RSS of
#            one run of each.
#   mbox     fingerprint-inspect group over a generated 1 GB mbox against
#            `grep -c MD5Check` and `rg -c MD5Check`. Wall clock, and the peak
#            RSS of one run of each.
#   pst      fingerprint-inspect group over a 2 GB Outlook data file that
#            make_pst.py writes (thousands of messages with binary
#            attachments, a few dozen reports) against what a user would do
#            instead: `readpst -r -o DIR` (pst-utils), then `grep -rl MD5Check
#            DIR`. Wall clock, and the peak RSS of one run of each.
#            HF_BENCH_PST_SIZE (default 2G) makes a smaller file to try it.
#   gzmbox   fingerprint-inspect group over the 1 GB mbox compressed with gzip
#            (as a rotated Inbox.1.gz), against `gzip -dc FILE | grep -c
#            MD5Check`: undoing the compression is the floor. Wall clock, and
#            the peak RSS of one run of each.
#   zip      fingerprint-inspect group over a mailbox of a few hundred mails,
#            each with a zip of about 5 MB holding a report among other files
#            (bench/make_zip_mails.py), against `unzip -p` over the same zips
#            saved on their own: inflating is the floor. Wall clock, and the
#            peak RSS of one run of each. HF_BENCH_ZIP_MAILS sets how many
#            mails (default 300), to try the section at a small size.
#
# Every figure is printed with its ratio to each reference of its table. The
# helpers come first, then one function bench_<name> per section (listed in
# `sections`), then the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

sections=(linux wine archive mbox gzmbox pst zip)

readonly release_dir=build/bench-release
readonly windows_dir=build/bench-windows
readonly wine_rounds=3 wine_runs_per_round=7
# The floors and the archive generator: bench/CMakeLists.txt.
readonly tools_dir=$release_dir/bench
readonly rss_runs=9
readonly archive_files=100000 archive_runs=7
readonly mbox_mb=1024 mbox_reports=30 mbox_runs=5
readonly pst_size=${HF_BENCH_PST_SIZE:-2G} pst_runs=3
readonly zip_mails=${HF_BENCH_ZIP_MAILS:-300} zip_runs=5
work_dir=$(mktemp -d)
readonly work_dir
trap 'rm -rf "$work_dir"' EXIT

# --- helpers ----------------------------------------------------------------

# median [FILE]: the median of the numbers in the first column of FILE (or of
# standard input); of an even count, the upper of the two middle ones.
median() {
  sort -n "${1:-/dev/stdin}" | awk '{ v[NR] = $1 } END { print v[int(NR / 2) + 1] }'
}

# peak_rss_kib [--via PREFIX] COMMAND...: the peak resident set size, in KiB,
# of one whole run of COMMAND, output discarded. PREFIX (one word list, such
# as "unshare -n env -i") runs GNU time itself, so that what PREFIX starts
# with is not counted: the peak of a process includes what ran in it before
# an exec.
peak_rss_kib() {
  local -a via=()
  if [[ $1 == --via ]]; then
    read -r -a via <<<"$2"
    shift 2
  fi
  "${via[@]}" /usr/bin/time -v -o "$work_dir/time" "$@" >/dev/null 2>&1 || true
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work_dir/time"
}

# Rows of the table being built, one per command:
#   LABEL|REFERENCE|FIGURE|MIN|MAX|PEAK_RSS_KIB|NOTE
# REFERENCE names a reference row (the header of the ratios to it), and is
# empty for the others. MIN, MAX and PEAK_RSS_KIB may be empty.
rows=()

# end_table UNIT: prints the rows, each figure and each peak RSS with its
# ratio to every reference row, and starts a new table. UNIT is "ms" (FIGURE
# is the median wall-clock time) or "instructions".
end_table() {
  printf '%s\n' "${rows[@]}" | awk -F'|' -v unit="$1" '
    function ratios(column, value,    r, out, ratio) {
      out = ""
      for (r = 1; r <= refs; r++) {
        if (value == "" || base[r, column] == "" || base[r, column] == 0) {
          out = out sprintf(" %8s", "-")
        } else {
          ratio = value / base[r, column]
          out = out (ratio < 0.01 ? sprintf(" %8s", "<0.01x") : sprintf(" %7.2fx", ratio))
        }
      }
      return out
    }
    { n = NR; for (c = 1; c <= 7; c++) cell[n, c] = $c
      if ($2 != "") { refs++; refname[refs] = $2; base[refs, 3] = $3; base[refs, 6] = $6 } }
    END {
      head = sprintf("%-62s", "")
      if (unit == "ms") head = head sprintf(" %9s %9s %9s", "median", "min", "max")
      else head = head sprintf(" %12s", "instructions")
      for (r = 1; r <= refs; r++) head = head sprintf(" %8s", "/" refname[r])
      head = head sprintf(" %12s", "peak RSS")
      for (r = 1; r <= refs; r++) head = head sprintf(" %8s", "/" refname[r])
      print head "  run"
      for (i = 1; i <= n; i++) {
        line = sprintf("%-62s", cell[i, 1])
        if (unit == "ms") {
          line = line sprintf(" %6d ms %6d ms %6d ms", cell[i, 3], cell[i, 4], cell[i, 5])
        } else {
          line = line sprintf(" %12d", cell[i, 3])
        }
        line = line ratios(3, cell[i, 3])
        if (cell[i, 6] == "") line = line sprintf(" %12s", "-")
        else line = line sprintf(" %8d KiB", cell[i, 6])
        print line ratios(6, cell[i, 6]) "  " cell[i, 7]
      }
    }'
  rows=()
}

# measure LABEL REFERENCE WRAPPER BINARY: one row for a whole run of BINARY
# with an empty environment (the C library's start-up scans the environment,
# so the caller's would change the count): its instructions (callgrind) and
# the median of $rss_runs peak RSS figures. WRAPPER is a command prefix such
# as "unshare -n", or "" for none. The exit status goes into the note.
measure() {
  local label=$1 reference=$2 binary=$4
  local -a wrapper=()
  read -r -a wrapper <<<"$3"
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

  local run rss
  for ((run = 0; run < rss_runs; run++)); do
    peak_rss_kib --via "${wrapper[*]} env -i" "$binary"
  done >"$work_dir/rss"
  rss=$(median "$work_dir/rss")

  local note="exit $status"
  if ((status != 0)); then
    note+=": $(head -c 100 "$work_dir/stderr" | head -n 1)"
  fi
  rows+=("$label|$reference|$instructions|||$rss|$note")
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

# timed_row LABEL REFERENCE FILE [PEAK_RSS_KIB]: one row from the runs that
# timed_runs wrote to FILE: their median, min and max, and their exit
# statuses.
timed_row() {
  local label=$1 reference=$2 file=$3 rss=${4:-}
  local figures
  figures=$(sort -n "$file" | awk '
    { ms[NR] = $1; statuses[$2] = 1 }
    END {
      status = ""
      for (s in statuses) status = status (status == "" ? "" : ",") s
      printf "%d|%d|exit %s", ms[1], ms[NR], status
    }')
  local min=${figures%%|*} rest=${figures#*|}
  rows+=("$label|$reference|$(median "$file")|$min|${rest%%|*}|$rss|${rest#*|}")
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
  echo "=== linux: $release_dir/hostfingerprint against bench/floor.c, instructions (not the wall clock)"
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

  measure "C floor, dynamic (reference)" floor "" "$tools_dir/floor-dynamic"
  measure "C floor, static" "" "" "$tools_dir/floor-static"
  measure "C floor, static-pie" "" "" "$tools_dir/floor-static-pie"
  measure "hostfingerprint" "" "" "$program"
  if unshare -n true 2>/dev/null; then
    # A network namespace holds only a loopback device, whose address is the
    # excluded one: the run ends with the no-adapter error, so this row shows
    # what an error costs (the first throw of an exception above all).
    measure "hostfingerprint, error run (unshare -n)" "" "unshare -n" "$program"
  else
    echo "(error run skipped: unshare -n needs root)"
  fi
  end_table instructions
  echo "The dynamic floor's count includes about $(preload_cost "$tools_dir/floor-dynamic")" \
    "instructions for loading valgrind's preload library (one more empty library costs that);"
  echo "static executables load none. Peak RSS is the median of $rss_runs runs."
}

# Wall clock, against the same WMI query made by Wine's own wmic on the same
# prefix and server.
bench_wine() {
  echo "=== wine: $windows_dir/hostfingerprint.exe against wmic, the same WMI query, wall clock"
  install_deps --test
  scripts/build-openssl-mingw.sh >/dev/null
  scripts/build-libarchive.sh mingw >/dev/null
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
  timed_row "${baseline[*]} (baseline)" wmic "$work_dir/wmic"
  timed_row "wine hostfingerprint.exe" "" "$work_dir/exe"
  end_table ms
}

# The vendor's archive: match and group read every file once, as grep and
# ripgrep do when they look for the MD5Check label, so both over the same
# tree are the references (grep on one core, ripgrep on all). The files are
# generated with the program's own encoder (bench/make_archive.cpp) and read
# from the page cache: the first grep warms it, and the runs of the four
# alternate, so a busy moment of the machine falls on all of them.
bench_archive() {
  echo "=== archive: fingerprint-inspect match and group over $archive_files files, against" \
    "grep -rl and rg -l MD5Check, wall clock"
  install_deps
  install_packages time grep ripgrep
  cmake --preset release -B "$release_dir" >/dev/null
  cmake --build "$release_dir" -j2 --target fingerprint-inspect hf_make_archive >/dev/null
  local inspect=$release_dir/inspect/fingerprint-inspect archive=$work_dir/archive report
  report=$("$tools_dir/hf_make_archive" "$archive" "$archive_files")
  echo "archive: $archive_files files, $(du -sh "$archive" | cut -f1) on disk, $(nproc) cores"
  # The build's own key, as the generator used; the warning that says so is
  # not measured.
  local -a grep_l=(grep -rl MD5Check "$archive")
  local -a rg_l=(rg -l MD5Check "$archive")
  local -a match=("$inspect" match "$report" "$archive")
  local -a group=("$inspect" group "$archive")
  # Both references must list the same files, or one of them skipped some.
  local grep_files rg_files
  grep_files=$("${grep_l[@]}" | wc -l)
  rg_files=$("${rg_l[@]}" | wc -l)
  echo "files with MD5Check: grep $grep_files, rg $rg_files"
  if ((grep_files != rg_files)); then
    echo "FAIL: grep and rg list different files; the references do not read the same." >&2
    exit 1
  fi
  runs_in_turn "$archive_runs" grep_l rg_l match group
  "${group[@]}" 2>&1 >/dev/null | tail -n 1

  echo "$archive_runs runs each, wall clock; peak RSS of one run"
  timed_row "grep -rl MD5Check (reference)" grep "$work_dir/grep_l" "$(peak_rss_kib "${grep_l[@]}")"
  timed_row "rg -l MD5Check (reference)" rg "$work_dir/rg_l" "$(peak_rss_kib "${rg_l[@]}")"
  timed_row "fingerprint-inspect match (goal: 1.0x rg)" "" "$work_dir/match" \
    "$(peak_rss_kib "${match[@]}")"
  timed_row "fingerprint-inspect group (goal: 1.25x rg, 48 MB)" "" "$work_dir/group" \
    "$(peak_rss_kib "${group[@]}")"
  end_table ms
}

# A mail program's export: one mbox of ordinary mails with binary attachments
# and a few dozen reports (bench/make_mbox.py, Python's email and mailbox
# packages), which group reads mail by mail, in bounded memory. grep -c and
# rg -c over the same file are the references; their counts go to a file,
# since GNU grep stops at the first match when its output is /dev/null.
# ripgrep maps a file this large into memory, so its peak RSS counts the
# page-cache pages of the mbox it touched, not memory it allocated.
# make_bench_mbox PATH: the mbox of $mbox_mb MB with $mbox_reports reports
# that the mbox sections read.
make_bench_mbox() {
  local report run
  report=$("$tools_dir/hf_make_archive" "$work_dir/reports" 300)
  local -a reports=()
  for ((run = 0; run < mbox_reports; run++)); do
    reports+=("$report")
  done
  python3 bench/make_mbox.py "$1" "$mbox_mb" "${reports[@]}"
}

bench_mbox() {
  echo "=== mbox: fingerprint-inspect group over a $mbox_mb MB mbox, against grep -c and" \
    "rg -c MD5Check, wall clock"
  install_deps
  install_packages time grep ripgrep python3
  cmake --preset release -B "$release_dir" >/dev/null
  cmake --build "$release_dir" -j2 --target fingerprint-inspect hf_make_archive >/dev/null
  local inspect=$release_dir/inspect/fingerprint-inspect mbox=$work_dir/export.mbox
  make_bench_mbox "$mbox"
  echo "mbox: $(du -h "$mbox" | cut -f1), $(grep -c '^From ' "$mbox") mails, $(nproc) cores"
  local -a grep_c=(sh -c 'grep -c MD5Check "$1" >"$2"' grep "$mbox" "$work_dir/grep_count")
  local -a rg_c=(sh -c 'rg -c MD5Check "$1" >"$2"' rg "$mbox" "$work_dir/rg_count")
  local -a group=("$inspect" group "$mbox")
  "${grep_c[@]}"
  "${rg_c[@]}"
  # Both references must count the same lines, or one of them stopped early.
  echo "lines with MD5Check: grep $(cat "$work_dir/grep_count"), rg $(cat "$work_dir/rg_count")"
  if [[ $(cat "$work_dir/grep_count") != $(cat "$work_dir/rg_count") ]]; then
    echo "FAIL: grep and rg count different lines; the references do not read the same." >&2
    exit 1
  fi
  runs_in_turn "$mbox_runs" grep_c rg_c group
  "${group[@]}" 2>&1 >/dev/null | tail -n 1

  echo "$mbox_runs runs each, wall clock; peak RSS of one run"
  timed_row "grep -c MD5Check (reference)" grep "$work_dir/grep_c" "$(peak_rss_kib "${grep_c[@]}")"
  timed_row "rg -c MD5Check (reference)" rg "$work_dir/rg_c" "$(peak_rss_kib "${rg_c[@]}")"
  timed_row "fingerprint-inspect group (goal: 0.44x grep, 0.65x rg, 3 MB)" "" "$work_dir/group" \
    "$(peak_rss_kib "${group[@]}")"
  end_table ms
}

# A rotated mailbox kept compressed: group undoes it as it reads, streamed,
# and reads it mail by mail. The floor is undoing it and counting the lines.
bench_gzmbox() {
  echo "=== gzmbox: fingerprint-inspect group over a $mbox_mb MB mbox gzipped, against" \
    "gzip -dc | grep -c MD5Check, wall clock"
  install_deps
  install_packages time grep gzip python3
  cmake --preset release -B "$release_dir" >/dev/null
  cmake --build "$release_dir" -j2 --target fingerprint-inspect hf_make_archive >/dev/null
  local inspect=$release_dir/inspect/fingerprint-inspect mbox=$work_dir/Inbox.1
  make_bench_mbox "$mbox"
  gzip -6 "$mbox"
  echo "Inbox.1.gz: $(du -h "$mbox.gz" | cut -f1) of $mbox_mb MB, $(nproc) cores"
  local -a gunzip_grep=(sh -c 'gzip -dc "$1" | grep -c MD5Check >"$2"' gzip "$mbox.gz"
    "$work_dir/gunzip_count")
  local -a group=("$inspect" group "$mbox.gz")
  runs_in_turn "$mbox_runs" gunzip_grep group
  "${group[@]}" 2>&1 >/dev/null | tail -n 1

  echo "$mbox_runs runs each, wall clock; peak RSS of one run"
  timed_row "gzip -dc | grep -c MD5Check (reference)" gunzip "$work_dir/gunzip_grep" \
    "$(peak_rss_kib "${gunzip_grep[@]}")"
  timed_row "fingerprint-inspect group (goal: 1.2x the reference, 16 MB)" "" "$work_dir/group" \
    "$(peak_rss_kib "${group[@]}")"
  end_table ms
}

# A personal folders file as Outlook exports a mailbox, which group reads by
# offset, folder by folder and message by message. The reference is what a
# user would do without it: readpst writes every message and attachment out
# as files (-r: a folder tree of mbox files), then grep lists those with a
# report. Its output folder is made afresh for each run.
bench_pst() {
  echo "=== pst: fingerprint-inspect group over a $pst_size .pst, against readpst -r and" \
    "grep -rl MD5Check, wall clock"
  install_deps
  install_packages time grep python3 pst-utils
  cmake --preset release -B "$release_dir" >/dev/null
  cmake --build "$release_dir" -j2 --target fingerprint-inspect hf_make_archive >/dev/null
  local inspect=$release_dir/inspect/fingerprint-inspect pst=$work_dir/mailbox.pst report
  report=$("$tools_dir/hf_make_archive" "$work_dir/reports" 300)
  mkdir -p "$work_dir/pst_in"
  cp "$report" "$work_dir/pst_in/machine.txt"
  python3 tests/inspect/make_pst.py --bench "$pst" --size "$pst_size" --reports "$work_dir/pst_in"
  echo "pst: $(du -h "$pst" | cut -f1), $(nproc) cores"
  local -a readpst_grep=(sh -c 'rm -rf "$2" && mkdir "$2" && readpst -q -r -o "$2" "$1" &&
    grep -rl MD5Check "$2" >"$3"' readpst "$pst" "$work_dir/readpst_out" "$work_dir/readpst_found")
  local -a group=("$inspect" group "$pst")
  "${readpst_grep[@]}"
  echo "files with MD5Check after readpst: $(wc -l <"$work_dir/readpst_found")"
  "${group[@]}" 2>&1 >/dev/null | tail -n 1
  runs_in_turn "$pst_runs" readpst_grep group
  rm -rf "$work_dir/readpst_out"

  echo "$pst_runs runs each, wall clock; peak RSS of one run"
  timed_row "readpst -r, grep -rl MD5Check (reference)" readpst "$work_dir/readpst_grep" \
    "$(peak_rss_kib "${readpst_grep[@]}")"
  rm -rf "$work_dir/readpst_out"
  timed_row "fingerprint-inspect group (goal: 0.5x readpst, 64 MB)" "" "$work_dir/group" \
    "$(peak_rss_kib "${group[@]}")"
  end_table ms
}

# Users zip what they attach: group inflates every zip of the mailbox, so
# `unzip -p` over the same zips (one process, every archive, its output
# discarded) is the floor it is measured against.
bench_zip() {
  echo "=== zip: fingerprint-inspect group over $zip_mails mails with a zip of about 5 MB each," \
    "against unzip -p over the same zips, wall clock"
  install_deps
  install_packages time zip unzip python3
  cmake --preset release -B "$release_dir" >/dev/null
  cmake --build "$release_dir" -j2 --target fingerprint-inspect hf_make_archive >/dev/null
  local inspect=$release_dir/inspect/fingerprint-inspect report
  report=$("$tools_dir/hf_make_archive" "$work_dir/reports" 300)
  python3 bench/make_zip_mails.py "$work_dir/zip" "$zip_mails" "$report"
  local mbox=$work_dir/zip/zips.mbox
  echo "mailbox: $(du -h "$mbox" | cut -f1), $(grep -c '^From ' "$mbox") mails;" \
    "zips: $(du -shl "$work_dir/zip/zips" | cut -f1); $(nproc) cores"
  local -a unzip_p=(sh -c 'unzip -p "$1/*.zip" >/dev/null' unzip "$work_dir/zip/zips")
  local -a group=("$inspect" group "$mbox")
  # Every report must be found, or group skipped what it should inflate.
  local found
  found=$("${group[@]}" 2>&1 >/dev/null | tail -n 1)
  echo "$found"
  if [[ $found != *"$zip_mails reports decoded"* ]]; then
    echo "FAIL: group did not decode the $zip_mails reports in the zips." >&2
    exit 1
  fi
  runs_in_turn "$zip_runs" unzip_p group

  echo "$zip_runs runs each, wall clock; peak RSS of one run"
  timed_row "unzip -p (reference)" unzip "$work_dir/unzip_p" "$(peak_rss_kib "${unzip_p[@]}")"
  timed_row "fingerprint-inspect group (goal: 0.5x unzip, 64 MB)" "" "$work_dir/group" \
    "$(peak_rss_kib "${group[@]}")"
  end_table ms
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
