/*
 * Turns node and block identifiers into checked, decoded bytes. A lookup walks one of two B-trees
 * down from the root that the header gives, through a small page cache; it yields a node's two
 * tree identifiers or a block's place in the file. Data and subnode trees are themselves made of
 * blocks, so walking one returns to the block B-tree for each block that is not cached. The header
 * must have been read without a problem before any lookup, since identifier width, trailer layout,
 * roots and encoding come from it. Calls share the caches, the read-ahead window and the work
 * budget, so one object must not be used by two threads at once.
 */
#include "inspect/outlook/pst_ndb.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "inspect/outlook/little_endian.h"
#include "inspect/outlook/pst_tables.h"

namespace {

constexpr std::string_view kMagic = "!BDN";
constexpr std::size_t kPageSize = 512;
constexpr std::size_t kBlockLimit = 8192;  // a block with its trailer, at most
// Levels must start below this and fall at each step, so a lookup visits at most 16 pages, levels
// 15 down to 0.
constexpr std::size_t kMostTreeLevels = 16;
constexpr std::size_t kCachedPages = 64;
// 256 KiB. A block rounded up with its trailer takes at most 8192 bytes, so a block read always
// fits the window.
constexpr std::size_t kWindow = std::size_t{256} << 10;
constexpr unsigned char kBbtPage = 0x80;
constexpr unsigned char kNbtPage = 0x81;
constexpr unsigned char kXBlock = 0x01;
constexpr unsigned char kSubnodeBlock = 0x02;

constexpr auto Le = LittleEndian;

std::string BlockName(std::uint64_t bid) {
  return "block " + PstHex(bid);
}

}  // namespace

bool IsPstStart(std::string_view bytes) {
  // The size test comes first so that the two bytes at offset 8 are there to be compared.
  if (bytes.size() < kPstSignatureSize || !bytes.starts_with(kMagic)) {
    return false;
  }
  const std::string_view client = bytes.substr(8, 2);
  return client == "SM" || client == "SO";
}

// The CRC of compressed RTF (ISO 3309's table, started at 0, no final
// inversion), eight bytes a step: every byte of a file is checked, and a
// byte a step would take most of the reading's time.
std::uint32_t PstCrc(std::string_view bytes) {
  // Entry [t][n] is what byte n leaves in the CRC once t zero bytes have followed it. That lets
  // eight bytes be looked up separately and combined with XOR. The tables are built at compile
  // time.
  static constexpr auto kTables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) != 0 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
      }
      tables[0][n] = c;
    }
    for (std::size_t t = 1; t < 8; ++t) {
      for (std::size_t n = 0; n < 256; ++n) {
        tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
      }
    }
    return tables;
  }();
  std::uint32_t crc = 0;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint32_t one = 0;
    std::uint32_t two = 0;
    // Both branches give the same little-endian words; the copy only avoids assembling them byte
    // by byte where the machine's order already matches.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&one, bytes.data() + at, 4);
      std::memcpy(&two, bytes.data() + at + 4, 4);
    } else {
      one = static_cast<std::uint32_t>(Le(bytes, at, 4));
      two = static_cast<std::uint32_t>(Le(bytes, at + 4, 4));
    }
    // The running CRC affects only the first four bytes of a step. The first byte has seven more
    // after it and so takes table 7, and the last byte takes table 0.
    one ^= crc;
    crc = kTables[7][one & 0xFF] ^ kTables[6][(one >> 8) & 0xFF] ^ kTables[5][(one >> 16) & 0xFF] ^
          kTables[4][one >> 24] ^ kTables[3][two & 0xFF] ^ kTables[2][(two >> 8) & 0xFF] ^
          kTables[1][(two >> 16) & 0xFF] ^ kTables[0][two >> 24];
  }
  // The up to seven bytes left over go one at a time. Empty input skips both loops and gives 0.
  for (; at < bytes.size(); ++at) {
    crc = kTables[0][(crc ^ static_cast<unsigned char>(bytes[at])) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}

// Folds the low 32 bits of offset XOR bid into 16; higher bits have no effect. For offset 0x12000
// and bid 0x24 the XOR is 0x12024, and 0x0001 ^ 0x2024 gives 0x2025.
std::uint16_t PstSignature(std::uint64_t offset, std::uint64_t bid) {
  offset ^= bid;
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(offset >> 16) ^
                                    static_cast<std::uint16_t>(offset));
}

void DecodePstBlock(PstFile::Encoding encoding, std::uint64_t bid, std::string& bytes) {
  switch (encoding) {
    case PstFile::Encoding::kNone:
      return;
    case PstFile::Encoding::kPermute:
      for (char& c : bytes) {
        // The permutation table is three runs of 256 bytes. Decoding looks up the third run, and
        // EncodePstBlock the first.
        c = static_cast<char>(kPstPermutation[512 + static_cast<unsigned char>(c)]);
      }
      return;
    case PstFile::Encoding::kCyclic:
      break;
  }
  const auto key = static_cast<std::uint32_t>(bid);
  // The key is the low half of the bid XOR its next 16 bits: bid 0x12344 gives 0x2344 ^ 0x0001 =
  // 0x2345. The first byte then has 0x45 added, and 0x23 after the first lookup, and both are
  // taken off again in reverse order.
  auto w = static_cast<std::uint16_t>(key ^ (key >> 16));
  for (char& c : bytes) {
    auto b = static_cast<unsigned char>(c);
    b = static_cast<unsigned char>(b + static_cast<unsigned char>(w));
    b = kPstPermutation[b];
    b = static_cast<unsigned char>(b + static_cast<unsigned char>(w >> 8));
    b = kPstPermutation[256 + b];
    b = static_cast<unsigned char>(b - static_cast<unsigned char>(w >> 8));
    b = kPstPermutation[512 + b];
    b = static_cast<unsigned char>(b - static_cast<unsigned char>(w));
    c = static_cast<char>(b);
    // The key moves on with each byte and wraps at 16 bits, so a block must be decoded from its
    // first byte and in one call.
    w = static_cast<std::uint16_t>(w + 1);
  }
}

void EncodePstBlock(PstFile::Encoding encoding, std::uint64_t bid, std::string& bytes) {
  if (encoding == PstFile::Encoding::kPermute) {
    for (char& c : bytes) {
      c = static_cast<char>(kPstPermutation[static_cast<unsigned char>(c)]);
    }
    return;
  }
  // This also serves kNone, for which decoding leaves the bytes as they are.
  DecodePstBlock(encoding, bid, bytes);  // the cyclic encoding is its own inverse
}

PstFile::PstFile(ByteSource& source, WorkBudget& work) : source_(source), work_(work) {
  // ReadPage takes a remainder by the cache's size, so the cache must have its slots before the
  // first lookup.
  cache_.resize(kCachedPages);
  ReadHeader();
}

bool PstFile::ReadHeader() {
  std::string header;
  // 564 bytes cover the fields of both header forms. The shorter ANSI form needs only 516, so a
  // smaller file is not refused until its version shows that it needs more.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(source_.size(), 564));
  if (!source_.ReadAt(0, want, header) || !IsPstStart(header) || header.size() < 516) {
    problem_ = OutlookProblem{OutlookUnread::kNotReadable, "Outlook data file header"};
    return false;
  }
  const auto version = static_cast<std::uint16_t>(Le(header, 10, 2));
  // The ANSI form has four-byte identifiers and offsets, and its fields stand elsewhere. unicode_
  // set here decides the width and trailer layout used in every later read.
  if (version == 14 || version == 15) {
    unicode_ = false;
    nbt_bid_ = Le(header, 184, 4);
    nbt_offset_ = Le(header, 188, 4);
    bbt_bid_ = Le(header, 192, 4);
    bbt_offset_ = Le(header, 196, 4);
    encoding_ = static_cast<Encoding>(header[461]);
  } else if (version >= 23 && version < 36 && header.size() >= 564) {
    nbt_bid_ = Le(header, 216, 8);
    nbt_offset_ = Le(header, 224, 8);
    bbt_bid_ = Le(header, 232, 8);
    bbt_offset_ = Le(header, 240, 8);
    encoding_ = static_cast<Encoding>(header[513]);
  } else {
    // 36 and later: the pages of 4 KiB that Outlook 2013 writes in its
    // offline caches, which [MS-PST] does not describe.
    problem_ = OutlookProblem{OutlookUnread::kNotReadable,
                              "Outlook data file of version " + std::to_string(version)};
    return false;
  }
  const auto encoding = static_cast<unsigned char>(encoding_);
  // The byte was cast to the enumeration unchecked; refusing values over 2 here leaves
  // DecodePstBlock only the three cases it knows.
  if (encoding > 2) {
    problem_ = OutlookProblem{OutlookUnread::kNotReadable,
                              "Outlook data file encoded with method " + std::to_string(encoding)};
    return false;
  }
  return true;
}

std::uint64_t PstFile::Bid(std::string_view bytes, std::size_t at) const {
  return Le(bytes, at, bid_size());
}

bool PstFile::Spend(std::uint64_t bytes, OutlookProblem& problem) {
  if (!work_.Spend(bytes)) {
    problem = {OutlookUnread::kTooLarge,
               "the rest of the file: " + std::string(WorkBudget::kSpent)};
    return false;
  }
  return true;
}

bool PstFile::Read(std::uint64_t offset, std::size_t count, std::string& out,
                   OutlookProblem& problem, bool ahead) {
  // What is handed on counts, wherever it comes from: a block that many
  // nodes share costs each time.
  if (!Spend(count, problem)) {
    return false;
  }
  const std::uint64_t size = source_.size();
  // Written as a subtraction, after offset is known to be within the file, because offset + count
  // could overflow with an offset taken from the file.
  if (offset > size || count > size - offset) {
    problem = {OutlookUnread::kBrokenTree,
               "offset " + PstHex(offset) + " beyond the end of the file"};
    return false;
  }
  const bool sequential = offset == next_offset_;
  // Page reads move this mark too, so a lookup that misses the page cache between two blocks ends
  // the run. The second block can still be served if the window already holds it.
  next_offset_ = offset + count;
  if (ahead && count <= kWindow) {
    const bool in_window = offset >= window_offset_ && offset - window_offset_ <= window_.size() &&
                           count <= window_.size() - (offset - window_offset_);
    // A block right after the one before: the blocks of one data tree
    // mostly follow one another, so the file is read ahead in a window, a
    // system call for many blocks. What is read ahead counts too.
    if (!in_window && sequential) {
      // The window stops at the end of the file. It is never shorter than count, which fits both
      // kWindow and the rest of the file, so want - count cannot wrap.
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size - offset));
      if (!Spend(want - count, problem)) {
        return false;
      }
      window_offset_ = offset;
      if (!source_.ReadAt(offset, want, window_)) {
        // window_offset_ already names the new place, so old bytes left here would be handed out
        // as if they came from there.
        window_.clear();
        problem = {OutlookUnread::kBrokenTree,
                   "offset " + PstHex(offset) + " beyond the end of the file"};
        return false;
      }
    }
    // After a refill the window starts at offset itself, so the copy begins at its first byte.
    if (in_window || sequential) {
      out.assign(window_, static_cast<std::size_t>(offset - window_offset_), count);
      return true;
    }
  }
  // A block out of sequence is read alone and leaves the window as it was, so one jump elsewhere
  // does not throw away bytes read ahead.
  if (!source_.ReadAt(offset, count, out)) {
    problem = {OutlookUnread::kBrokenTree,
               "offset " + PstHex(offset) + " beyond the end of the file"};
    return false;
  }
  return true;
}

const PstFile::Page* PstFile::ReadPage(std::uint64_t offset, std::uint64_t bid, unsigned char type,
                                       OutlookProblem& problem) {
  // Each page has one possible slot. Pages 32768 bytes apart displace each other: offsets 0x400
  // and 0x8400 are pages 2 and 66, both slot 2.
  CachedPage& slot = cache_[(offset / kPageSize) % cache_.size()];
  // Named only when something is wrong: pages are read for every block.
  const auto name = [&] {
    return (type == kNbtPage ? "node B-tree page " : "block B-tree page ") + PstHex(bid) + " at " +
           PstHex(offset);
  };
  if (slot.offset != offset) {
    if (!Read(offset, kPageSize, scratch_, problem, false)) {
      problem.detail = name() + ": " + problem.detail;
      return nullptr;
    }
    // The slot is marked empty until the new page has passed its checks. Otherwise a page that
    // failed would stay under the offset of the page it replaced. A failed read above leaves the
    // old page usable.
    slot.offset = ~std::uint64_t{0};
    std::copy(scratch_.begin(), scratch_.end(), slot.page.bytes.begin());
  }
  const std::string_view page(reinterpret_cast<const char*>(slot.page.bytes.data()), kPageSize);
  // The trailer is the last 16 bytes of a Unicode page or the last 12 of an ANSI one. The two
  // forms also put the identifier and the CRC in opposite order.
  const std::size_t trailer = unicode_ ? 496 : 500;
  const auto page_type = static_cast<unsigned char>(page[trailer]);
  const auto repeat = static_cast<unsigned char>(page[trailer + 1]);
  const std::uint64_t page_bid = unicode_ ? Le(page, trailer + 8, 8) : Le(page, trailer + 4, 4);
  const auto crc =
      static_cast<std::uint32_t>(unicode_ ? Le(page, trailer + 4, 4) : Le(page, trailer + 8, 4));
  // Cached pages are checked again as well, since the same offset may be asked for under another
  // type or identifier.
  if (page_type != type || repeat != type || page_bid != bid) {
    problem = {OutlookUnread::kBrokenTree, name() + ": not that page"};
    return nullptr;
  }
  if (PstCrc(page.substr(0, trailer)) != crc) {
    problem = {OutlookUnread::kBadChecksum, name()};
    return nullptr;
  }
  slot.offset = offset;
  return &slot.page;
}

std::optional<std::string_view> PstFile::Lookup(std::uint64_t key, std::uint64_t root_bid,
                                                std::uint64_t root_offset, unsigned char type,
                                                OutlookProblem& problem) {
  // Where the entries end and the page's own count, entry size and level begin.
  const std::size_t area = unicode_ ? 488 : 496;
  std::uint64_t bid = root_bid;
  std::uint64_t offset = root_offset;
  int level_above = static_cast<int>(kMostTreeLevels);
  const bool nodes = type == kNbtPage;
  const std::size_t key_size = bid_size();  // a NID stands in as many bytes as a BID
  // Node keys compare by their low 32 bits. Block keys ignore the reserved lowest bit, so 0x24 and
  // 0x25 find the same entry.
  const std::uint64_t key_mask = nodes ? 0xFFFFFFFF : ~std::uint64_t{1};
  while (true) {
    const Page* page = ReadPage(offset, bid, type, problem);
    if (page == nullptr) {
      return std::nullopt;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(page->bytes.data()), kPageSize);
    const std::size_t count = static_cast<unsigned char>(bytes[area]);
    const std::size_t entry_size = static_cast<unsigned char>(bytes[area + 2]);
    const int level = static_cast<unsigned char>(bytes[area + 3]);
    // The fewest bytes that hold the fields read from an entry: in Unicode files 24 above the
    // leaves, 28 in a node leaf and 20 in a block leaf; in ANSI files 12, 16 and 12. Larger
    // entries are accepted, and entry_size is the stride.
    const std::size_t least = level > 0
                                  ? key_size + 2 * bid_size()
                                  : (nodes ? key_size + 2 * bid_size() + 4 : 2 * bid_size() + 4);
    // Each level below its parent's: a tree that loops, or points back up,
    // ends here.
    if (level >= level_above || entry_size < least || count * entry_size > area) {
      problem = {OutlookUnread::kBrokenTree, (nodes ? "node B-tree page " : "block B-tree page ") +
                                                 PstHex(bid) + ": its entries or level are wrong"};
      return std::nullopt;
    }
    level_above = level;
    if (level == 0) {
      for (std::size_t i = 0; i < count; ++i) {
        const std::string_view entry = bytes.substr(i * entry_size, entry_size);
        if ((Le(entry, 0, key_size) & key_mask) == (key & key_mask)) {
          // The view points into the page cache and lasts only until its slot is refilled, so
          // callers take their numbers out before the next lookup.
          return std::string_view(
              reinterpret_cast<const char*>(page->bytes.data()) + i * entry_size, entry_size);
        }
      }
      return std::nullopt;  // not there: the caller says whether it must be
    }
    std::optional<std::size_t> chosen;
    // An upper entry holds the lowest key of its child, so the last one not above the key leads to
    // it. With entries 0x01, 0x21 and 0x41, key 0x25 goes to 0x21. The early break relies on the
    // entries being in ascending order.
    for (std::size_t i = 0; i < count; ++i) {
      if ((Le(bytes, i * entry_size, key_size) & key_mask) <= (key & key_mask)) {
        chosen = i;
      } else {
        break;
      }
    }
    // The key is below the first entry, so it is not in the tree; problem stays untouched, which
    // callers take as absent.
    if (!chosen) {
      return std::nullopt;
    }
    const std::size_t at = *chosen * entry_size + key_size;
    bid = Bid(bytes, at);
    offset = Bid(bytes, at + bid_size());
  }
}

std::optional<PstNode> PstFile::Node(std::uint32_t nid, OutlookProblem& problem) {
  // Cleared first because an empty detail is how the caller tells an absent node from an
  // unreadable tree; text from an earlier call would blur the two.
  problem.detail.clear();
  const auto entry = Lookup(nid, nbt_bid_, nbt_offset_, kNbtPage, problem);
  if (!entry) {
    return std::nullopt;
  }
  return PstNode{Bid(*entry, bid_size()), Bid(*entry, 2 * bid_size())};
}

std::optional<PstFile::BlockPlace> PstFile::FindBlock(std::uint64_t bid, OutlookProblem& problem) {
  problem.detail.clear();
  const auto entry = Lookup(bid, bbt_bid_, bbt_offset_, kBbtPage, problem);
  if (!entry) {
    // An empty detail means that the tree was read and lacks the block. Here that is an error,
    // since the identifier came from something that refers to the block.
    if (problem.detail.empty()) {
      problem = {OutlookUnread::kBrokenTree, BlockName(bid) + ": not in the block B-tree"};
    }
    return std::nullopt;
  }
  return BlockPlace{Bid(*entry, bid_size()),
                    static_cast<std::uint16_t>(Le(*entry, 2 * bid_size(), 2))};
}

bool PstFile::Block(std::uint64_t bid, std::string& out, OutlookProblem& problem) {
  const bool internal = (bid & kInternal) != 0;
  if (internal) {
    for (const CachedBlock& cached : internal_) {
      // Unused slots have no bytes, so the test for empty keeps them from matching bid 0. A hit
      // spends nothing from the work budget.
      if (cached.bid == bid && !cached.bytes.empty()) {
        out = cached.bytes;
        return true;
      }
    }
  }
  const auto place = FindBlock(bid, problem);
  if (!place) {
    return false;
  }
  const std::size_t trailer = unicode_ ? 16 : 12;
  if (place->size > kBlockLimit - trailer) {
    problem = {OutlookUnread::kBrokenTree, BlockName(bid) + ": larger than a block can be"};
    return false;
  }
  // Blocks fill whole units of 64 bytes with the trailer at the very end. In a Unicode file 100
  // bytes of data and 16 of trailer make 116, so 128 are read and the trailer starts at 112.
  const std::size_t whole = (place->size + trailer + 63) / 64 * 64;
  if (!Read(place->offset, whole, out, problem, true)) {
    problem.detail = BlockName(bid) + ": " + problem.detail;
    return false;
  }
  const std::string_view end = std::string_view(out).substr(whole - trailer);
  const auto size = static_cast<std::uint16_t>(Le(end, 0, 2));
  const std::uint64_t trailer_bid = unicode_ ? Le(end, 8, 8) : Le(end, 4, 4);
  const auto crc = static_cast<std::uint32_t>(unicode_ ? Le(end, 4, 4) : Le(end, 8, 4));
  if (size != place->size || (trailer_bid & ~std::uint64_t{1}) != (bid & ~std::uint64_t{1})) {
    problem = {OutlookUnread::kBrokenTree, BlockName(bid) + ": its trailer names another block"};
    return false;
  }
  // Padding and trailer go before the CRC is taken, as it covers the data alone. It covers the
  // bytes as stored, so decoding must come after it.
  out.resize(place->size);
  if (PstCrc(out) != crc) {
    problem = {OutlookUnread::kBadChecksum, BlockName(bid)};
    return false;
  }
  if (!internal) {
    DecodePstBlock(encoding_, bid, out);
  } else if (!out.empty()) {
    // Slots are refilled in turn, so the block stored longest ago gives way, even if it was used a
    // moment before.
    CachedBlock& slot = internal_[next_internal_];
    next_internal_ = (next_internal_ + 1) % internal_.size();
    slot.bid = bid;
    slot.bytes = out;
  }
  return true;
}

bool PstFile::TreeLeaves(std::uint64_t bid, int level, std::uint64_t largest, std::uint64_t& total,
                         const std::function<bool(std::string_view)>& leaf, bool& stopped,
                         OutlookProblem& problem) {
  std::string block;
  if (!Block(bid, block, problem)) {
    return false;
  }
  if ((bid & kInternal) == 0) {
    // A lone data block is fine as the root (level -1) or below a level 1 tree (level 0), but not
    // where a level 1 block was due.
    if (level > 0) {
      problem = {OutlookUnread::kBrokenTree, BlockName(bid) + ": a data block where a tree was"};
      return false;
    }
    // The size a tree claims is only the file's word, so the bytes that really arrive are added up
    // over the whole walk. The test comes before the leaf is handed on, so leaf never gets bytes
    // past the limit.
    total += block.size();
    if (total > largest) {
      problem = {OutlookUnread::kTooLarge,
                 BlockName(bid) + ": data over " + std::to_string(largest) + " bytes"};
      return false;
    }
    stopped = !leaf(block);
    return true;
  }
  const std::size_t header = 8;
  if (block.size() < header || static_cast<unsigned char>(block[0]) != kXBlock) {
    problem = {OutlookUnread::kBrokenTree, BlockName(bid) + ": not a data tree"};
    return false;
  }
  const int own_level = static_cast<unsigned char>(block[1]);
  const std::size_t count = Le(block, 2, 2);
  const std::uint64_t claimed = Le(block, 4, 4);
  // The root may be of level 1 or 2, and each child must be exactly one lower. The entry count is
  // checked against the block's length before any entry is read.
  if ((level >= 0 && own_level != level) || own_level < 1 || own_level > 2 ||
      count * bid_size() > block.size() - header) {
    problem = {OutlookUnread::kBrokenTree, BlockName(bid) + ": a data tree of the wrong level"};
    return false;
  }
  if (claimed > largest) {
    problem = {OutlookUnread::kTooLarge,
               BlockName(bid) + ": a data tree of " + std::to_string(claimed) + " bytes"};
    return false;
  }
  for (std::size_t i = 0; i < count && !stopped; ++i) {
    const std::uint64_t child = Bid(block, header + i * bid_size());
    const bool internal = (child & kInternal) != 0;
    // Level 2 lists internal blocks and level 1 lists data blocks. Checking each entry before it
    // is read keeps the recursion to three calls, whatever the file says.
    if (internal != (own_level == 2)) {
      problem = {OutlookUnread::kBrokenTree,
                 BlockName(bid) + ": a data tree with entries of the wrong kind"};
      return false;
    }
    if (!TreeLeaves(child, own_level - 1, largest, total, leaf, stopped, problem)) {
      return false;
    }
  }
  return true;
}

bool PstFile::Leaves(std::uint64_t bid, std::uint64_t largest,
                     const std::function<bool(std::string_view)>& leaf, OutlookProblem& problem) {
  if (bid == 0) {
    return true;
  }
  std::uint64_t total = 0;
  bool stopped = false;
  // Level -1 accepts either a data block or a tree of either level as the root.
  return TreeLeaves(bid, -1, largest, total, leaf, stopped, problem);
}

bool PstFile::Data(std::uint64_t bid, std::size_t largest, std::string& out,
                   OutlookProblem& problem) {
  // Leaves are appended as they arrive, so after a failure out may hold the beginning of the data.
  return Leaves(
      bid, largest,
      [&](std::string_view leaf) {
        out.append(leaf);
        return true;
      },
      problem);
}

std::optional<PstNode> PstFile::Subnode(const PstNode& parent, std::uint32_t nid,
                                        OutlookProblem& problem) {
  problem.detail.clear();
  std::uint64_t bid = parent.subnodes;
  // Only levels 1 and 0 pass, and each must be below the last, so at most two blocks are read even
  // if entries point back.
  int level_above = 2;
  std::string block;
  const std::size_t header = unicode_ ? 8 : 4;
  while (bid != 0) {
    if ((bid & kInternal) == 0 || !Block(bid, block, problem)) {
      // Only a wrong kind of identifier is reported here; when Block failed, its own message is
      // kept.
      if ((bid & kInternal) == 0) {
        problem = {OutlookUnread::kBrokenTree, BlockName(bid) + ": not a subnode tree"};
      }
      return std::nullopt;
    }
    // A block too short for its header gets a level that no check accepts, and its bytes are not
    // touched.
    const int level = block.size() >= header ? static_cast<unsigned char>(block[1]) : 99;
    const std::size_t count = block.size() >= header ? Le(block, 2, 2) : 0;
    // A leaf entry holds the identifier, data and subnodes; an upper one holds the identifier and
    // the child block. That is 24 and 16 bytes in Unicode files, 12 and 8 in ANSI ones.
    const std::size_t entry_size = level == 0 ? 3 * bid_size() : 2 * bid_size();
    if (block.size() < header || static_cast<unsigned char>(block[0]) != kSubnodeBlock ||
        level >= level_above || count * entry_size > block.size() - header) {
      problem = {OutlookUnread::kBrokenTree, BlockName(bid) + ": not a subnode tree"};
      return std::nullopt;
    }
    level_above = level;
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < count; ++i) {
      const auto entry_nid = static_cast<std::uint32_t>(Bid(block, header + i * entry_size));
      // A leaf needs the exact identifier. Above it, the scan runs on to the last entry not above
      // nid, whose child is the one that can hold it.
      if (level == 0 ? entry_nid == nid : entry_nid <= nid) {
        chosen = i;
        if (level == 0) {
          break;
        }
      }
    }
    if (!chosen) {
      break;
    }
    const std::size_t at = header + *chosen * entry_size + bid_size();
    if (level == 0) {
      return PstNode{Bid(block, at), Bid(block, at + bid_size())};
    }
    bid = Bid(block, at);
  }
  problem.detail.clear();  // not there
  return std::nullopt;
}

std::string PstHex(std::uint64_t value) {
  // The longest result is 0x, 16 digits and the closing null, 19 characters in all.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}
