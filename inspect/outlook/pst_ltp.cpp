/*
 * Decodes what a node's data holds: a heap of small items spread over blocks, and on it either a
 * property context, kept as a B-tree, or a table of rows. PstHeap::Load copies the blocks and
 * their page maps, and Item then turns an identifier into a view of those copies, good only while
 * the heap lives. Properties and table cells too large to lie in place go through Value, which
 * fetches them from the heap or a subnode and charges the message's budget. A context or table has
 * to be loaded before it is read, as the later steps rely on the checks made there.
 */
#include "inspect/outlook/pst_ltp.h"

#include <limits>
#include <set>

#include "inspect/outlook/little_endian.h"
#include "inspect/text/within.h"

namespace {

constexpr unsigned char kHeapSignature = 0xEC;
constexpr unsigned char kPropertyContext = 0xBC;
// Stands in two places of a table: as the heap's client byte and as the first byte of the table's
// description. Load checks both.
constexpr unsigned char kTableContext = 0x7C;
constexpr unsigned char kBTreeOnHeap = 0xB5;
// Bounds the recursion of the walk in BTreeRecords.
constexpr std::size_t kMostBTreeLevels = 8;

constexpr auto Le = LittleEndian32;

// The records of a B-tree on a heap ([MS-PST] 2.3.2), leaf by leaf. Each
// index item is visited once, its levels falling, so a tree that loops
// or shares its items costs no more than its heap.
bool BTreeRecords(const PstHeap& heap, std::uint32_t header_hid, std::size_t key_size,
                  std::size_t data_size,
                  const std::function<void(std::string_view, std::string_view)>& record,
                  OutlookProblem& problem) {
  // The header's bytes 0 to 3 are the type, key size, data size and number of index levels, and
  // the root item follows at 4. The sizes must be those the caller expects, because the records
  // are cut by them.
  const auto header = heap.Item(header_hid);
  if (!header || header->size() < 8 || static_cast<unsigned char>((*header)[0]) != kBTreeOnHeap ||
      static_cast<unsigned char>((*header)[1]) != key_size ||
      static_cast<unsigned char>((*header)[2]) != data_size ||
      static_cast<unsigned char>((*header)[3]) > kMostBTreeLevels) {
    problem = {OutlookUnread::kBrokenTree, "a B-tree on a heap: its header"};
    return false;
  }
  std::set<std::uint32_t> seen;
  std::function<bool(std::uint32_t, std::size_t)> walk = [&](std::uint32_t hid,
                                                             std::size_t levels) {
    // No item means no records: an empty tree is read successfully.
    if (hid == 0) {
      return true;
    }
    const auto item = heap.Item(hid);
    // An item met a second time is refused like a missing one. Records passed on before that stay
    // with the caller, who learns from the false result that the tree is not whole.
    if (!item || !seen.insert(hid).second) {
      problem = {OutlookUnread::kBrokenTree, "a B-tree on a heap: item " + PstHex(hid)};
      return false;
    }
    // Index records are a key and a four-byte item identifier, leaf records a key and its data.
    // For a property context that is 6 and 8 bytes. Bytes at the end too few for a record are
    // passed over: a leaf of 20 bytes gives two.
    const std::size_t size = levels > 0 ? key_size + 4 : key_size + data_size;
    for (std::size_t at = 0; at + size <= item->size(); at += size) {
      if (levels > 0) {
        if (!walk(Le(*item, at + key_size, 4), levels - 1)) {
          return false;
        }
      } else {
        record(item->substr(at, key_size), item->substr(at + key_size, data_size));
      }
    }
    return true;
  };
  return walk(Le(*header, 4, 4), static_cast<unsigned char>((*header)[3]));
}

// The subnode `nid` of `node`, or where `node` is itself a subnode (a
// message's recipient or attachment table), of `enclosing`: writers put a
// table's own subnodes in either tree.
std::optional<PstNode> OwnSubnode(PstFile& file, const PstNode& node, const PstNode* enclosing,
                                  std::uint32_t nid, OutlookProblem& problem) {
  auto found = file.Subnode(node, nid, problem);
  // The second tree is tried only if the first lookup found nothing without an error; a failed
  // read keeps its own reason.
  if (!found && problem.detail.empty() && enclosing != nullptr) {
    found = file.Subnode(*enclosing, nid, problem);
  }
  return found;
}

// The value an HNID names: an item of the heap, or a subnode's data.
std::optional<std::string> Value(PstFile& file, const PstNode& node, const PstHeap& heap,
                                 std::uint32_t hnid, PstBudget& budget, OutlookProblem& problem,
                                 const PstNode* enclosing = nullptr) {
  // The low five bits tell the two apart: 0x40 is a heap item, 0x801F a subnode. 0 is neither and
  // stands for an empty value.
  if ((hnid & kPstNidTypeMask) == 0) {
    if (hnid == 0) {
      return std::string();
    }
    const auto item = heap.Item(hnid);
    if (!item) {
      problem = {OutlookUnread::kBrokenTree, "heap item " + PstHex(hnid)};
      return std::nullopt;
    }
    // Compared before the subtraction, so that what is left cannot fall below zero.
    if (item->size() > budget.left) {
      problem = {OutlookUnread::kTooLarge,
                 "over " + std::to_string(budget.most) + " bytes of one message"};
      return std::nullopt;
    }
    budget.left -= item->size();
    // Copied, since the value has to outlast the heap.
    return std::string(*item);
  }
  // `problem` has to be empty on entry: its detail is what tells a missing subnode from one that
  // failed to read.
  const auto subnode = OwnSubnode(file, node, enclosing, hnid, problem);
  if (!subnode) {
    if (problem.detail.empty()) {
      problem = {OutlookUnread::kBrokenTree, "subnode " + PstHex(hnid) + " missing"};
    }
    return std::nullopt;
  }
  std::string value;
  if (!file.Data(subnode->data, budget.left, value, problem)) {
    return std::nullopt;
  }
  budget.left -= value.size();
  return value;
}

}  // namespace

// Blocks are added in the order of the leaves, and an item's identifier names its block by that
// position. They are appended to what is there, so a heap is loaded once.
bool PstHeap::Load(PstFile& file, std::uint64_t bid, std::size_t largest, OutlookProblem& problem) {
  const bool read = file.Leaves(
      bid, largest,
      [&](std::string_view leaf) {
        blocks_.push_back({std::string(leaf), {}});
        return true;
      },
      problem);
  if (!read) {
    return false;
  }
  // Only the first block carries the full 12-byte header with the signature, the client byte and
  // the root item.
  if (blocks_.empty() || blocks_[0].bytes.size() < 12 ||
      static_cast<unsigned char>(blocks_[0].bytes[2]) != kHeapSignature) {
    problem = {OutlookUnread::kBrokenTree, "not a heap"};
    return false;
  }
  client_ = static_cast<unsigned char>(blocks_[0].bytes[3]);
  root_ = Le(blocks_[0].bytes, 4, 4);
  for (Block& block : blocks_) {
    const std::string_view bytes = block.bytes;
    // Each block begins with the offset of its page map. A block too short for that gets its own
    // size as the offset, which the next check refuses.
    const std::size_t map = bytes.size() >= 2 ? Le(bytes, 0, 2) : bytes.size();
    if (map + 4 > bytes.size()) {
      problem = {OutlookUnread::kBrokenTree, "a heap's page map"};
      return false;
    }
    // The map is a count, two bytes not used here, and one offset more than there are items, the
    // last being the end of the last item. Three items need 4 + 4 * 2 = 12 bytes.
    const std::size_t count = Le(bytes, map, 2);
    if (map + 4 + (count + 1) * 2 > bytes.size()) {
      problem = {OutlookUnread::kBrokenTree, "a heap's page map"};
      return false;
    }
    for (std::size_t i = 0; i <= count; ++i) {
      block.starts.push_back(static_cast<std::uint16_t>(Le(bytes, map + 4 + 2 * i, 2)));
    }
    // Items lie before the map, so this is the furthest that one may reach.
    block.end = map;
  }
  return true;
}

std::size_t PstHeap::size() const {
  std::size_t size = 0;
  for (const Block& block : blocks_) {
    size += block.bytes.size();
  }
  return size;
}

std::optional<std::string_view> PstHeap::Item(std::uint32_t hid) const {
  if ((hid & kPstNidTypeMask) != 0) {
    return std::nullopt;
  }
  // Above the five zero bits come 11 bits of index, counted from 1, and 16 bits of block:
  // 0x00010040 is item 2 of block 1, from starts[1] to starts[2].
  const std::size_t index = (hid >> 5) & 0x7FF;
  const std::size_t block = hid >> 16;
  if (block >= blocks_.size() || index == 0 || index >= blocks_[block].starts.size()) {
    return std::nullopt;
  }
  const Block& b = blocks_[block];
  const std::size_t start = b.starts[index - 1];
  const std::size_t end = b.starts[index];
  // The offsets are checked here and not on loading, so a bad one costs only the items it bounds.
  // Equal offsets are an empty item, not a failure.
  if (start > end || end > b.end) {
    return std::nullopt;
  }
  return std::string_view(b.bytes).substr(start, end - start);
}

// The result says whether the B-tree was read whole. Single properties that fail are added to
// `problems` and do not change it, and after a broken tree the entries found until then are still
// read.
bool PstPropertyContext::Read(bool (*wanted)(std::uint16_t), PropertyBag& bag, PstBudget& budget,
                              std::string_view where, OutlookProblems& problems) {
  if (heap_.client() != kPropertyContext) {
    problems.push_back({OutlookUnread::kBadProperties, Within(where, "not a property context")});
    return false;
  }
  struct Entry {
    std::uint16_t id, type;
    std::uint32_t hnid;
  };
  std::vector<Entry> entries;
  OutlookProblem problem{};
  // Keys are the two-byte property, data its two-byte type and a four-byte value or reference.
  // Unwanted properties are dropped here, before anything is fetched for them.
  const bool read = BTreeRecords(
      heap_, heap_.root(), 2, 6,
      [&](std::string_view key, std::string_view data) {
        const auto id = static_cast<std::uint16_t>(Le(key, 0, 2));
        if (wanted(id)) {
          entries.push_back({id, static_cast<std::uint16_t>(Le(data, 0, 2)), Le(data, 2, 4)});
        }
      },
      problem);
  if (!read) {
    problems.push_back({problem.reason, Within(where, problem.detail)});
  }
  for (const Entry& entry : entries) {
    // Properties with several values are passed over without a problem.
    if ((entry.type & mapi::kMultiple) != 0) {
      continue;
    }
    const std::size_t fixed = mapi::FixedSize(entry.type);
    // A value of up to four bytes lies in the entry itself. It is written out low byte first,
    // whatever the machine's own order: 5 becomes 05 00 00 00, of which a two-byte type takes 05
    // 00.
    if (fixed > 0 && fixed <= 4) {
      std::string value(4, '\0');
      for (std::size_t i = 0; i < 4; ++i) {
        value[i] = static_cast<char>(entry.hnid >> (8 * i));
      }
      bag.Add(entry.id, entry.type, value.substr(0, fixed));
      continue;
    }
    const bool variable = entry.type == mapi::kString8 || entry.type == mapi::kUnicode ||
                          entry.type == mapi::kBinary || entry.type == mapi::kObject;
    if (fixed == 0 && !variable) {
      continue;
    }
    if (file_.budget_left() == 0) {
      break;  // past the file's work: named once, with the file
    }
    problem = {};
    auto value = Value(file_, node_, heap_, entry.hnid, budget, problem);
    if (!value) {
      problems.push_back(
          {problem.reason, Within(where, "property " + PstHex(entry.id) + ": " + problem.detail)});
      continue;
    }
    // Fixed sizes above four bytes come from the heap or a subnode. A shorter value, such as 6
    // bytes for an 8-byte type or the empty value of reference 0, is not added.
    if (fixed > 0 && value->size() < fixed) {
      continue;
    }
    bag.Add(entry.id, entry.type, std::move(*value));
  }
  return read;
}

bool PstTable::Load(std::size_t largest, OutlookProblem& problem) {
  if (!heap_.Load(file_, node_.data, largest, problem)) {
    return false;
  }
  const auto info = heap_.Item(heap_.root());
  if (heap_.client() != kTableContext || !info || info->size() < 22 ||
      static_cast<unsigned char>((*info)[0]) != kTableContext) {
    problem = {OutlookUnread::kBrokenTree, "not a table"};
    return false;
  }
  const std::size_t columns = static_cast<unsigned char>((*info)[1]);
  bitmap_ = Le(*info, 6, 2);
  row_size_ = Le(*info, 8, 2);
  rows_ = Le(*info, 14, 4);
  // The description is 22 bytes and 8 for each column, so three columns need 46. A row has at
  // least four bytes for its id, which also keeps the loop over the rows moving forward.
  if (info->size() < 22 + 8 * columns || bitmap_ > row_size_ || row_size_ < 4) {
    problem = {OutlookUnread::kBrokenTree, "a table's columns"};
    return false;
  }
  for (std::size_t i = 0; i < columns; ++i) {
    const std::string_view column = info->substr(22 + 8 * i, 8);
    Column c{Le(column, 0, 4), Le(column, 4, 2), static_cast<unsigned char>(column[6]),
             static_cast<unsigned char>(column[7])};
    // Lets Cell index a row without checks of its own: data ends before the bitmap, and the
    // column's bit lies within the row. With the bitmap at 20 and rows of 22 bytes, bits 0 to 15
    // pass and bit 16 does not.
    if (c.offset + c.size > bitmap_ || bitmap_ + c.bit / 8 >= row_size_) {
      problem = {OutlookUnread::kBrokenTree, "a table's columns"};
      return false;
    }
    columns_.push_back(c);
  }
  return true;
}

bool PstTable::Rows(const std::function<bool(std::string_view)>& row, OutlookProblem& problem) {
  // Takes one run of bytes, a heap item or a block, and cuts it into rows; a remainder shorter
  // than a row is not passed on.
  const auto each = [&](std::string_view bytes) {
    for (std::size_t at = 0; at + row_size_ <= bytes.size(); at += row_size_) {
      if (!row(bytes.substr(at, row_size_))) {
        return false;
      }
    }
    return true;
  };
  if (rows_ == 0) {
    return true;
  }
  if ((rows_ & kPstNidTypeMask) == 0) {
    const auto item = heap_.Item(rows_);
    if (!item) {
      problem = {OutlookUnread::kBrokenTree, "a table's rows"};
      return false;
    }
    // A row function that stops early has not failed, so the result is not looked at here.
    each(*item);
    return true;
  }
  const auto subnode = OwnSubnode(file_, node_, enclosing_, rows_, problem);
  if (!subnode) {
    if (problem.detail.empty()) {
      problem = {OutlookUnread::kBrokenTree, "a table's rows: subnode missing"};
    }
    return false;
  }
  // Rows never span blocks: each block holds as many whole rows as fit.
  return file_.Leaves(subnode->data, std::numeric_limits<std::uint64_t>::max(), each, problem);
}

std::uint32_t PstTable::RowId(std::string_view row) {
  return Le(row, 0, 4);
}

// Rows past `most` are counted in `left_out` and the walk goes on to the end, so the caller can
// say how many there were. `most` includes ids already in the list.
bool PstTable::RowIds(std::size_t most, std::vector<std::uint32_t>& ids, std::size_t& left_out,
                      OutlookProblem& problem) {
  return Rows(
      [&](std::string_view row) {
        if (ids.size() < most) {
          ids.push_back(RowId(row));
        } else {
          ++left_out;
        }
        return true;
      },
      problem);
}

// Nothing is returned both for a cell that is not there and for one that could not be read; only
// the second sets `problem`. `row` has to be a whole row as Rows gives it.
std::optional<std::string> PstTable::Cell(std::string_view row, std::uint32_t tag,
                                          PstBudget& budget, OutlookProblem& problem) {
  for (const Column& column : columns_) {
    if (column.tag != tag) {
      continue;
    }
    // The bitmap runs from the high bit down: column bit 10 is in its second byte under the mask
    // 0x20. A clear bit means that the row has no value, whatever bytes stand in the column.
    if ((static_cast<unsigned char>(row[bitmap_ + column.bit / 8]) & (0x80 >> (column.bit % 8))) ==
        0) {
      return std::nullopt;
    }
    const std::string_view data = row.substr(column.offset, column.size);
    const auto type = static_cast<std::uint16_t>(tag & 0xFFFF);
    const std::size_t fixed = mapi::FixedSize(type);
    // Unlike a property context, a row holds fixed values of more than four bytes in place when
    // the column is wide enough.
    if (fixed > 0 && fixed <= data.size()) {
      return std::string(data.substr(0, fixed));
    }
    // Text and binary columns hold a four-byte reference, resolved with the enclosing node at
    // hand, as the subnode may be in either tree.
    if ((type == mapi::kString8 || type == mapi::kUnicode || type == mapi::kBinary) &&
        data.size() == 4) {
      return Value(file_, node_, heap_, Le(data, 0, 4), budget, problem, enclosing_);
    }
    return std::nullopt;
  }
  return std::nullopt;
}
