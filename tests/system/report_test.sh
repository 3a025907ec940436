#!/usr/bin/env bash
# The report as the program writes it, and a report that cannot be written: a
# full device or a pipe whose reader has gone is a failure with one error
# line and status 1, not a silent success, and never a death by SIGPIPE.
source "$(dirname "$0")/lib.sh"
dispatch_inside "$@"
require_namespaces

table='smbios_table 00112233445566778899aabbccddeeff;'
uuid=33221100554477668899AABBCCDDEEFF

cases=(
  # 32 + 12 + 16 = 60 characters: three full lines and one of 12.
  "sixty-characters   | $table veth hf0 02:00:00:00:00:01 hf1 02:00:00:00:00:01
                      | expect_fingerprint $uuid 020000000001"
  # 32 + 4 * 12 + 16 = 96 characters: six full lines, no empty seventh.
  "multiple-of-16     | $table veth hf0 02:00:00:00:00:01 hf1 02:00:00:00:00:02;
                        veth hf2 02:00:00:00:00:03 hf3 02:00:00:00:00:04
                      | expect_fingerprint $uuid 020000000001 020000000002 020000000003 020000000004"
  "full-device        | $table veth hf0 02:00:00:00:00:01 hf1 02:00:00:00:00:01; stdout_to_full_device
                      | expect_error_mentioning \"standard output\""
  "closed-pipe        | $table veth hf0 02:00:00:00:00:01 hf1 02:00:00:00:00:01; stdout_to_closed_pipe
                      | expect_error_mentioning \"standard output\""
)
run_cases "$0" "${cases[@]}"
