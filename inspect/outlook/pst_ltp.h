// The lists, tables and properties of an Outlook data file ([MS-PST] 2.3),
// built on its node database (pst_ndb.h): the heap on a node, the B-tree on
// a heap, the property context that holds a folder's, a message's or an
// attachment's properties, and the table context that lists a folder's
// folders and messages and a message's recipients and attachments. It
// knows no folder and no message: the messaging layer (pst.h) reads them
// through it.
//
// Each heap, table and value is checked against the bytes it stands in, and
// what a message holds in all is bounded by its PstBudget, so that a value
// or table that claims more than the file could hold costs nothing. What
// cannot be read comes back as an OutlookProblem naming it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/outlook/mapi_properties.h"
#include "inspect/outlook/outlook_problem.h"
#include "inspect/outlook/pst_ndb.h"

// Node identifiers ([MS-PST] 2.2.2.1): the low five bits name the kind of
// node; a heap identifier is one whose kind is 0.
inline constexpr std::uint32_t kPstNidTypeMask = 0x1F;

// What one message may hold in all, left to read: its heaps count as well
// as the values read out of them.
struct PstBudget {
  std::size_t most = 0;
  std::size_t left = most;
  void Spend(std::size_t bytes) { left -= std::min(left, bytes); }
};

// A heap on a node ([MS-PST] 2.3.1): its blocks, and the items in them by
// their heap identifiers.
class PstHeap {
 public:
  // Reads the heap of the data tree `bid`, to `largest` bytes; false, with
  // `problem` set, when it is not a heap or could not be read.
  bool Load(PstFile& file, std::uint64_t bid, std::size_t largest, OutlookProblem& problem);

  // The kind of structure it holds (bClientSig): a property or table context.
  unsigned char client() const { return client_; }
  // The heap identifier of the client's own header.
  std::uint32_t root() const { return root_; }
  // Its bytes in all.
  std::size_t size() const;
  // The item `hid`, or nullopt when it is not there.
  std::optional<std::string_view> Item(std::uint32_t hid) const;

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

// The property context of a node ([MS-PST] 2.3.3): a folder's, a message's
// or an attachment's properties.
class PstPropertyContext {
 public:
  // `file` must outlive it.
  PstPropertyContext(PstFile& file, const PstNode& node) : file_(file), node_(node) {}

  // Reads its heap, to `largest` bytes; false, with `problem` set, when it
  // could not be read.
  bool Load(std::size_t largest, OutlookProblem& problem) {
    return heap_.Load(file_, node_.data, largest, problem);
  }
  std::size_t heap_size() const { return heap_.size(); }

  // Adds to `bag` the properties that `wanted` names, their values read
  // from the heap or a subnode and taken from `budget`; what cannot be read
  // goes to `problems`, within `where`. False when the heap holds no
  // property context or its B-tree could not be read whole (the properties
  // read before the break are added all the same).
  bool Read(bool (*wanted)(std::uint16_t), PropertyBag& bag, PstBudget& budget,
            std::string_view where, OutlookProblems& problems);

 private:
  PstFile& file_;
  PstNode node_;
  PstHeap heap_;
};

// A table context of a node ([MS-PST] 2.3.4): its columns and its rows.
class PstTable {
 public:
  // `enclosing`: the node a table that is a subnode belongs to (a message's
  // recipient or attachment table), whose subnodes may hold the table's.
  // `file` and `enclosing` must outlive it.
  PstTable(PstFile& file, const PstNode& node, const PstNode* enclosing = nullptr)
      : file_(file), node_(node), enclosing_(enclosing) {}

  // Reads its heap, to `largest` bytes, and its columns; false, with
  // `problem` set, when it could not be read or is not a table.
  bool Load(std::size_t largest, OutlookProblem& problem);
  std::size_t heap_size() const { return heap_.size(); }

  // Hands each row to `row`, until it returns false.
  bool Rows(const std::function<bool(std::string_view)>& row, OutlookProblem& problem);
  // The node or subnode identifier a row stands for.
  static std::uint32_t RowId(std::string_view row);
  // The ids of the first `most` rows, into `ids`; the rows past them are
  // read to their end and counted in `left_out`, to be named.
  bool RowIds(std::size_t most, std::vector<std::uint32_t>& ids, std::size_t& left_out,
              OutlookProblem& problem);

  // The value of the column `tag` in `row`: fixed-size values as they
  // stand, variable-size ones read from the heap or a subnode and taken
  // from `budget`.
  std::optional<std::string> Cell(std::string_view row, std::uint32_t tag, PstBudget& budget,
                                  OutlookProblem& problem);

 private:
  struct Column {
    std::uint32_t tag;
    std::size_t offset;
    std::size_t size;
    std::size_t bit;
  };
  PstFile& file_;
  PstNode node_;
  const PstNode* enclosing_;
  PstHeap heap_;
  std::vector<Column> columns_;
  std::size_t bitmap_ = 0, row_size_ = 0;
  std::uint32_t rows_ = 0;
};
