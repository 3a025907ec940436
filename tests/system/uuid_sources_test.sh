#!/usr/bin/env bash
# The product UUID in the fingerprint, from the sources each case puts in its
# own mount namespace: the firmware's SMBIOS table, the kernel's product_uuid
# attribute, and the machine-id files on hosts without SMBIOS. The first
# source that exists decides: if it cannot be read (not root) or is
# malformed, the run fails rather than fall back to another source.
source "$(dirname "$0")/lib.sh"
dispatch_inside "$@"
require_namespaces --nobody

# Every case has one adapter, so only the UUID varies.
adapter='veth hf0 02:00:00:00:00:01 hf1 02:00:00:00:00:01;'
address=020000000001
# The UUID field in table order; Windows reads the first three fields
# little-endian, the last two as stored.
table_uuid=00112233445566778899aabbccddeeff
# What the kernel's product_uuid reads for it, in the form the kernel writes.
dmi_uuid=4c4c4544-0042-3510-8052-b4c04f564433
# Two different machine-ids, to see which file was read.
etc_id=0123456789abcdef0123456789abcdef
dbus_id=fedcba9876543210fedcba9876543210

cases=(
  "table-first        | $adapter smbios_table $table_uuid; dmi_product_uuid $dmi_uuid;
                        machine_ids $etc_id $dbus_id
                      | expect_fingerprint 33221100554477668899AABBCCDDEEFF $address"
  "dmi-attribute      | $adapter dmi_product_uuid $dmi_uuid; machine_ids $etc_id $dbus_id
                      | expect_fingerprint 4C4C4544004235108052B4C04F564433 $address"
  "machine-id         | $adapter machine_ids $etc_id $dbus_id
                      | expect_fingerprint 0123456789ABCDEF0123456789ABCDEF $address"
  "dbus-machine-id    | $adapter machine_ids --absent $dbus_id
                      | expect_fingerprint FEDCBA9876543210FEDCBA9876543210 $address"
  "machine-id-bad     | $adapter machine_ids 0123456789abcdef-not-hex $dbus_id
                      | expect_error \"\$(message uuid-query-failed)\""
  "no-source          | $adapter machine_ids --absent --absent
                      | expect_error \"\$(message uuid-query-failed)\""
  "smbios-without-uuid| $adapter mkdir -p /sys/firmware/dmi/entries; machine_ids $etc_id $dbus_id
                      | expect_error \"\$(message uuid-query-failed)\""
  "table-no-type1     | $adapter smbios_table $table_uuid none; machine_ids $etc_id $dbus_id
                      | expect_error \"\$(message uuid-query-failed)\""
  # Cut after 70 bytes, inside the formatted area of the Type 1 structure.
  "table-truncated    | $adapter smbios_table $table_uuid 1b 70; machine_ids $etc_id $dbus_id
                      | expect_error \"\$(message uuid-query-failed)\""
  "type1-without-uuid | $adapter smbios_table $table_uuid 08
                      | expect_error \"\$(message empty-uuid)\""
  "table-not-root     | $adapter smbios_table $table_uuid; machine_ids $etc_id $dbus_id; as_nobody
                      | expect_error_mentioning /sys/firmware/dmi/tables/DMI root"
  "dmi-attribute-not-root | $adapter dmi_product_uuid $dmi_uuid; as_nobody
                      | expect_error_mentioning /sys/class/dmi/id/product_uuid root"
  "machine-id-not-root| $adapter machine_ids $etc_id $dbus_id; as_nobody
                      | expect_fingerprint 0123456789ABCDEF0123456789ABCDEF $address"
)
run_cases "$0" "${cases[@]}"
