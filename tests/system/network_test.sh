#!/usr/bin/env bash
# The adapter addresses in the fingerprint, on network devices made for each
# case in its own network namespace, which has no hardware adapter: duplicates
# collapse, interfaces that are down still count, the loopback device's
# all-zero address and devices without a link-layer address are left out, a
# host with nothing else cannot be fingerprinted, and the order in which the
# devices were made changes nothing.
source "$(dirname "$0")/lib.sh"
dispatch_inside "$@"
require_namespaces

# Every case reads its product UUID from the same firmware table; its UUID
# field, first three fields little-endian, reads as below.
table='smbios_table 00112233445566778899aabbccddeeff;'
uuid=33221100554477668899AABBCCDDEEFF

cases=(
  "loopback-only      | $table up lo
                      | expect_error \"\$(message no-address)\""
  "no-link-address    | $table tun hf-tun0; up hf-tun0
                      | expect_error \"\$(message no-address)\""
  "one-veth-pair      | $table veth hf0 02:ab:cd:ef:00:01 hf1 02:ab:cd:ef:00:02; up lo
                      | expect_fingerprint $uuid 02ABCDEF0001 02ABCDEF0002"
  "duplicates         | $table veth hf0 02:00:00:00:00:01 hf1 02:00:00:00:00:01;
                        bridge hf-br0 02:00:00:00:00:01; tap hf-tap0 02:00:00:00:00:01
                      | expect_fingerprint $uuid 020000000001"
  "down-and-up        | $table veth hf0 02:00:00:00:00:0a hf1 02:00:00:00:00:0b; up hf0;
                        bridge hf-br0 02:00:00:00:00:0c
                      | expect_fingerprint $uuid 02000000000A 02000000000B 02000000000C"
  "device-kinds       | $table veth hf0 02:10:00:00:00:01 hf1 02:10:00:00:00:02;
                        bridge hf-br0 0e:10:00:00:00:03; tap hf-tap0 06:10:00:00:00:04;
                        tun hf-tun0; up hf-br0
                      | expect_fingerprint $uuid 021000000001 021000000002 0E1000000003 061000000004"
  # The same four adapters listed in the opposite order: the same text.
  "order-forward      | $table veth hf0 0e:20:00:00:00:01 hf1 02:20:00:00:00:02;
                        veth hf2 0a:20:00:00:00:03 hf3 06:20:00:00:00:04
                      | expect_fingerprint $uuid 0E2000000001 022000000002 0A2000000003 062000000004"
  "order-reverse      | $table veth hf3 06:20:00:00:00:04 hf2 0a:20:00:00:00:03;
                        veth hf1 02:20:00:00:00:02 hf0 0e:20:00:00:00:01
                      | expect_same_report order-forward"
)
run_cases "$0" "${cases[@]}"
