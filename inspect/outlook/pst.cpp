#include "inspect/outlook/pst.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "inspect/outlook/code_page.h"
#include "inspect/outlook/little_endian.h"
#include "inspect/outlook/mapi_properties.h"
#include "inspect/text/ascii_text.h"

namespace {

// Node identifiers ([MS-PST] 2.2.2.1, 2.4.1): the low five bits name the
// kind of node.
constexpr std::uint32_t kNidMessageStore = 0x21;
constexpr std::uint32_t kNidRootFolder = 0x122;
constexpr std::uint32_t kNidAttachmentTable = 0x671;
constexpr std::uint32_t kNidRecipientTable = 0x692;
constexpr std::uint32_t kNidTypeMask = 0x1F;
constexpr std::uint32_t kNidNormalFolder = 0x02;
constexpr std::uint32_t kNidHierarchyTable = 0x0D;
constexpr std::uint32_t kNidContentsTable = 0x0E;

constexpr unsigned char kHeapSignature = 0xEC;
constexpr unsigned char kPropertyContext = 0xBC;
constexpr unsigned char kTableContext = 0x7C;
constexpr unsigned char kBTreeOnHeap = 0xB5;
constexpr std::size_t kMostBTreeLevels = 8;
// The most folders read of one file, and of one folder's list; the most
// attachments of one message. What is past them is named, not read.
constexpr std::size_t kMostFolders = 100000;
constexpr std::size_t kMostAttachments = 4096;

constexpr auto Le = LittleEndian32;

std::string Within(std::string_view where, std::string_view what) {
  return where.empty() ? std::string(what) : std::string(where) + ": " + std::string(what);
}

// The reason of a node or subnode that could not be had: the lookup's own
// (a checksum, the file's work spent), or a broken tree when it is simply
// not there.
OutlookUnread MissingOr(const OutlookProblem& problem) {
  return problem.detail.empty() ? OutlookUnread::kBrokenTree : problem.reason;
}

// A folder's name as a step of its path: '/' joins the steps, so a '/'
// within a name is written %2F, and '%' is written %25 that it may be.
std::string PathStep(std::string_view name) {
  std::string step;
  for (const char c : name) {
    if (c == '/') {
      step += "%2F";
    } else if (c == '%') {
      step += "%25";
    } else {
      step += c;
    }
  }
  return step;
}

// A heap on a node ([MS-PST] 2.3.1): its blocks, and the items in them by
// their heap identifiers.
class Heap {
 public:
  bool Load(PstFile& file, std::uint64_t bid, std::size_t largest, OutlookProblem& problem) {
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
    if (blocks_.empty() || blocks_[0].bytes.size() < 12 ||
        static_cast<unsigned char>(blocks_[0].bytes[2]) != kHeapSignature) {
      problem = {OutlookUnread::kBrokenTree, "not a heap"};
      return false;
    }
    client_ = static_cast<unsigned char>(blocks_[0].bytes[3]);
    root_ = Le(blocks_[0].bytes, 4, 4);
    for (Block& block : blocks_) {
      const std::string_view bytes = block.bytes;
      const std::size_t map = bytes.size() >= 2 ? Le(bytes, 0, 2) : bytes.size();
      if (map + 4 > bytes.size()) {
        problem = {OutlookUnread::kBrokenTree, "a heap's page map"};
        return false;
      }
      const std::size_t count = Le(bytes, map, 2);
      if (map + 4 + (count + 1) * 2 > bytes.size()) {
        problem = {OutlookUnread::kBrokenTree, "a heap's page map"};
        return false;
      }
      for (std::size_t i = 0; i <= count; ++i) {
        block.starts.push_back(static_cast<std::uint16_t>(Le(bytes, map + 4 + 2 * i, 2)));
      }
      block.end = map;
    }
    return true;
  }

  unsigned char client() const { return client_; }
  std::uint32_t root() const { return root_; }
  std::size_t size() const {
    std::size_t size = 0;
    for (const Block& block : blocks_) {
      size += block.bytes.size();
    }
    return size;
  }

  std::optional<std::string_view> Item(std::uint32_t hid) const {
    if ((hid & kNidTypeMask) != 0) {
      return std::nullopt;
    }
    const std::size_t index = (hid >> 5) & 0x7FF;
    const std::size_t block = hid >> 16;
    if (block >= blocks_.size() || index == 0 || index >= blocks_[block].starts.size()) {
      return std::nullopt;
    }
    const Block& b = blocks_[block];
    const std::size_t start = b.starts[index - 1];
    const std::size_t end = b.starts[index];
    if (start > end || end > b.end) {
      return std::nullopt;
    }
    return std::string_view(b.bytes).substr(start, end - start);
  }

 private:
  struct Block {
    std::string bytes;
    std::vector<std::uint16_t> starts;  // rgibAlloc: item i spans [i - 1, i)
    std::size_t end = 0;                // where the page map begins
  };
  std::vector<Block> blocks_;
  unsigned char client_ = 0;
  std::uint32_t root_ = 0;
};

// The records of a B-tree on a heap ([MS-PST] 2.3.2), leaf by leaf. Each
// index item is visited once, its levels falling, so a tree that loops
// or shares its items costs no more than its heap.
bool BTreeRecords(const Heap& heap, std::uint32_t header_hid, std::size_t key_size,
                  std::size_t data_size,
                  const std::function<void(std::string_view, std::string_view)>& record,
                  OutlookProblem& problem) {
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
    if (hid == 0) {
      return true;
    }
    const auto item = heap.Item(hid);
    if (!item || !seen.insert(hid).second) {
      problem = {OutlookUnread::kBrokenTree, "a B-tree on a heap: item " + PstHex(hid)};
      return false;
    }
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

// What a message may hold in all, left to read: its heaps count as well
// as the values read out of them.
struct Budget {
  std::size_t left = kMostPstMessageBytes;
  void Spend(std::size_t bytes) { left -= std::min(left, bytes); }
};

class Reader {
 public:
  Reader(ByteSource& source, PstVisitor& visitor, WorkBudget& work)
      : file_(source, work), visitor_(visitor) {}

  void Run() {
    if (!file_.ok()) {
      visitor_.Problem("", *file_.problem());
      return;
    }
    FindTop();
    Folder(kNidRootFolder, "", "", 0);
  }

 private:
  // The subnode `nid` of `node`, or where `node` is itself a subnode (a
  // message's recipient or attachment table), of `enclosing`: writers put a
  // table's own subnodes in either tree.
  std::optional<PstNode> OwnSubnode(const PstNode& node, const PstNode* enclosing,
                                    std::uint32_t nid, OutlookProblem& problem) {
    auto found = file_.Subnode(node, nid, problem);
    if (!found && problem.detail.empty() && enclosing != nullptr) {
      found = file_.Subnode(*enclosing, nid, problem);
    }
    return found;
  }

  // The value an HNID names: an item of the heap, or a subnode's data.
  std::optional<std::string> Value(const PstNode& node, const Heap& heap, std::uint32_t hnid,
                                   Budget& budget, OutlookProblem& problem,
                                   const PstNode* enclosing = nullptr) {
    if ((hnid & kNidTypeMask) == 0) {
      if (hnid == 0) {
        return std::string();
      }
      const auto item = heap.Item(hnid);
      if (!item) {
        problem = {OutlookUnread::kBrokenTree, "heap item " + PstHex(hnid)};
        return std::nullopt;
      }
      if (item->size() > budget.left) {
        problem = {OutlookUnread::kTooLarge,
                   "over " + std::to_string(kMostPstMessageBytes) + " bytes of one message"};
        return std::nullopt;
      }
      budget.left -= item->size();
      return std::string(*item);
    }
    const auto subnode = OwnSubnode(node, enclosing, hnid, problem);
    if (!subnode) {
      if (problem.detail.empty()) {
        problem = {OutlookUnread::kBrokenTree, "subnode " + PstHex(hnid) + " missing"};
      }
      return std::nullopt;
    }
    std::string value;
    if (!file_.Data(subnode->data, budget.left, value, problem)) {
      return std::nullopt;
    }
    budget.left -= value.size();
    return value;
  }

  // The properties of a property context ([MS-PST] 2.3.3) that `wanted`
  // names, into `bag`.
  bool Properties(const PstNode& node, const Heap& heap, bool (*wanted)(std::uint16_t),
                  PropertyBag& bag, Budget& budget, const std::string& where,
                  OutlookProblems& problems) {
    if (heap.client() != kPropertyContext) {
      problems.push_back({OutlookUnread::kBadProperties, Within(where, "not a property context")});
      return false;
    }
    struct Entry {
      std::uint16_t id, type;
      std::uint32_t hnid;
    };
    std::vector<Entry> entries;
    OutlookProblem problem{};
    const bool read = BTreeRecords(
        heap, heap.root(), 2, 6,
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
      if ((entry.type & mapi::kMultiple) != 0) {
        continue;
      }
      const std::size_t fixed = mapi::FixedSize(entry.type);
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
      auto value = Value(node, heap, entry.hnid, budget, problem);
      if (!value) {
        problems.push_back({problem.reason,
                            Within(where, "property " + PstHex(entry.id) + ": " + problem.detail)});
        continue;
      }
      if (fixed > 0 && value->size() < fixed) {
        continue;
      }
      bag.Add(entry.id, entry.type, std::move(*value));
    }
    return read;
  }

  // A table context ([MS-PST] 2.3.4) of a node: its columns and its rows.
  class Table {
   public:
    // `enclosing`: the node a table that is a subnode belongs to.
    Table(Reader& reader, const PstNode& node, const PstNode* enclosing = nullptr)
        : reader_(reader), node_(node), enclosing_(enclosing) {}

    bool Load(std::size_t largest, OutlookProblem& problem) {
      if (!heap_.Load(reader_.file_, node_.data, largest, problem)) {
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
      if (info->size() < 22 + 8 * columns || bitmap_ > row_size_ || row_size_ < 4) {
        problem = {OutlookUnread::kBrokenTree, "a table's columns"};
        return false;
      }
      for (std::size_t i = 0; i < columns; ++i) {
        const std::string_view column = info->substr(22 + 8 * i, 8);
        Column c{Le(column, 0, 4), Le(column, 4, 2), static_cast<unsigned char>(column[6]),
                 static_cast<unsigned char>(column[7])};
        if (c.offset + c.size > bitmap_ || bitmap_ + c.bit / 8 >= row_size_) {
          problem = {OutlookUnread::kBrokenTree, "a table's columns"};
          return false;
        }
        columns_.push_back(c);
      }
      return true;
    }

    // Hands each row to `row`, until it returns false.
    bool Rows(const std::function<bool(std::string_view)>& row, OutlookProblem& problem) {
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
      if ((rows_ & kNidTypeMask) == 0) {
        const auto item = heap_.Item(rows_);
        if (!item) {
          problem = {OutlookUnread::kBrokenTree, "a table's rows"};
          return false;
        }
        each(*item);
        return true;
      }
      const auto subnode = reader_.OwnSubnode(node_, enclosing_, rows_, problem);
      if (!subnode) {
        if (problem.detail.empty()) {
          problem = {OutlookUnread::kBrokenTree, "a table's rows: subnode missing"};
        }
        return false;
      }
      // Rows never span blocks: each block holds as many whole rows as fit.
      return reader_.file_.Leaves(subnode->data, std::numeric_limits<std::uint64_t>::max(), each,
                                  problem);
    }

    static std::uint32_t RowId(std::string_view row) { return Le(row, 0, 4); }

    // The ids of the first `most` rows, into `ids`; the rows past them are
    // read to their end and counted in `left_out`, to be named.
    bool RowIds(std::size_t most, std::vector<std::uint32_t>& ids, std::size_t& left_out,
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
    std::size_t heap_size() const { return heap_.size(); }

    // The value of the column `tag` in `row`: fixed-size values as they
    // stand, variable-size ones read from the heap or a subnode.
    std::optional<std::string> Cell(std::string_view row, std::uint32_t tag, Budget& budget,
                                    OutlookProblem& problem) {
      for (const Column& column : columns_) {
        if (column.tag != tag) {
          continue;
        }
        if ((static_cast<unsigned char>(row[bitmap_ + column.bit / 8]) &
             (0x80 >> (column.bit % 8))) == 0) {
          return std::nullopt;
        }
        const std::string_view data = row.substr(column.offset, column.size);
        const auto type = static_cast<std::uint16_t>(tag & 0xFFFF);
        const std::size_t fixed = mapi::FixedSize(type);
        if (fixed > 0 && fixed <= data.size()) {
          return std::string(data.substr(0, fixed));
        }
        if ((type == mapi::kString8 || type == mapi::kUnicode || type == mapi::kBinary) &&
            data.size() == 4) {
          return reader_.Value(node_, heap_, Le(data, 0, 4), budget, problem, enclosing_);
        }
        return std::nullopt;
      }
      return std::nullopt;
    }

   private:
    struct Column {
      std::uint32_t tag;
      std::size_t offset;
      std::size_t size;
      std::size_t bit;
    };
    Reader& reader_;
    PstNode node_;
    const PstNode* enclosing_;
    Heap heap_;
    std::vector<Column> columns_;
    std::size_t bitmap_ = 0, row_size_ = 0;
    std::uint32_t rows_ = 0;
  };

  // The folder at the top of the mailbox (the IPM subtree, "Top of Personal
  // Folders"), whose name the paths leave out: from the message store.
  void FindTop() {
    OutlookProblem problem{};
    const auto store = file_.Node(kNidMessageStore, problem);
    if (!store) {
      return;
    }
    Heap heap;
    if (!heap.Load(file_, store->data, kMostPstMessageBytes, problem)) {
      return;
    }
    PropertyBag bag;
    Budget budget;
    OutlookProblems ignored;
    Properties(
        *store, heap, [](std::uint16_t id) { return id == mapi::kIpmSubtreeEntryId; }, bag, budget,
        "", ignored);
    if (const auto entry_id = bag.Binary(mapi::kIpmSubtreeEntryId);
        entry_id && entry_id->size() >= 24) {
      top_ = Le(*entry_id, 20, 4);
    }
  }

  std::string FolderName(std::uint32_t nid, const PstNode& node, OutlookProblem& problem) {
    Heap heap;
    if (!heap.Load(file_, node.data, kMostPstMessageBytes, problem)) {
      return "";
    }
    PropertyBag bag;
    Budget budget;
    OutlookProblems problems;
    Properties(
        node, heap, [](std::uint16_t id) { return id == mapi::kDisplayName; }, bag, budget, "",
        problems);
    std::string name = bag.Text(mapi::kDisplayName, kDefaultCodePage).value_or("");
    return name.empty() ? "folder " + PstHex(nid) : name;
  }

  void Folder(std::uint32_t nid, const std::string& path, const std::string& shown,
              std::size_t depth) {
    if (depth > kMostPstFolderDepth) {
      visitor_.Problem(shown, {OutlookUnread::kTooDeep, "the folders below it"});
      return;
    }
    if (folders_seen_.size() >= kMostFolders) {
      if (!too_many_folders_named_) {
        too_many_folders_named_ = true;
        visitor_.Problem(shown, {OutlookUnread::kTooLarge,
                                 "folder " + PstHex(nid) + " and the folders after it: more than " +
                                     std::to_string(kMostFolders) + " folders in the file"});
      }
      return;
    }
    if (!folders_seen_.insert(nid).second) {
      visitor_.Problem(
          shown, {OutlookUnread::kBrokenTree, "folder " + PstHex(nid) + ": the folder tree loops"});
      return;
    }
    Contents(nid, shown);
    if (Exhausted()) {
      return;
    }
    std::vector<std::uint32_t> children;
    OutlookProblem problem{};
    const auto node = file_.Node((nid & ~kNidTypeMask) | kNidHierarchyTable, problem);
    if (node) {
      Table table(*this, *node);
      std::size_t left_out = 0;
      const bool read = table.Load(kMostPstMessageBytes, problem) &&
                        table.RowIds(kMostFolders, children, left_out, problem);
      if (!read) {
        visitor_.Problem(shown, {problem.reason, Within("its folder list", problem.detail)});
      }
      if (left_out > 0) {
        visitor_.Problem(shown, {OutlookUnread::kTooLarge,
                                 LeftOut("its folder list", left_out, kMostFolders, "folders")});
      }
    } else if (!problem.detail.empty()) {
      visitor_.Problem(shown, {problem.reason, Within("its folder list", problem.detail)});
    }
    for (const std::uint32_t child : children) {
      if ((child & kNidTypeMask) != kNidNormalFolder || Exhausted()) {
        continue;  // search folders list messages of other folders
      }
      problem = {};
      const auto child_node = file_.Node(child, problem);
      if (!child_node) {
        visitor_.Problem(shown,
                         {MissingOr(problem),
                          "folder " + PstHex(child) +
                              (problem.detail.empty() ? ": missing" : ": " + problem.detail)});
        continue;
      }
      const std::string name = PathStep(FolderName(child, *child_node, problem));
      if (child == top_) {
        Folder(child, "", name, depth + 1);
      } else {
        const std::string child_path = path.empty() ? name : path + "/" + name;
        Folder(child, child_path, child_path, depth + 1);
      }
    }
  }

  bool Exhausted() {
    if (file_.budget_left() > 0) {
      return false;
    }
    if (!exhausted_named_) {
      exhausted_named_ = true;
      visitor_.Problem("", {OutlookUnread::kTooLarge,
                            "the rest of the file: " + std::string(WorkBudget::kSpent)});
    }
    return true;
  }

  void Contents(std::uint32_t nid, const std::string& folder) {
    OutlookProblem problem{};
    const auto node = file_.Node((nid & ~kNidTypeMask) | kNidContentsTable, problem);
    if (!node) {
      if (!problem.detail.empty()) {
        visitor_.Problem(folder, {problem.reason, Within("its message list", problem.detail)});
      }
      return;
    }
    Table table(*this, *node);
    std::size_t number = 0;
    const bool read = table.Load(kMostPstMessageBytes, problem) &&
                      table.Rows(
                          [&](std::string_view row) {
                            ++number;
                            visitor_.Message(folder, number, TopMessage(Table::RowId(row)));
                            return !Exhausted();
                          },
                          problem);
    if (!read) {
      visitor_.Problem(folder, {problem.reason, Within("its message list", problem.detail)});
    }
  }

  OutlookMessage TopMessage(std::uint32_t nid) {
    OutlookMessage message;
    OutlookProblem problem{};
    const auto node = file_.Node(nid, problem);
    if (!node) {
      message.problems.push_back(
          {MissingOr(problem), "message " + PstHex(nid) +
                                   (problem.detail.empty() ? ": missing" : ": " + problem.detail)});
      return message;
    }
    Budget budget;
    Message(*node, 0, "", message, budget);
    return message;
  }

  void Message(const PstNode& node, std::size_t depth, const std::string& where,
               OutlookMessage& message, Budget& budget) {
    Heap heap;
    OutlookProblem problem{};
    if (!heap.Load(file_, node.data, budget.left, problem)) {
      message.problems.push_back({problem.reason, Within(where + "properties", problem.detail)});
      return;
    }
    budget.Spend(heap.size());
    PropertyBag properties;
    Properties(node, heap, mapi::IsRead, properties, budget, where + "properties",
               message.problems);
    FillMessage(properties, kDefaultCodePage, message);
    const std::uint32_t code_page = properties.CodePage(kDefaultCodePage);
    Recipients(node, code_page, where, message, budget);
    Attachments(node, depth, code_page, where, message, budget);
  }

  void Recipients(const PstNode& message_node, std::uint32_t code_page, const std::string& where,
                  OutlookMessage& message, Budget& budget) {
    OutlookProblem problem{};
    const auto node = file_.Subnode(message_node, kNidRecipientTable, problem);
    if (!node) {
      if (!problem.detail.empty()) {
        message.problems.push_back({problem.reason, Within(where + "recipients", problem.detail)});
      }
      return;
    }
    Table table(*this, *node, &message_node);
    const bool read =
        table.Load(budget.left, problem) && (budget.Spend(table.heap_size()), true) &&
        table.Rows(
            [&](std::string_view row) {
              PropertyBag bag;
              for (const std::uint32_t tag : {mapi::Tag(mapi::kRecipientType, mapi::kInteger32),
                                              mapi::Tag(mapi::kSmtpAddress, mapi::kUnicode),
                                              mapi::Tag(mapi::kSmtpAddress, mapi::kString8),
                                              mapi::Tag(mapi::kAddressType, mapi::kUnicode),
                                              mapi::Tag(mapi::kAddressType, mapi::kString8),
                                              mapi::Tag(mapi::kEmailAddress, mapi::kUnicode),
                                              mapi::Tag(mapi::kEmailAddress, mapi::kString8)}) {
                OutlookProblem cell_problem{};
                if (auto value = table.Cell(row, tag, budget, cell_problem)) {
                  bag.Add(static_cast<std::uint16_t>(tag >> 16),
                          static_cast<std::uint16_t>(tag & 0xFFFF), std::move(*value));
                }
              }
              AddRecipient(bag, code_page, message);
              return message.recipients.size() < kMostRecipients;
            },
            problem);
    if (!read) {
      message.problems.push_back({problem.reason, Within(where + "recipients", problem.detail)});
    }
  }

  void Attachments(const PstNode& message_node, std::size_t depth, std::uint32_t code_page,
                   const std::string& where, OutlookMessage& message, Budget& budget) {
    OutlookProblem problem{};
    const auto node = file_.Subnode(message_node, kNidAttachmentTable, problem);
    if (!node) {
      if (!problem.detail.empty()) {
        message.problems.push_back({problem.reason, Within(where + "attachments", problem.detail)});
      }
      return;
    }
    std::vector<std::uint32_t> rows;
    std::size_t left_out = 0;
    Table table(*this, *node, &message_node);
    const bool read = table.Load(budget.left, problem) && (budget.Spend(table.heap_size()), true) &&
                      table.RowIds(kMostAttachments, rows, left_out, problem);
    if (!read) {
      message.problems.push_back({problem.reason, Within(where + "attachments", problem.detail)});
    }
    if (left_out > 0) {
      message.problems.push_back(
          {OutlookUnread::kTooLarge,
           LeftOut(where + "attachments", left_out, kMostAttachments, "attachments")});
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string path = where + "attachment " + std::to_string(i + 1);
      // Past the file's work, the rest is named once, with the file.
      if (file_.budget_left() == 0) {
        break;
      }
      problem = {};
      const auto attachment_node = file_.Subnode(message_node, rows[i], problem);
      if (!attachment_node) {
        message.problems.push_back(
            {MissingOr(problem),
             Within(path, problem.detail.empty() ? "missing" : problem.detail)});
        continue;
      }
      Heap heap;
      if (!heap.Load(file_, attachment_node->data, budget.left, problem)) {
        message.problems.push_back({problem.reason, Within(path, problem.detail)});
        continue;
      }
      budget.Spend(heap.size());
      // The attachment's data last, and only when it is wanted: first what
      // names it.
      PropertyBag properties;
      const bool named = Properties(
          *attachment_node, heap,
          [](std::uint16_t id) { return id != mapi::kAttachDataBinary && mapi::IsRead(id); },
          properties, budget, path, message.problems);
      OutlookAttachment& attachment = message.attachments.emplace_back();
      FillAttachment(properties, code_page, attachment);
      const bool embedded_message =
          properties.Integer(mapi::kAttachMethod) == mapi::kAttachEmbeddedMessage;
      if (named && (embedded_message ||
                    visitor_.WantsAttachmentBytes(attachment.name, attachment.mime_type))) {
        Properties(
            *attachment_node, heap, [](std::uint16_t id) { return id == mapi::kAttachDataBinary; },
            properties, budget, path, message.problems);
        FillAttachment(properties, code_page, attachment);
      }
      const MapiProperty* object = properties.Find(mapi::kAttachDataBinary, mapi::kObject);
      if (object == nullptr || object->value().size() < 4) {
        continue;
      }
      const std::string inner =
          path + (attachment.name.empty() ? std::string() : " (" + attachment.name + ")") + "/";
      if (depth + 1 > kMostOutlookDepth) {
        message.problems.push_back({OutlookUnread::kTooDeep, inner + "embedded message"});
        continue;
      }
      const auto embedded = file_.Subnode(*attachment_node, Le(object->value(), 0, 4), problem);
      if (!embedded) {
        message.problems.push_back(
            {MissingOr(problem),
             inner + "embedded message: " + (problem.detail.empty() ? "missing" : problem.detail)});
        continue;
      }
      attachment.message = std::make_unique<OutlookMessage>();
      Message(*embedded, depth + 1, inner, *attachment.message, budget);
    }
  }

  // The rows of a table past the most that are read: "its folder list: 3
  // folders past the first 100000".
  static std::string LeftOut(std::string_view where, std::size_t count, std::size_t most,
                             std::string_view what) {
    return Within(where, std::to_string(count) + " " + std::string(what) + " past the first " +
                             std::to_string(most));
  }

  PstFile file_;
  PstVisitor& visitor_;
  std::uint32_t top_ = 0;
  std::set<std::uint32_t> folders_seen_;
  bool too_many_folders_named_ = false;
  bool exhausted_named_ = false;
};

}  // namespace

void ReadPst(ByteSource& source, PstVisitor& visitor, WorkBudget& work) {
  Reader(source, visitor, work).Run();
}

void ReadPst(ByteSource& source, PstVisitor& visitor) {
  WorkBudget work(source.size());
  ReadPst(source, visitor, work);
}
