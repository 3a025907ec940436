// The node database of an Outlook data file ([MS-PST] 2.2: .pst and .ost,
// ANSI and Unicode): the header, the node and block B-trees, blocks with
// their trailers and encodings (none, permute, cyclic), data trees (XBLOCK,
// XXBLOCK) and subnode trees (SLBLOCK, SIBLOCK), read through a ByteSource so
// that a file of tens of GB on disk and a small one in memory are read alike.
//
// The file is outside input. Every offset is checked against the source,
// every page and block against its trailer (type, identifier, CRC), each
// B-tree is walked with its levels strictly falling (a tree that loops ends
// at a level that does not), a data tree's claimed size is checked against
// the caller's limit before anything is read, and the bytes read from the
// source are counted against the file's work budget (work_budget.h), so
// that blocks shared by many nodes cannot make a small file cost without
// end; the internal blocks read lately (subnode and data trees, which
// every lookup of a message's attachments walks again) are kept, so that
// reading one again costs nothing more. What cannot be read comes back as
// an OutlookProblem naming it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/outlook/outlook_problem.h"
#include "inspect/text/byte_source.h"
#include "inspect/text/work_budget.h"

// Whether `bytes` start as an Outlook data file does: "!BDN", then at offset
// 8 the client's magic, "SM" (.pst) or "SO" (.ost).
bool IsPstStart(std::string_view bytes);
// How many bytes IsPstStart needs to decide.
inline constexpr std::size_t kPstSignatureSize = 10;

// A node: its data (a data tree) and its subnodes (a subnode tree); 0 for
// none.
struct PstNode {
  std::uint64_t data = 0;
  std::uint64_t subnodes = 0;
};

class PstFile {
 public:
  enum class Encoding : std::uint8_t { kNone = 0, kPermute = 1, kCyclic = 2 };

  // Reads the header; problem() says why a file is not read at all. The
  // bytes read from `source` are taken from `work`, which must outlive it.
  PstFile(ByteSource& source, WorkBudget& work);

  bool ok() const { return !problem_.has_value(); }
  const std::optional<OutlookProblem>& problem() const { return problem_; }
  bool unicode() const { return unicode_; }
  Encoding encoding() const { return encoding_; }

  // The node `nid` of the node B-tree. Nullopt when it is not there (with
  // `problem.detail` empty) or the tree cannot be read (`problem` says why).
  std::optional<PstNode> Node(std::uint32_t nid, OutlookProblem& problem);
  // The subnode `nid` of `parent`'s subnode tree, the same way.
  std::optional<PstNode> Subnode(const PstNode& parent, std::uint32_t nid, OutlookProblem& problem);

  // Hands the leaves of the data tree `bid` to `leaf` in order (a block with
  // no tree is its own leaf), decoded; stops early when `leaf` returns
  // false. A tree that claims more than `largest` bytes is not read
  // (kTooLarge). False, with `problem` set, when it could not be read whole.
  bool Leaves(std::uint64_t bid, std::uint64_t largest,
              const std::function<bool(std::string_view)>& leaf, OutlookProblem& problem);
  // The data tree `bid` in one piece, appended to `out`; bid 0 is empty.
  bool Data(std::uint64_t bid, std::size_t largest, std::string& out, OutlookProblem& problem);

  // What is left of the file's work: all its bytes many times over, which
  // no file whose blocks are each read by one node needs.
  std::uint64_t budget_left() const { return work_.left(); }

  // Block identifiers: the lowest bit is reserved, the next marks an
  // internal block (XBLOCK, XXBLOCK, SLBLOCK, SIBLOCK), never encoded.
  static constexpr std::uint64_t kInternal = 0x2;

 private:
  struct Page {
    std::array<unsigned char, 512> bytes;
  };
  struct BlockPlace {
    std::uint64_t offset = 0;
    std::uint16_t size = 0;
  };

  bool ReadHeader();
  // Takes `bytes` from the budget; false, with `problem` set, once it is spent.
  bool Spend(std::uint64_t bytes, OutlookProblem& problem);
  // `ahead`: through the window read ahead (blocks), else alone (pages).
  bool Read(std::uint64_t offset, std::size_t count, std::string& out, OutlookProblem& problem,
            bool ahead);
  // The B-tree page at `offset` named `bid`, of type `type`.
  const Page* ReadPage(std::uint64_t offset, std::uint64_t bid, unsigned char type,
                       OutlookProblem& problem);
  // The leaf entry for `key` in the B-tree whose root page is at `offset`.
  std::optional<std::string_view> Lookup(std::uint64_t key, std::uint64_t root_bid,
                                         std::uint64_t root_offset, unsigned char type,
                                         OutlookProblem& problem);
  std::optional<BlockPlace> FindBlock(std::uint64_t bid, OutlookProblem& problem);
  // The block `bid`'s data, checked against its trailer, and decoded when it
  // is an external block.
  bool Block(std::uint64_t bid, std::string& out, OutlookProblem& problem);
  bool TreeLeaves(std::uint64_t bid, int level, std::uint64_t largest, std::uint64_t& total,
                  const std::function<bool(std::string_view)>& leaf, bool& stopped,
                  OutlookProblem& problem);

  std::uint64_t Bid(std::string_view bytes, std::size_t at) const;
  std::size_t bid_size() const { return unicode_ ? 8 : 4; }

  ByteSource& source_;
  WorkBudget& work_;
  std::optional<OutlookProblem> problem_;
  bool unicode_ = true;
  Encoding encoding_ = Encoding::kNone;
  std::uint64_t nbt_bid_ = 0, nbt_offset_ = 0, bbt_bid_ = 0, bbt_offset_ = 0;
  // Internal blocks read lately, by identifier, decoded and checked.
  struct CachedBlock {
    std::uint64_t bid = 0;
    std::string bytes;
  };
  std::array<CachedBlock, 8> internal_;
  std::size_t next_internal_ = 0;
  // B-tree pages read lately, by offset: each node's lookup walks the same
  // few upper pages.
  struct CachedPage {
    std::uint64_t offset = ~std::uint64_t{0};
    Page page;
  };
  std::vector<CachedPage> cache_;
  std::string scratch_;
  std::uint64_t window_offset_ = 0;
  std::string window_;
  std::uint64_t next_offset_ = ~std::uint64_t{0};  // where the last read ended
};

// Decodes a block's bytes written with `encoding` ([MS-PST] 5.1, 5.2);
// `bid`: the block's identifier, the cyclic encoding's key.
void DecodePstBlock(PstFile::Encoding encoding, std::uint64_t bid, std::string& bytes);
// And encodes them: the tests write encoded blocks with it.
void EncodePstBlock(PstFile::Encoding encoding, std::uint64_t bid, std::string& bytes);

// A number as the reader names blocks, nodes, heap items and offsets in
// what it could not read: "0x1FA00".
std::string PstHex(std::uint64_t value);

// The CRC of pages and blocks ([MS-PST] 5.3).
std::uint32_t PstCrc(std::string_view bytes);
// The signature of a page or block ([MS-PST] 5.5).
std::uint16_t PstSignature(std::uint64_t offset, std::uint64_t bid);
