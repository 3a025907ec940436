// A small writer of Outlook data files for the reader's unit tests: a
// header, the node and block B-trees (as many levels of pages as their
// entries need), blocks with their trailers, heaps, property and
// table contexts, subnode trees. Only what the tests need, after [MS-PST];
// each test then breaks what it means to break. The planted fixtures of the
// end-to-end tests come from make_pst.py, read first by readpst and pffexport.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "inspect/outlook/pst_ndb.h"

namespace pst_test {

inline void PutLe(std::string& out, std::size_t at, std::uint64_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out[at + i] = static_cast<char>(value >> (8 * i));
  }
}

inline void AppendLe(std::string& out, std::uint64_t value, std::size_t count) {
  out.append(count, '\0');
  PutLe(out, out.size() - count, value, count);
}

inline std::string Utf16(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// A heap on a node with its items, in one block; item i (from 1) has the
// heap identifier i << 5.
class HeapBuilder {
 public:
  explicit HeapBuilder(unsigned char client) : client_(client) {}
  std::uint32_t Add(std::string item) {
    items_.push_back(std::move(item));
    return static_cast<std::uint32_t>(items_.size()) << 5;
  }
  void set_root(std::uint32_t hid) { root_ = hid; }
  std::string Build() const {
    std::string out(12, '\0');
    out[2] = static_cast<char>(0xEC);
    out[3] = static_cast<char>(client_);
    PutLe(out, 4, root_, 4);
    std::vector<std::size_t> starts{out.size()};
    for (const std::string& item : items_) {
      out += item;
      starts.push_back(out.size());
    }
    if (out.size() % 2 != 0) {
      out.push_back('\0');
    }
    PutLe(out, 0, out.size(), 2);
    AppendLe(out, items_.size(), 2);
    AppendLe(out, 0, 2);
    for (const std::size_t start : starts) {
      AppendLe(out, start, 2);
    }
    return out;
  }

 private:
  unsigned char client_;
  std::vector<std::string> items_;
  std::uint32_t root_ = 0;
};

// A property: its id, type and value bytes. Values of up to four bytes of
// the fixed-size types stand in the record; others in a heap item, or in a
// subnode when `subnode` names one.
struct Property {
  std::uint16_t id;
  std::uint16_t type;
  std::string value;
  std::uint32_t subnode = 0;
};

inline std::string Int32(std::uint32_t value) {
  std::string out;
  AppendLe(out, value, 4);
  return out;
}

inline std::string PropertyContext(std::vector<Property> properties) {
  HeapBuilder heap(0xBC);
  std::sort(properties.begin(), properties.end(),
            [](const Property& a, const Property& b) { return a.id < b.id; });
  std::string records;
  for (const Property& p : properties) {
    AppendLe(records, p.id, 2);
    AppendLe(records, p.type, 2);
    const bool inline_value = (p.type == 0x0002 || p.type == 0x0003 || p.type == 0x000B ||
                               p.type == 0x0004 || p.type == 0x000A);
    if (p.subnode != 0) {
      AppendLe(records, p.subnode, 4);
    } else if (inline_value) {
      std::string value = p.value;
      value.resize(4, '\0');
      records += value;
    } else {
      AppendLe(records, heap.Add(p.value), 4);
    }
  }
  const std::uint32_t leaf = heap.Add(records);
  std::string header(8, '\0');
  header[0] = static_cast<char>(0xB5);
  header[1] = 2;
  header[2] = 6;
  PutLe(header, 4, leaf, 4);
  heap.set_root(heap.Add(header));
  return heap.Build();
}

// A table context of rows: a row id, then a cell for each of `tags`, four
// bytes each (an integer, or the heap id of a string or binary); an empty
// cell is absent. With `row_blocks`, the rows stand in the subnode
// `rows_nid`, as those of a table too large for its heap do: they are
// given back there, in blocks of whole rows, for a data tree.
inline std::string TableContext(const std::vector<std::uint32_t>& tags,
                                const std::vector<std::vector<std::string>>& rows,
                                std::uint32_t rows_nid = 0,
                                std::vector<std::string>* row_blocks = nullptr) {
  HeapBuilder heap(0x7C);
  // Every column four bytes after the row id (variable ones as heap ids).
  const std::size_t data = 4 + 4 * tags.size();
  const std::size_t bitmap = (tags.size() + 1 + 7) / 8;
  const std::size_t row_size = data + bitmap;
  std::string matrix;
  for (const auto& row : rows) {
    std::string bytes(row_size, '\0');
    PutLe(bytes, 0, std::stoul(row.at(0)), 4);
    bytes[data] = static_cast<char>(0x80);  // the row id's bit
    for (std::size_t c = 0; c < tags.size(); ++c) {
      const std::string& cell = row.at(c + 1);
      if (cell.empty()) {
        continue;
      }
      const auto type = static_cast<std::uint16_t>(tags[c] & 0xFFFF);
      if (type == 0x0003) {
        PutLe(bytes, 4 + 4 * c, std::stoul(cell), 4);
      } else {
        PutLe(bytes, 4 + 4 * c, heap.Add(cell), 4);
      }
      const std::size_t bit = c + 1;
      bytes[data + bit / 8] = static_cast<char>(bytes[data + bit / 8] | (0x80 >> (bit % 8)));
    }
    matrix += bytes;
  }
  std::uint32_t rows_hid = 0;
  if (row_blocks != nullptr) {
    const std::size_t per_block = 8000 / row_size * row_size;
    for (std::size_t at = 0; at < matrix.size(); at += per_block) {
      row_blocks->push_back(matrix.substr(at, per_block));
    }
    rows_hid = rows_nid;
  } else if (!matrix.empty()) {
    rows_hid = heap.Add(matrix);
  }
  std::string info(22, '\0');
  info[0] = static_cast<char>(0x7C);
  info[1] = static_cast<char>(tags.size() + 1);
  PutLe(info, 2, data, 2);
  PutLe(info, 4, data, 2);
  PutLe(info, 6, data, 2);
  PutLe(info, 8, row_size, 2);
  PutLe(info, 14, rows_hid, 4);
  AppendLe(info, 0x67F20003, 4);
  AppendLe(info, 0, 2);
  info.push_back(4);
  info.push_back(0);
  for (std::size_t c = 0; c < tags.size(); ++c) {
    AppendLe(info, tags[c], 4);
    AppendLe(info, 4 + 4 * c, 2);
    info.push_back(4);
    info.push_back(static_cast<char>(c + 1));
  }
  heap.set_root(heap.Add(info));
  return heap.Build();
}

class FileBuilder {
 public:
  FileBuilder(bool unicode, PstFile::Encoding encoding) : unicode_(unicode), encoding_(encoding) {}

  std::size_t bid_size() const { return unicode_ ? 8 : 4; }

  // A block of `data`, its identifier returned; internal blocks are not
  // encoded.
  std::uint64_t Block(std::string data, bool internal = false) {
    const std::uint64_t bid = next_bid_ | (internal ? PstFile::kInternal : 0);
    next_bid_ += 4;
    blocks_.push_back({bid, std::move(data)});
    return bid;
  }

  // An XBLOCK over `leaves`, with `claimed` as its total (their sum if 0).
  std::uint64_t DataTree(const std::vector<std::uint64_t>& leaves, std::uint32_t claimed,
                         int level = 1) {
    std::string block(8, '\0');
    block[0] = 1;
    block[1] = static_cast<char>(level);
    PutLe(block, 2, leaves.size(), 2);
    PutLe(block, 4, claimed, 4);
    for (const std::uint64_t leaf : leaves) {
      AppendLe(block, leaf, bid_size());
    }
    return Block(block, true);
  }

  struct Sub {
    std::uint32_t nid;
    std::uint64_t data, subnodes;
  };
  // An SLBLOCK of `subs`; of more than one block holds, SLBLOCKs under an
  // SIBLOCK, as a message of many attachments has them.
  std::uint64_t SubnodeTree(std::vector<Sub> subs) {
    std::sort(subs.begin(), subs.end(), [](const Sub& a, const Sub& b) { return a.nid < b.nid; });
    const std::size_t per_block = (8000 - 8) / (3 * bid_size());
    std::vector<std::pair<std::uint32_t, std::uint64_t>> leaves;
    for (std::size_t first = 0; first < subs.size() || first == 0; first += per_block) {
      std::string block(unicode_ ? 8 : 4, '\0');
      block[0] = 2;
      const std::size_t count = std::min(per_block, subs.size() - first);
      PutLe(block, 2, count, 2);
      for (std::size_t i = first; i < first + count; ++i) {
        AppendLe(block, subs[i].nid, bid_size());
        AppendLe(block, subs[i].data, bid_size());
        AppendLe(block, subs[i].subnodes, bid_size());
      }
      leaves.push_back({count == 0 ? 0 : subs[first].nid, Block(block, true)});
    }
    if (leaves.size() == 1) {
      return leaves[0].second;
    }
    std::string block(unicode_ ? 8 : 4, '\0');
    block[0] = 2;
    block[1] = 1;
    PutLe(block, 2, leaves.size(), 2);
    for (const auto& [nid, bid] : leaves) {
      AppendLe(block, nid, bid_size());
      AppendLe(block, bid, bid_size());
    }
    return Block(block, true);
  }

  void Node(std::uint32_t nid, std::uint64_t data, std::uint64_t subnodes = 0,
            std::uint32_t parent = 0) {
    nodes_[nid] = {data, subnodes, parent};
  }

  // Where block `bid` will stand, or the offset given to it instead.
  void MoveBlock(std::uint64_t bid, std::uint64_t offset) { moved_[bid] = offset; }
  void CorruptBlock(std::uint64_t bid) { corrupt_.push_back(bid); }

  std::string Build() {
    std::string file(0x4400, '\0');
    std::vector<std::pair<std::uint64_t, std::string>> bbt;
    for (const auto& [bid, data] : blocks_) {
      const std::uint64_t offset = file.size();
      std::string bytes = data;
      if ((bid & PstFile::kInternal) == 0) {
        EncodePstBlock(encoding_, bid, bytes);
      }
      const std::size_t trailer = unicode_ ? 16 : 12;
      const std::size_t whole = (bytes.size() + trailer + 63) / 64 * 64;
      std::string block = bytes;
      block.resize(whole, '\0');
      std::string end(trailer, '\0');
      PutLe(end, 0, bytes.size(), 2);
      PutLe(end, 2, PstSignature(offset, bid), 2);
      const std::uint32_t crc = PstCrc(bytes);
      if (unicode_) {
        PutLe(end, 4, crc, 4);
        PutLe(end, 8, bid, 8);
      } else {
        PutLe(end, 4, bid, 4);
        PutLe(end, 8, crc, 4);
      }
      if (std::find(corrupt_.begin(), corrupt_.end(), bid) != corrupt_.end()) {
        block[0] = static_cast<char>(block[0] ^ 0x5A);
      }
      block.replace(whole - trailer, trailer, end);
      file += block;
      std::string entry;
      AppendLe(entry, bid, bid_size());
      AppendLe(entry, moved_.count(bid) ? moved_[bid] : offset, bid_size());
      AppendLe(entry, bytes.size(), 2);
      AppendLe(entry, 1, 2);
      if (unicode_) {
        AppendLe(entry, 0, 4);
      }
      bbt.push_back({bid & ~std::uint64_t{1}, entry});
    }
    std::vector<std::pair<std::uint64_t, std::string>> nbt;
    for (const auto& [nid, node] : nodes_) {
      std::string entry;
      AppendLe(entry, nid, bid_size());
      AppendLe(entry, node.data, bid_size());
      AppendLe(entry, node.subnodes, bid_size());
      AppendLe(entry, node.parent, 4);
      if (unicode_) {
        AppendLe(entry, 0, 4);
      }
      nbt.push_back({nid, entry});
    }
    std::sort(bbt.begin(), bbt.end());
    const auto [nbt_bid, nbt_offset] = Tree(file, nbt, 0x81);
    const auto [bbt_bid, bbt_offset] = Tree(file, bbt, 0x80);
    std::string header(unicode_ ? 564 : 512, '\0');
    header.replace(0, 4, "!BDN");
    header.replace(8, 2, "SM");
    PutLe(header, 10, unicode_ ? 23 : 14, 2);
    PutLe(header, 12, 19, 2);
    if (unicode_) {
      PutLe(header, 184, file.size(), 8);
      PutLe(header, 216, nbt_bid, 8);
      PutLe(header, 224, nbt_offset, 8);
      PutLe(header, 232, bbt_bid, 8);
      PutLe(header, 240, bbt_offset, 8);
      header[512] = static_cast<char>(0x80);
      header[513] = static_cast<char>(encoding_);
    } else {
      PutLe(header, 168, file.size(), 4);
      PutLe(header, 184, nbt_bid, 4);
      PutLe(header, 188, nbt_offset, 4);
      PutLe(header, 192, bbt_bid, 4);
      PutLe(header, 196, bbt_offset, 4);
      header[460] = static_cast<char>(0x80);
      header[461] = static_cast<char>(encoding_);
    }
    file.replace(0, header.size(), header);
    return file;
  }

  // Test hooks on the last Build: where the node B-tree's root page stands.
  std::uint64_t nbt_root_offset() const { return nbt_root_offset_; }
  std::string Page(std::string_view entries, std::size_t count, std::size_t entry_size, int level,
                   unsigned char type, std::uint64_t bid, std::uint64_t offset) const {
    std::string page(512, '\0');
    page.replace(0, entries.size(), entries);
    const std::size_t area = unicode_ ? 488 : 496;
    page[area] = static_cast<char>(count);
    page[area + 1] = static_cast<char>(area / entry_size);
    page[area + 2] = static_cast<char>(entry_size);
    page[area + 3] = static_cast<char>(level);
    const std::size_t trailer = unicode_ ? 496 : 500;
    page[trailer] = static_cast<char>(type);
    page[trailer + 1] = static_cast<char>(type);
    PutLe(page, trailer + 2, PstSignature(offset, bid), 2);
    const std::uint32_t crc = PstCrc(std::string_view(page).substr(0, trailer));
    if (unicode_) {
      PutLe(page, trailer + 4, crc, 4);
      PutLe(page, trailer + 8, bid, 8);
    } else {
      PutLe(page, trailer + 4, bid, 4);
      PutLe(page, trailer + 8, crc, 4);
    }
    return page;
  }

 private:
  struct NodeEntry {
    std::uint64_t data, subnodes;
    std::uint32_t parent;
  };

  // Pages for the sorted `entries`, as many levels as they need; the
  // root's bid and offset.
  std::pair<std::uint64_t, std::uint64_t> Tree(
      std::string& file, const std::vector<std::pair<std::uint64_t, std::string>>& entries,
      unsigned char type) {
    const std::size_t area = unicode_ ? 488 : 496;
    std::vector<std::pair<std::uint64_t, std::string>> level_entries = entries;
    std::size_t entry_size = entries.empty() ? (unicode_ ? 32 : 16) : entries[0].second.size();
    for (int level = 0;; ++level) {
      const std::size_t per_page = area / entry_size;
      std::vector<std::pair<std::uint64_t, std::string>> upper;  // key, BTENTRY
      for (std::size_t at = 0; at < level_entries.size() || at == 0; at += per_page) {
        std::string bytes;
        std::size_t count = 0;
        for (std::size_t i = at; i < level_entries.size() && i < at + per_page; ++i, ++count) {
          bytes += level_entries[i].second;
        }
        file.resize((file.size() + 511) / 512 * 512, '\0');
        const std::uint64_t offset = file.size();
        const std::uint64_t bid = next_page_bid_;
        next_page_bid_ += 4;
        file += Page(bytes, count, entry_size, level, type, bid, offset);
        if (level_entries.size() <= per_page) {
          if (type == 0x81) {
            nbt_root_offset_ = offset;
          }
          return {bid, offset};
        }
        const std::uint64_t key = level_entries.empty() ? 0 : level_entries[at].first;
        std::string up;
        AppendLe(up, key, bid_size());
        AppendLe(up, bid, bid_size());
        AppendLe(up, offset, bid_size());
        upper.push_back({key, up});
      }
      level_entries = std::move(upper);
      entry_size = 3 * bid_size();
    }
  }

  bool unicode_;
  PstFile::Encoding encoding_;
  std::uint64_t next_bid_ = 4;
  std::uint64_t next_page_bid_ = 0x10000;
  std::vector<std::pair<std::uint64_t, std::string>> blocks_;
  std::map<std::uint32_t, NodeEntry> nodes_;
  std::map<std::uint64_t, std::uint64_t> moved_;
  std::vector<std::uint64_t> corrupt_;
  std::uint64_t nbt_root_offset_ = 0;
};

}  // namespace pst_test
