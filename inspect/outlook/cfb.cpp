#include "inspect/outlook/cfb.h"

#include <algorithm>

#include "inspect/outlook/little_endian.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/charset.h"

namespace {

constexpr std::uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::size_t kHeaderDifat = 109;
constexpr std::size_t kEntrySize = 128;
constexpr std::uint32_t kMiniSectorSize = 64;

// A sector number or size cut short reads as a free sector, which ends
// any chain it is in; a 16-bit field cut short as 0.
std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  return at + 4 > bytes.size() ? kFreeSector : LittleEndian32(bytes, at);
}

std::uint16_t Le16(std::string_view bytes, std::size_t at) {
  return at + 2 > bytes.size() ? 0 : static_cast<std::uint16_t>(LittleEndian(bytes, at, 2));
}

}  // namespace

CompoundFile::CompoundFile(std::string_view bytes) : bytes_(bytes) {
  if (bytes.size() > kLargestFile) {
    problems_.push_back(
        {OutlookUnread::kTooLarge, "compound file of " + std::to_string(bytes.size()) + " bytes"});
    return;
  }
  if (!ReadHeader()) {
    return;
  }
  ReadFat();
  ReadDirectory();
}

bool CompoundFile::ReadHeader() {
  const std::string_view header = bytes_.substr(0, 512);
  if (header.size() < 512 || !IsCompoundFileStart(header)) {
    problems_.push_back({OutlookUnread::kNotReadable, "no compound file header"});
    return false;
  }
  const std::uint16_t major = Le16(header, 26);
  const std::uint16_t shift = Le16(header, 30);
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || Le16(header, 32) != 6) {
    problems_.push_back({OutlookUnread::kNotReadable,
                         "compound file version " + std::to_string(major) + " with sectors of 2^" +
                             std::to_string(shift) + " bytes"});
    return false;
  }
  sector_shift_ = shift;
  const std::size_t sector_size = std::size_t{1} << shift;
  // The last sector may be cut short: what it holds is still read.
  sector_count_ = static_cast<std::uint32_t>(
      bytes_.size() <= sector_size ? 0
                                   : (bytes_.size() - sector_size + sector_size - 1) / sector_size);
  first_directory_ = Le32(header, 48);
  mini_cutoff_ = Le32(header, 56);
  first_mini_fat_ = Le32(header, 60);
  mini_fat_sectors_ = Le32(header, 64);
  return true;
}

std::string_view CompoundFile::Sector(std::uint32_t id) const {
  const std::size_t at = (std::size_t{id} + 1) << sector_shift_;
  if (id >= sector_count_ || at >= bytes_.size()) {
    return {};
  }
  return bytes_.substr(at, std::size_t{1} << sector_shift_);
}

void CompoundFile::ReadFat() {
  const std::string_view header = bytes_.substr(0, 512);
  const std::size_t per_sector = (std::size_t{1} << sector_shift_) / 4;
  // A FAT sector is a sector of the file: more of them than that cannot be.
  const std::size_t fat_sectors = std::min<std::size_t>(Le32(header, 44), sector_count_);
  std::vector<std::uint32_t> fat_ids;
  for (std::size_t i = 0; i < kHeaderDifat && fat_ids.size() < fat_sectors; ++i) {
    fat_ids.push_back(Le32(header, 76 + 4 * i));
  }
  std::vector<bool> seen(sector_count_);
  for (std::uint32_t difat = Le32(header, 68);
       fat_ids.size() < fat_sectors && difat != kEndOfChain && difat != kFreeSector;) {
    if (difat >= sector_count_ || seen[difat]) {
      problems_.push_back({OutlookUnread::kBrokenChain, difat >= sector_count_
                                                            ? "DIFAT sector beyond the file"
                                                            : "DIFAT chain that loops"});
      break;
    }
    seen[difat] = true;
    const std::string_view sector = Sector(difat);
    for (std::size_t i = 0; i + 1 < per_sector && fat_ids.size() < fat_sectors; ++i) {
      fat_ids.push_back(Le32(sector, 4 * i));
    }
    difat = Le32(sector, 4 * (per_sector - 1));
  }
  fat_.reserve(fat_ids.size() * per_sector);
  bool reported = false;
  for (const std::uint32_t id : fat_ids) {
    const std::string_view sector = Sector(id);
    if (sector.size() < per_sector * 4 && !reported) {
      problems_.push_back({OutlookUnread::kBrokenChain, "FAT sector beyond the file"});
      reported = true;
    }
    for (std::size_t i = 0; i < per_sector; ++i) {
      fat_.push_back(Le32(sector, 4 * i));
    }
  }
}

bool CompoundFile::Gather(std::uint32_t start, std::uint64_t size, bool mini,
                          std::string& out) const {
  const std::vector<std::uint32_t>& table = mini ? mini_fat_ : fat_;
  const std::size_t unit = mini ? kMiniSectorSize : std::size_t{1} << sector_shift_;
  const std::size_t available = mini ? mini_stream_.size() / unit : sector_count_;
  const std::uint64_t needed = (size + unit - 1) / unit;
  // A chain longer than the sectors there are would have to loop.
  if (needed > available) {
    return false;
  }
  out.clear();
  out.reserve(static_cast<std::size_t>(size));
  // The sectors met are marked in a table kept for every read, and unmarked
  // after it, so that a read costs its own sectors, not the file's.
  std::vector<bool>& seen = mini ? seen_mini_ : seen_regular_;
  seen.resize(available);
  std::vector<std::uint32_t> met;
  met.reserve(static_cast<std::size_t>(needed));
  const auto unmark = [&] {
    for (const std::uint32_t sector : met) {
      seen[sector] = false;
    }
    return false;
  };
  std::uint32_t id = start;
  for (std::uint64_t i = 0; i < needed; ++i) {
    if (id >= available || seen[id]) {
      return unmark();
    }
    seen[id] = true;
    met.push_back(id);
    const std::string_view sector =
        mini ? std::string_view(mini_stream_).substr(id * unit, unit) : Sector(id);
    out.append(sector.substr(0, static_cast<std::size_t>(size) - out.size()));
    if (i + 1 < needed) {
      id = id < table.size() ? table[id] : kFreeSector;
    }
  }
  unmark();
  return out.size() == size;
}

void CompoundFile::ReadDirectory() {
  std::string directory;
  std::vector<bool> seen(sector_count_);
  for (std::uint32_t id = first_directory_; id != kEndOfChain;) {
    if (id > kLastRegularSector || id >= sector_count_ || seen[id]) {
      problems_.push_back({OutlookUnread::kBrokenDirectory,
                           seen.size() > id && seen[id] ? "directory chain that loops"
                                                        : "directory sector beyond the file"});
      break;
    }
    seen[id] = true;
    directory.append(Sector(id));
    id = id < fat_.size() ? fat_[id] : kFreeSector;
  }
  const std::size_t count = directory.size() / kEntrySize;
  if (count == 0 || static_cast<EntryType>(directory[66]) != EntryType::kRoot) {
    problems_.push_back({OutlookUnread::kBrokenDirectory, "no root storage"});
    return;
  }
  struct Links {
    std::uint32_t left, right, child;
  };
  std::vector<Links> links(count);
  entries_.resize(count);
  const bool version3 = sector_shift_ == 9;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view raw = std::string_view(directory).substr(i * kEntrySize, kEntrySize);
    Entry& entry = entries_[i];
    const std::size_t name_bytes = std::min<std::size_t>(Le16(raw, 64), 64);
    entry.name = Utf8FromUtf16(raw.substr(0, name_bytes >= 2 ? name_bytes - 2 : 0), false);
    entry.type = static_cast<EntryType>(raw[66]);
    links[i] = {Le32(raw, 68), Le32(raw, 72), Le32(raw, 76)};
    entry.start = Le32(raw, 116);
    // Version 3 files may leave anything in the size's upper half.
    entry.size = Le32(raw, 120) | (version3 ? 0 : std::uint64_t{Le32(raw, 124)} << 32);
  }
  // Each storage's children form a tree of left and right siblings; an entry
  // met a second time (a loop, or an entry claimed by two storages) is not
  // followed again, so the walk visits each entry once.
  std::vector<bool> visited(count);
  visited[0] = true;
  std::vector<std::uint32_t> storages{0};
  std::vector<std::uint32_t> stack;
  bool reported = false;
  for (std::size_t s = 0; s < storages.size(); ++s) {
    Entry& storage = entries_[storages[s]];
    std::uint32_t at = links[storages[s]].child;
    stack.clear();
    while (true) {
      while (at != kNoEntry) {
        if (at >= count || visited[at]) {
          if (!reported) {
            problems_.push_back({OutlookUnread::kBrokenDirectory,
                                 "directory tree that loops or points beyond the directory"});
            reported = true;
          }
          break;
        }
        visited[at] = true;
        stack.push_back(at);
        at = links[at].left;
      }
      if (stack.empty()) {
        break;
      }
      const std::uint32_t id = stack.back();
      stack.pop_back();
      const EntryType type = entries_[id].type;
      if (type == EntryType::kStorage) {
        storage.children.push_back(id);
        storages.push_back(id);
      } else if (type == EntryType::kStream) {
        storage.children.push_back(id);
      }
      at = links[id].right;
    }
  }
  // The mini stream lives in the root's chain; its sectors in the mini FAT.
  const Entry& root = entries_[0];
  if (root.size > 0 && !Gather(root.start, root.size, false, mini_stream_)) {
    mini_stream_.clear();
    problems_.push_back({OutlookUnread::kBrokenChain, "mini stream"});
  }
  if (mini_fat_sectors_ > 0 && first_mini_fat_ != kEndOfChain) {
    std::string table;
    const std::uint64_t size = std::uint64_t{mini_fat_sectors_} << sector_shift_;
    if (!Gather(first_mini_fat_, size, false, table)) {
      problems_.push_back({OutlookUnread::kBrokenChain, "mini FAT"});
    } else {
      mini_fat_.resize(table.size() / 4);
      for (std::size_t i = 0; i < mini_fat_.size(); ++i) {
        mini_fat_[i] = Le32(table, 4 * i);
      }
    }
  }
}

std::uint32_t CompoundFile::Child(std::uint32_t storage, std::string_view name) const {
  if (storage >= entries_.size()) {
    return kNoEntry;
  }
  for (const std::uint32_t id : entries_[storage].children) {
    if (ascii::EqualsIgnoringCase(entries_[id].name, name)) {
      return id;
    }
  }
  return kNoEntry;
}

std::optional<std::string> CompoundFile::Read(std::uint32_t id, std::size_t largest,
                                              OutlookProblem& problem) const {
  // A storage where a stream should be (a .msg's property stream made a
  // storage) is named like every other failed read, never left unnamed.
  if (id >= entries_.size() || entries_[id].type != EntryType::kStream) {
    problem = {OutlookUnread::kBrokenDirectory,
               (id < entries_.size() ? entries_[id].name : "entry " + std::to_string(id)) +
                   " is no stream"};
    return std::nullopt;
  }
  const Entry& entry = entries_[id];
  if (entry.size > largest) {
    problem = {OutlookUnread::kTooLarge,
               entry.name + " of " + std::to_string(entry.size) + " bytes"};
    return std::nullopt;
  }
  std::string out;
  if (!Gather(entry.start, entry.size, entry.size < mini_cutoff_, out)) {
    problem = {OutlookUnread::kBrokenChain, entry.name};
    return std::nullopt;
  }
  return out;
}
