// A compound file ([MS-CFB]) read from bytes in memory: the storages and
// streams of its directory as a tree, by name, and the bytes of a stream.
// The file is outside input: every sector number is checked against the
// file, a chain that loops or leaves the file ends with a named problem, the
// directory is walked once with each entry visited at most once, and nothing
// is held beyond the file's own size (its FAT, mini FAT and mini stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/outlook/outlook_problem.h"

// The signature a compound file starts with ([MS-CFB] 2.2.1): a .msg's,
// and that of other programs' documents, which are read as far as to see
// they hold no message.
inline constexpr std::string_view kCompoundFileSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// Whether `bytes` start as a compound file does.
inline bool IsCompoundFileStart(std::string_view bytes) {
  return bytes.starts_with(kCompoundFileSignature);
}

class CompoundFile {
 public:
  static constexpr std::size_t kLargestFile = std::size_t{64} << 20;
  static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

  enum class EntryType : std::uint8_t { kEmpty = 0, kStorage = 1, kStream = 2, kRoot = 5 };

  struct Entry {
    std::string name;  // UTF-8
    EntryType type = EntryType::kEmpty;
    std::uint32_t start = 0;              // first sector
    std::uint64_t size = 0;               // stream size in bytes
    std::vector<std::uint32_t> children;  // of a storage or the root, in the file's order
  };

  // Reads the header, the FAT, the mini FAT and the directory of `bytes`,
  // which must outlive the object. What cannot be read is in problems(); a
  // file whose header is not a compound file's has no entries at all.
  explicit CompoundFile(std::string_view bytes);

  bool ok() const { return !entries_.empty(); }
  const OutlookProblems& problems() const { return problems_; }

  std::uint32_t root() const { return 0; }
  const Entry& entry(std::uint32_t id) const { return entries_[id]; }
  std::size_t entry_count() const { return entries_.size(); }
  // The child of `storage` named `name` (compared without regard to ASCII
  // case, as the format does), or kNoEntry.
  std::uint32_t Child(std::uint32_t storage, std::string_view name) const;

  // The bytes of stream `id`, at most `largest` of them: nullopt with
  // `problem` set when the stream is larger or its chain is broken. A read
  // takes time in proportion to the stream's sectors.
  std::optional<std::string> Read(std::uint32_t id, std::size_t largest,
                                  OutlookProblem& problem) const;

 private:
  bool ReadHeader();
  void ReadFat();
  void ReadDirectory();
  // Follows the chain from `start` through `fat`, appending the sectors'
  // bytes (of `sector_size` each, from `sector_bytes`) until `size` bytes are
  // gathered; false when the chain ends first, loops or leaves `fat`.
  bool Gather(std::uint32_t start, std::uint64_t size, bool mini, std::string& out) const;
  std::string_view Sector(std::uint32_t id) const;

  std::string_view bytes_;
  OutlookProblems problems_;
  std::uint32_t sector_shift_ = 9;
  std::uint32_t mini_cutoff_ = 4096;
  std::uint32_t sector_count_ = 0;
  std::uint32_t first_directory_ = 0;
  std::uint32_t first_mini_fat_ = 0;
  std::uint32_t mini_fat_sectors_ = 0;
  std::vector<std::uint32_t> fat_;
  std::vector<std::uint32_t> mini_fat_;
  std::string mini_stream_;
  std::vector<Entry> entries_;
  // Sectors met by the read under way (see Gather); Read is therefore not
  // to be called on one object from two threads at once.
  mutable std::vector<bool> seen_regular_, seen_mini_;
};
