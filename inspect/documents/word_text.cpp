#include "inspect/documents/word_text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "inspect/outlook/little_endian.h"
#include "inspect/text/charset.h"
#include "inspect/text/within.h"

namespace {

// [MS-DOC] 2.5.2, FibBase: the identifier of a Word binary file, and the
// flags at offset 0x0A that matter for reading its text.
constexpr std::uint32_t kWordIdent = 0xA5EC;
constexpr std::uint32_t kEncryptedFlag = 0x0100;  // fEncrypted (also set when obfuscated)
constexpr std::uint32_t kTable1Flag = 0x0200;     // fWhichTblStm: 1Table, else 0Table
// Word 97's nFib is 0x00C1 (writers also write 0x00C0 and 0x00C2); Word 6
// and 95 wrote 0x0065 to 0x0068, with a FIB of another layout.
constexpr std::uint32_t kLeastNFib = 0x00C0;
// FibRgFcLcb97: fcClx and lcbClx are its 34th pair.
constexpr std::size_t kClxPair = 33;
// FcCompressed.fCompressed: 8-bit text at half the offset.
constexpr std::uint32_t kCompressed = 0x40000000;
// Fields nest; deeper than this, their marks are not followed.
constexpr std::size_t kMostFieldDepth = 64;

// A document's characters turned into lines: paragraph marks, line breaks
// and the marks of table cells and rows end a line; a field's instruction is
// dropped and its result kept.
class WordCharacters {
 public:
  explicit WordCharacters(DocumentLines& lines) : lines_(lines) {}

  void Put(char32_t c) {
    switch (c) {
      case 0x13:  // field begins: its instruction follows
        if (fields_.size() < kMostFieldDepth) {
          fields_.push_back(true);
          ++instructions_;
        }
        return;
      case 0x14:  // field separator: its result follows
        if (!fields_.empty() && fields_.back()) {
          fields_.back() = false;
          --instructions_;
        }
        return;
      case 0x15:  // field ends
        if (!fields_.empty()) {
          instructions_ -= fields_.back() ? 1 : 0;
          fields_.pop_back();
        }
        return;
      default:
        break;
    }
    if (instructions_ > 0) {
      return;
    }
    if (c == 0x0D || c == 0x0B || c == 0x07 || c == 0x0C) {
      EndLine();
    } else if (c == 0x09) {
      pending_.push_back('\t');
    } else if (c == 0x1E) {  // a non-breaking hyphen
      pending_.push_back('-');
    } else if (c >= 0x20) {
      AppendUtf8(pending_, c);
    }
    if (pending_.size() >= kFlushAt) {
      Flush();
    }
  }

  // One UTF-16 unit, its surrogate pairs put together.
  void PutUnit(char16_t unit) {
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (high_ != 0) {
        Put(0xFFFD);
      }
      high_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit < 0xE000 && high_ != 0) {
      Put(0x10000 + ((char32_t{high_} - 0xD800) << 10) + (unit - 0xDC00));
    } else {
      if (high_ != 0) {
        Put(0xFFFD);
      }
      Put(unit >= 0xDC00 && unit < 0xE000 ? char32_t{0xFFFD} : char32_t{unit});
    }
    high_ = 0;
  }

  void EndLine() {
    Flush();
    lines_.EndLine();
  }

 private:
  static constexpr std::size_t kFlushAt = 64 << 10;

  void Flush() {
    lines_.Append(pending_);
    pending_.clear();
  }

  DocumentLines& lines_;
  std::string pending_;
  std::vector<bool> fields_;  // open fields, innermost last: whether in its instruction
  std::size_t instructions_ = 0;
  char16_t high_ = 0;
};

// The stream `name` of the root, its bytes spent from the budget; nullopt
// when it is missing (no problem said) or cannot be read (a problem said).
std::optional<std::string> ReadStream(const CompoundFile& file, std::string_view name,
                                      DocumentText& text, WorkBudget& budget) {
  const std::uint32_t id = file.Child(file.root(), name);
  if (id == CompoundFile::kNoEntry || file.entry(id).type != CompoundFile::EntryType::kStream) {
    return std::nullopt;
  }
  if (!budget.Spend(file.entry(id).size)) {
    text.problems.push_back({DocumentUnread::kTooLarge, Within(name, WorkBudget::kSpent)});
    return std::nullopt;
  }
  OutlookProblem problem{OutlookUnread::kNotReadable, ""};
  std::optional<std::string> stream = file.Read(id, CompoundFile::kLargestFile, problem);
  if (!stream) {
    text.problems.push_back({problem.reason == OutlookUnread::kTooLarge
                                 ? DocumentUnread::kTooLarge
                                 : DocumentUnread::kUndecodable,
                             Within(name, problem.detail)});
  }
  return stream;
}

DocumentProblem Broken(std::string_view what) {
  return {DocumentUnread::kUndecodable, std::string(what)};
}

// The character positions of the stories Word keeps one after another:
// main text, footnotes, headers, comments, endnotes, text boxes and the
// headers' text boxes (FibRgLw97's ccp fields). nullopt when one is negative.
std::optional<std::uint64_t> StoriesLength(std::string_view word, std::size_t rg_lw,
                                           std::size_t count) {
  static constexpr std::array<std::size_t, 7> kCcps{3, 4, 5, 7, 8, 9, 10};
  std::uint64_t total = 0;
  for (const std::size_t index : kCcps) {
    if (index >= count) {
      break;
    }
    const std::uint32_t ccp = LittleEndian32(word, rg_lw + 4 * index);
    if (ccp > 0x7FFFFFFF) {
      return std::nullopt;
    }
    total += ccp;
  }
  return total;
}

// Reads the text the piece table of `clx` points at in `word`, up to
// character position `end`, into `characters`.
void ReadPieces(std::string_view clx, std::string_view word, std::uint64_t end,
                WordCharacters& characters, DocumentText& text, WorkBudget& budget) {
  // [MS-DOC] 2.9.38: the CLX is Prc structures, each a clxt of 1 and a
  // grpprl of cbGrpprl bytes, then a Pcdt: clxt 2, lcb, and a PlcPcd.
  std::size_t at = 0;
  while (at < clx.size() && clx[at] == 0x01) {
    const std::uint32_t size = LittleEndian32(clx, at + 1, 2);
    if (size > 0x3FA2 || at + 3 + size > clx.size()) {
      text.problems.push_back(Broken("its piece table is broken"));
      return;
    }
    at += 3 + size;
  }
  if (at + 5 > clx.size() || clx[at] != 0x02) {
    text.problems.push_back(Broken("it has no piece table"));
    return;
  }
  const std::uint64_t plc_size = LittleEndian32(clx, at + 1);
  if (plc_size > clx.size() - at - 5 || plc_size < 16 || (plc_size - 4) % 12 != 0) {
    text.problems.push_back(Broken("its piece table is broken"));
    return;
  }
  const std::string_view plc = clx.substr(at + 5, plc_size);
  const std::size_t pieces = (plc.size() - 4) / 12;
  bool outside = false;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::uint64_t first = LittleEndian32(plc, 4 * i);
    const std::uint64_t next = LittleEndian32(plc, 4 * (i + 1));
    if (next <= first) {
      text.problems.push_back(Broken("its piece table is out of order"));
      return;
    }
    if (first >= end) {
      break;
    }
    const std::uint64_t count = std::min(next, end) - first;
    const std::uint32_t fc = LittleEndian32(plc, 4 * (pieces + 1) + 8 * i + 2);
    const bool compressed = (fc & kCompressed) != 0;
    const std::uint64_t offset = compressed ? (fc & ~kCompressed & 0x3FFFFFFF) / 2 : fc;
    const std::uint64_t size = compressed ? count : 2 * count;
    if (offset > word.size() || size > word.size() - offset) {
      if (!outside) {
        text.problems.push_back(Broken("a piece of its text lies outside the WordDocument stream"));
        outside = true;
      }
      continue;
    }
    if (!budget.Spend(size)) {
      text.problems.push_back({DocumentUnread::kTooLarge, std::string(WorkBudget::kSpent)});
      return;
    }
    const std::string_view bytes = word.substr(offset, size);
    if (compressed) {
      for (const char byte : bytes) {
        characters.Put(CodePointOfWindows1252(static_cast<unsigned char>(byte)));
      }
    } else {
      for (std::size_t j = 0; j + 1 < bytes.size(); j += 2) {
        characters.PutUnit(static_cast<char16_t>(LittleEndian32(bytes, j, 2)));
      }
    }
  }
}

}  // namespace

CompoundDocument CompoundDocumentOf(const CompoundFile& file) {
  if (!file.ok()) {
    return CompoundDocument::kNone;
  }
  const auto has = [&](std::string_view name) {
    return file.Child(file.root(), name) != CompoundFile::kNoEntry;
  };
  if (has("WordDocument")) {
    return CompoundDocument::kWord;
  }
  if (has("Workbook") || has("Book")) {
    return CompoundDocument::kExcel;
  }
  if (has("PowerPoint Document")) {
    return CompoundDocument::kPowerPoint;
  }
  if (has("__properties_version1.0")) {
    return CompoundDocument::kOutlookItem;
  }
  for (const std::uint32_t child : file.entry(file.root()).children) {
    if (file.entry(child).name.starts_with("__substg1.0_")) {
      return CompoundDocument::kOutlookItem;
    }
  }
  return CompoundDocument::kOther;
}

DocumentText ReadWordText(std::string_view bytes, WorkBudget& budget) {
  DocumentText text;
  const CompoundFile file(bytes);
  if (!file.ok()) {
    text.problems.push_back(Broken("not a compound file"));
    return text;
  }
  const std::size_t problems_before = text.problems.size();
  const std::optional<std::string> word = ReadStream(file, "WordDocument", text, budget);
  if (!word) {
    if (text.problems.size() == problems_before) {
      text.problems.push_back(Broken("it has no WordDocument stream"));
    }
    return text;
  }
  // [MS-DOC] 2.5.1: FibBase, then csw and FibRgW97, cslw and FibRgLw97,
  // cbRgFcLcb and FibRgFcLcb97.
  if (word->size() < 34 || LittleEndian32(*word, 0, 2) != kWordIdent) {
    text.problems.push_back(Broken("its FIB is not Word's"));
    return text;
  }
  const std::uint32_t flags = LittleEndian32(*word, 0x0A, 2);
  if ((flags & kEncryptedFlag) != 0) {
    text.problems.push_back({DocumentUnread::kEncrypted, "the document is encrypted"});
    return text;
  }
  if (LittleEndian32(*word, 2, 2) < kLeastNFib) {
    text.problems.push_back({DocumentUnread::kNotRead, "a Word document older than Word 97"});
    return text;
  }
  const std::size_t rg_w = 34;
  const std::size_t cslw_at = rg_w + 2 * LittleEndian32(*word, 32, 2);
  const std::size_t rg_lw = cslw_at + 2;
  const std::size_t lw_count = LittleEndian32(*word, cslw_at, 2);
  const std::size_t cb_at = rg_lw + 4 * lw_count;
  const std::size_t rg_fc_lcb = cb_at + 2;
  const std::size_t pairs = LittleEndian32(*word, cb_at, 2);
  const std::optional<std::uint64_t> stories = StoriesLength(*word, rg_lw, lw_count);
  if (lw_count < 4 || pairs <= kClxPair || rg_fc_lcb + 8 * pairs > word->size() || !stories) {
    text.problems.push_back(Broken("its FIB is cut short or broken"));
    return text;
  }
  const std::uint64_t fc_clx = LittleEndian32(*word, rg_fc_lcb + 8 * kClxPair);
  const std::uint64_t lcb_clx = LittleEndian32(*word, rg_fc_lcb + 8 * kClxPair + 4);

  const std::string_view table_name = (flags & kTable1Flag) != 0 ? "1Table" : "0Table";
  const std::optional<std::string> table = ReadStream(file, table_name, text, budget);
  if (!table) {
    if (text.problems.size() == problems_before) {
      text.problems.push_back(Broken(Within(table_name, "the stream is missing")));
    }
    return text;
  }
  if (fc_clx > table->size() || lcb_clx > table->size() - fc_clx) {
    text.problems.push_back(Broken(Within(table_name, "its piece table lies outside it")));
    return text;
  }
  DocumentLines lines(text, kMostDocumentText);
  WordCharacters characters(lines);
  ReadPieces(std::string_view(*table).substr(fc_clx, lcb_clx), *word, *stories, characters, text,
             budget);
  characters.EndLine();
  return text;
}
