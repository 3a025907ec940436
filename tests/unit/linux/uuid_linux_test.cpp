/*
 * Runs the Linux UUID lookup against throwaway directory trees laid out like "/", and checks which
 * source it picks and how it fails. A table of cases lists the files and directories of a tree
 * with the outcome wanted; one loop builds a fresh tree for each, calls ReadProductUuidUnder and
 * tells the outcomes apart by returned value or exception type. A second test removes read
 * permission from the firmware files instead. It must finish building its tree before it changes
 * user, and change back before the tree is deleted.
 */
#include "hostinfo/uuid_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "../temporary_root_posix.h"
#include "hidden/clear_texts.h"
#include "hostinfo/license_exception.h"

namespace {

namespace fs = std::filesystem;

// These paths have no leading slash on purpose: joining an absolute path to the temporary root
// would replace the root, and the tests would touch the real host's files.
constexpr char kSmbiosTable[] = "sys/firmware/dmi/tables/DMI";
constexpr char kDmiProductUuid[] = "sys/class/dmi/id/product_uuid";
constexpr char kMachineId[] = "etc/machine-id";
constexpr char kDbusMachineId[] = "var/lib/dbus/machine-id";

// A one-structure SMBIOS table: System Information (length 19h, no strings)
// holding the SMBIOS standard's example UUID 00112233-4455-6677-8899-AABBCCDDEEFF.
std::string SmbiosTable() {
  // Length 19h is 25 bytes: 4 of header, 4 zero string numbers, 16 of UUID from offset 8, and one
  // more. The last two zeros are the empty string set. The first three UUID fields are stored low
  // byte first, so 33 22 11 00 reads as 00112233.
  const std::uint8_t bytes[] = {1,    0x19, 0x00, 0x01, 0,    0,    0,    0,    0x33,
                                0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99,
                                0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x06, 0x00, 0x00};
  // The size is passed because the table holds zero bytes; a plain C string would end at the third
  // byte.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

constexpr char kTableUuid[] = "00112233-4455-6677-8899-AABBCCDDEEFF";
constexpr char kAttribute[] = "4c4c4544-0038-3610-8044-b4c04f333432\n";
constexpr char kAttributeUuid[] = "4C4C4544-0038-3610-8044-B4C04F333432";
// A machine-id is only cut into groups of 8-4-4-4-12 and upper-cased, with no byte swap as in the
// table: 3d1219c7 stays 3D1219C7.
constexpr char kId[] = "3d1219c7c4c5404aaa1f6d2a48adfda4\n";
constexpr char kIdUuid[] = "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4";
// Differs from kId, so a case holding both files shows which one was read.
constexpr char kDbusId[] = "0123456789abcdef0123456789abcdef\n";
constexpr char kDbusIdUuid[] = "01234567-89AB-CDEF-0123-456789ABCDEF";

struct File {
  std::string path;
  std::string contents;
};

// How a lookup ended: a returned string, a FingerprintException, or a std::system_error.
enum class Outcome { kUuid, kQueryFailed, kUnreadable };

// GoogleTest finds this through the enum's own namespace and uses it to print both sides of a
// failed comparison.
std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  switch (outcome) {
    case Outcome::kUuid:
      return out << "a UUID";
    case Outcome::kQueryFailed:
      return out << "the query-failed error";
    case Outcome::kUnreadable:
      return out << "an unreadable-file error";
  }
  return out;
}

struct TreeCase {
  const char* note;
  std::vector<File> files;
  // Made in addition to the parents of the files. One may stand empty, or take the place of a
  // source file so that reading it fails.
  std::vector<std::string> directories;
  Outcome outcome;
  // The UUID for kUuid; the file named in the error for kUnreadable.
  std::string expected;
};

// The rows also fix where "SMBIOS is present" begins: empty sys/firmware and sys/class/dmi still
// let a machine-id be used, while sys/firmware/dmi or sys/class/dmi/id makes a missing UUID an
// error.
const std::vector<TreeCase> kTreeCases = {
    {"the SMBIOS table comes before every other source",
     {{kSmbiosTable, SmbiosTable()}, {kDmiProductUuid, kAttribute}, {kMachineId, kId}},
     {},
     Outcome::kUuid,
     kTableUuid},
    {"without the table, the kernel's attribute, upper-cased",
     {{kDmiProductUuid, kAttribute}, {kMachineId, kId}},
     {"sys/firmware"},
     Outcome::kUuid,
     kAttributeUuid},
    {"without SMBIOS, /etc/machine-id",
     {{kMachineId, kId}, {kDbusMachineId, kDbusId}},
     {},
     Outcome::kUuid,
     kIdUuid},
    {"without SMBIOS and /etc/machine-id, the D-Bus machine-id",
     {{kDbusMachineId, kDbusId}},
     {"sys/firmware", "sys/class/dmi"},
     Outcome::kUuid,
     kDbusIdUuid},

    // A source that is there decides, even when a later one would do.
    {"a table without System Information does not fall through",
     {{kSmbiosTable, std::string("\x7F\x04\x00\x01\x00\x00", 6)}, {kDmiProductUuid, kAttribute}},
     {},
     Outcome::kQueryFailed,
     ""},
    {"an empty table does not fall through",
     {{kSmbiosTable, ""}, {kDmiProductUuid, kAttribute}},
     {},
     Outcome::kQueryFailed,
     ""},
    {"a malformed attribute does not fall through",
     {{kDmiProductUuid, "Not Settable\n"}, {kMachineId, kId}},
     {},
     Outcome::kQueryFailed,
     ""},
    {"SMBIOS directories without a UUID do not fall through to the machine-id",
     {{kMachineId, kId}},
     {"sys/firmware/dmi"},
     Outcome::kQueryFailed,
     ""},
    {"the kernel's DMI directory without product_uuid does not fall through",
     {{"sys/class/dmi/id/product_name", "Model\n"}, {kMachineId, kId}},
     {},
     Outcome::kQueryFailed,
     ""},
    {"an empty /etc/machine-id does not fall through to the D-Bus one",
     {{kMachineId, ""}, {kDbusMachineId, kDbusId}},
     {},
     Outcome::kQueryFailed,
     ""},
    {"no source at all", {}, {"etc", "var/lib/dbus"}, Outcome::kQueryFailed, ""},

    // A directory where the file should be: open succeeds, read fails.
    {"an unreadable table is an error naming it",
     {{kDmiProductUuid, kAttribute}},
     {kSmbiosTable},
     Outcome::kUnreadable,
     kSmbiosTable},
    {"an unreadable machine-id is an error naming it",
     {{kDbusMachineId, kDbusId}},
     {kMachineId},
     Outcome::kUnreadable,
     kMachineId},
    // Sources are tiny; a file of megabytes in a source's place is not read
    // to its end, whatever it holds.
    {"an oversized table is an error naming it",
     {{kSmbiosTable, SmbiosTable() + std::string(std::size_t{2} << 20, '\0')}},
     {},
     Outcome::kUnreadable,
     kSmbiosTable},
};

TEST(ReadProductUuidUnder, TakesTheFirstSourceThatExists) {
  for (const auto& c : kTreeCases) {
    SCOPED_TRACE(c.note);
    // One root for each case, removed at the end of the iteration, so no file of one case can
    // satisfy the next.
    const TemporaryRoot root("hf-uuid");
    for (const auto& file : c.files) {
      root.WriteFile(file.path, file.contents);
    }
    for (const auto& directory : c.directories) {
      root.MakeDirectory(directory);
    }
    try {
      const std::string uuid = ReadProductUuidUnder(root.path().string());
      // Also catches a UUID returned where an error was expected; the text shows which source it
      // came from.
      EXPECT_EQ(c.outcome, Outcome::kUuid) << "read " << uuid;
      EXPECT_EQ(uuid, c.expected);
    } catch (const FingerprintException& error) {
      EXPECT_EQ(c.outcome, Outcome::kQueryFailed) << error.what();
      EXPECT_STREQ(error.what(), HF_UUID_QUERY_FAILED_MESSAGE);
    } catch (const std::system_error& error) {
      EXPECT_EQ(c.outcome, Outcome::kUnreadable) << error.what();
      const std::string message = error.what();
      // The full path below the root is looked for, so naming a different source fails the case.
      EXPECT_NE(message.find((root.path() / c.expected).string()), std::string::npos) << message;
      EXPECT_NE(message.find("root"), std::string::npos) << message;
    }
  }
}

// Puts the effective user back however the test ends.
class EffectiveUser {
 public:
  // Only the effective user changes. The real and saved ones stay root, which is what lets the
  // destructor switch back.
  explicit EffectiveUser(uid_t uid) : saved_(::geteuid()), changed_(::seteuid(uid) == 0) {}
  EffectiveUser(const EffectiveUser&) = delete;
  EffectiveUser& operator=(const EffectiveUser&) = delete;
  ~EffectiveUser() {
    if (changed_ && ::seteuid(saved_) != 0) {
      std::abort();  // the rest of the tests would run as the wrong user
    }
  }

  bool changed() const { return changed_; }

 private:
  // Must stay declared before changed_: members are initialised in this order, and the old user
  // has to be read before seteuid replaces it.
  uid_t saved_;
  bool changed_;
};

// The firmware files are readable by root only. Run as another user, the
// program must report that, not quietly fingerprint the host by a later
// source: the fingerprint would then depend on who ran it.
TEST(ReadProductUuidUnder, ADeniedReadIsAnErrorNotAFallThrough) {
  // Declared before the EffectiveUser below and so destroyed after it: the tree is removed by the
  // user who made it.
  const TemporaryRoot root("hf-uuid");
  // mkdtemp makes the directory for its owner alone. Another user must be able to pass through it,
  // or the denial would come from the directory and not from the table. The group needs execute
  // too, because seteuid leaves the group unchanged.
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  root.WriteFile(kSmbiosTable, SmbiosTable());
  root.WriteFile(kDmiProductUuid, kAttribute);
  // Every level is listed, since a strict umask on any one of them would block the way to the
  // files.
  for (const char* directory :
       {"sys", "sys/firmware", "sys/firmware/dmi", "sys/firmware/dmi/tables", "sys/class",
        "sys/class/dmi", "sys/class/dmi/id"}) {
    fs::permissions(root.path() / directory, fs::perms::owner_all | fs::perms::group_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
  }
  // No read permission for anyone but root, who ignores it.
  fs::permissions(root.path() / kSmbiosTable, fs::perms::none);
  // Both firmware files are closed, so the path in the error tells which one was tried first.
  fs::permissions(root.path() / kDmiProductUuid, fs::perms::none);

  const uid_t nobody = 65534;
  // For a user other than root this sets the user it already has, which changes nothing.
  const EffectiveUser user(::geteuid() == 0 ? nobody : ::geteuid());
  if (::geteuid() == 0) {
    GTEST_SKIP() << "cannot leave root (seteuid failed), so root reads every file";
  }
  try {
    const std::string uuid = ReadProductUuidUnder(root.path().string());
    ADD_FAILURE() << "read " << uuid << " from a file this user may not read";
  } catch (const std::system_error& error) {
    // Compares with the portable condition, which the system's EACCES matches.
    EXPECT_EQ(error.code(), std::errc::permission_denied);
    const std::string message = error.what();
    EXPECT_NE(message.find((root.path() / kSmbiosTable).string()), std::string::npos) << message;
    EXPECT_NE(message.find("root"), std::string::npos) << message;
  }
}

}  // namespace
