#include "inspect/documents/office_text.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "inspect/outlook/little_endian.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/within.h"

namespace {

// --- XML ---------------------------------------------------------------------

// How deep a part's elements may nest; real documents stay far below it.
constexpr std::size_t kMostXmlDepth = 256;

struct XmlToken {
  enum class Kind { kStart, kEnd, kText, kDone, kBroken, kTooDeep };
  Kind kind = Kind::kDone;
  std::string_view name;        // the local name of a start or end tag, without its prefix
  std::string_view attributes;  // a start tag's attributes, as written
  bool empty = false;           // a start tag that ends itself: <x/>
  std::string_view text;        // character data as written
  bool cdata = false;           // ...inside a CDATA section: no references in it
};

std::string_view LocalName(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// XML's tokens, one at a time, in one pass over the part: tags, character
// data and CDATA; comments, processing instructions and a document type
// declaration are passed over, and no entity they declare is expanded. The
// depth is counted, and past kMostXmlDepth the reading stops.
class XmlTokens {
 public:
  explicit XmlTokens(std::string_view xml) : xml_(xml) {}

  XmlToken Next() {
    XmlToken token;
    while (at_ < xml_.size()) {
      if (xml_[at_] != '<') {
        const std::size_t end = std::min(xml_.find('<', at_), xml_.size());
        token.kind = XmlToken::Kind::kText;
        token.text = xml_.substr(at_, end - at_);
        at_ = end;
        return token;
      }
      const std::string_view rest = xml_.substr(at_);
      if (rest.starts_with("<![CDATA[")) {
        const std::size_t end = rest.find("]]>");
        if (end == std::string_view::npos) {
          return Broken();
        }
        token.kind = XmlToken::Kind::kText;
        token.cdata = true;
        token.text = rest.substr(9, end - 9);
        at_ += end + 3;
        return token;
      }
      if (rest.starts_with("<!--") || rest.starts_with("<?")) {
        const std::string_view close = rest[1] == '!' ? "-->" : "?>";
        const std::size_t end = rest.find(close, 2);
        if (end == std::string_view::npos) {
          return Broken();
        }
        at_ += end + close.size();
        continue;
      }
      if (rest.starts_with("<!")) {
        // A declaration; its internal subset, in brackets, may hold '>'.
        const std::size_t close = rest.find('>');
        const std::size_t bracket = rest.find('[');
        std::size_t end = close;
        if (bracket < close) {
          const std::size_t subset_end = rest.find(']', bracket);
          end = subset_end == std::string_view::npos ? subset_end : rest.find('>', subset_end);
        }
        if (end == std::string_view::npos) {
          return Broken();
        }
        at_ += end + 1;
        continue;
      }
      return Tag();
    }
    // Elements left open: the part is cut short.
    if (depth_ != 0) {
      return Broken();
    }
    return token;
  }

  std::size_t depth() const { return depth_; }

 private:
  XmlToken Broken() {
    at_ = xml_.size();
    XmlToken token;
    token.kind = XmlToken::Kind::kBroken;
    return token;
  }

  XmlToken Tag() {
    // The tag ends at the first '>' outside a quoted attribute value.
    char quote = 0;
    std::size_t end = at_ + 1;
    for (; end < xml_.size(); ++end) {
      const char c = xml_[end];
      if (quote != 0) {
        quote = c == quote ? 0 : quote;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      } else if (c == '<') {
        return Broken();
      }
    }
    if (end >= xml_.size()) {
      return Broken();
    }
    std::string_view inside = xml_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    XmlToken token;
    if (inside.starts_with('/')) {
      token.kind = XmlToken::Kind::kEnd;
      token.name = LocalName(ascii::TrimWhere(inside.substr(1), IsXmlSpace));
      if (depth_ == 0) {
        return Broken();
      }
      --depth_;
      return token;
    }
    if (inside.ends_with('/')) {
      token.empty = true;
      inside.remove_suffix(1);
    }
    std::size_t name_end = 0;
    while (name_end < inside.size() && !IsXmlSpace(inside[name_end])) {
      ++name_end;
    }
    if (name_end == 0) {
      return Broken();
    }
    token.kind = XmlToken::Kind::kStart;
    token.name = LocalName(inside.substr(0, name_end));
    token.attributes = inside.substr(name_end);
    if (!token.empty && ++depth_ > kMostXmlDepth) {
      at_ = xml_.size();
      token = XmlToken{};
      token.kind = XmlToken::Kind::kTooDeep;
    }
    return token;
  }

  std::string_view xml_;
  std::size_t at_ = 0;
  std::size_t depth_ = 0;
};

// Appends character data as UTF-8: the five entities and character
// references undone, and bytes that are not UTF-8 as U+FFFD, so that the
// text handed on is UTF-8 whatever the part held.
void AppendXmlText(std::string& out, std::string_view raw, bool cdata = false) {
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '&' && !cdata) {
      const std::size_t semicolon = raw.find(';', i);
      if (semicolon != std::string_view::npos && semicolon - i <= 12) {
        const std::string_view name = raw.substr(i + 1, semicolon - i - 1);
        static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities{
            {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}}};
        const auto entity = std::find_if(kEntities.begin(), kEntities.end(),
                                         [&](const auto& e) { return e.first == name; });
        if (entity != kEntities.end()) {
          out.push_back(entity->second);
          i = semicolon + 1;
          continue;
        }
        if (name.size() >= 2 && name[0] == '#') {
          const bool hex = name[1] == 'x' || name[1] == 'X';
          const std::string_view digits = name.substr(hex ? 2 : 1);
          char32_t value = 0;
          bool ok = !digits.empty();
          for (const char d : digits) {
            const int digit = d >= '0' && d <= '9'          ? d - '0'
                              : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                              : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                            : -1;
            if (digit < 0 || value > 0x10FFFF) {
              ok = false;
              break;
            }
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
          }
          if (ok) {
            AppendUtf8(out, value == 0 ? U'\uFFFD' : value);
            i = semicolon + 1;
            continue;
          }
        }
      }
    }
    const std::size_t length = Utf8SequenceLength(raw, i);
    if (length == 0) {
      AppendUtf8(out, U'\uFFFD');
      ++i;
    } else {
      out.append(raw.substr(i, length));
      i += length;
    }
  }
}

// The value of the attribute whose local name is `name`, references undone;
// nullopt when the tag has none.
std::optional<std::string> Attribute(std::string_view attributes, std::string_view name) {
  std::size_t i = 0;
  while (i < attributes.size()) {
    while (i < attributes.size() && IsXmlSpace(attributes[i])) {
      ++i;
    }
    const std::size_t equals = attributes.find('=', i);
    if (equals == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view key = ascii::TrimWhere(attributes.substr(i, equals - i), IsXmlSpace);
    std::size_t open = equals + 1;
    while (open < attributes.size() && IsXmlSpace(attributes[open])) {
      ++open;
    }
    if (open >= attributes.size() || (attributes[open] != '"' && attributes[open] != '\'')) {
      return std::nullopt;
    }
    const std::size_t close = attributes.find(attributes[open], open + 1);
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    if (LocalName(key) == name) {
      std::string value;
      AppendXmlText(value, attributes.substr(open + 1, close - open - 1));
      return value;
    }
    i = close + 1;
  }
  return std::nullopt;
}

// --- the parts' text ---------------------------------------------------------

// Elements whose content is not the document's text: a fallback that
// repeats an alternative's content, phonetic readings, the tab stops of a
// paragraph's properties, changes tracked as deleted.
bool PassedOver(std::string_view name) {
  return name == "Fallback" || name == "rPh" || name == "pPr" || name == "tracked-changes";
}

// What a part's reading found: the problem that stopped it, if any.
std::optional<DocumentProblem> XmlProblem(const XmlToken& token, std::string_view part) {
  if (token.kind == XmlToken::Kind::kBroken) {
    return DocumentProblem{DocumentUnread::kUndecodable, Within(part, "its XML is broken")};
  }
  if (token.kind == XmlToken::Kind::kTooDeep) {
    return DocumentProblem{DocumentUnread::kUndecodable,
                           Within(part, "its XML nests deeper than is read")};
  }
  return std::nullopt;
}

// A part's tokens outside the elements passed over; the problem that ended
// the reading, if one did, once they are through.
class PartTokens {
 public:
  PartTokens(std::string_view xml, std::string_view part) : tokens_(xml), part_(part) {}

  // The next token; false at the end of the part or at a problem.
  bool Next(XmlToken& token) {
    for (;;) {
      token = tokens_.Next();
      if (token.kind == XmlToken::Kind::kDone) {
        return false;
      }
      if ((problem_ = XmlProblem(token, part_))) {
        return false;
      }
      if (passed_over_at_ != 0) {
        if (token.kind == XmlToken::Kind::kEnd && tokens_.depth() < passed_over_at_) {
          passed_over_at_ = 0;
        }
        continue;
      }
      if (token.kind == XmlToken::Kind::kStart && PassedOver(token.name)) {
        passed_over_at_ = token.empty ? 0 : tokens_.depth();
        continue;
      }
      return true;
    }
  }

  std::optional<DocumentProblem> problem() const { return problem_; }

 private:
  XmlTokens tokens_;
  std::string_view part_;
  std::size_t passed_over_at_ = 0;  // the depth at which a passed-over element opened; 0: none
  std::optional<DocumentProblem> problem_;
};

// The formats' rules for text: which element holds text, which ends a line,
// which stands for a tab or spaces.
enum class Vocabulary { kWordprocessing, kDrawing, kOpenDocument };

// Reads the paragraphs of a word processing part, a slide or an
// OpenDocument's content into `lines`, one a line. Returns the problem that
// stopped the reading, if any.
std::optional<DocumentProblem> ReadParagraphs(std::string_view xml, std::string_view part,
                                              Vocabulary vocabulary, DocumentLines& lines,
                                              WorkBudget& budget) {
  const bool odf = vocabulary == Vocabulary::kOpenDocument;
  PartTokens tokens(xml, part);
  std::size_t in_text = 0;   // how many text-holding elements are open
  bool blank_before = true;  // OpenDocument: whitespace collapses, and none leads a line
  std::string piece;
  XmlToken token;
  while (tokens.Next(token) && !lines.full()) {
    const std::string_view name = token.name;
    switch (token.kind) {
      case XmlToken::Kind::kStart:
        if (name == "p" || (odf && name == "h")) {
          lines.EndLine();
          blank_before = true;
          in_text += odf && !token.empty ? 1 : 0;
        } else if (!odf && name == "t" && !token.empty) {
          ++in_text;
        } else if (name == "tab" && (odf ? in_text > 0 : true)) {
          lines.Append("\t");
          blank_before = false;
        } else if (name == "br" || name == "cr" || (odf && name == "line-break")) {
          lines.EndLine();
          blank_before = true;
        } else if (odf && name == "s" && in_text > 0) {
          // c spaces, one where none is given; more than a line holds are
          // not written out.
          std::size_t count = 1;
          if (const auto c = Attribute(token.attributes, "c")) {
            count = 0;
            for (const char d : *c) {
              if (d < '0' || d > '9') {
                break;
              }
              count = std::min<std::size_t>(count * 10 + static_cast<std::size_t>(d - '0'), 4096);
            }
          }
          if (!budget.Spend(count)) {
            return DocumentProblem{DocumentUnread::kTooLarge, Within(part, WorkBudget::kSpent)};
          }
          lines.Append(std::string(count, ' '));
          blank_before = false;
        }
        break;
      case XmlToken::Kind::kEnd:
        if (name == "p" || (odf && name == "h")) {
          in_text -= odf && in_text > 0 ? 1 : 0;
          lines.EndLine();
          blank_before = true;
        } else if (!odf && name == "t" && in_text > 0) {
          --in_text;
        }
        break;
      case XmlToken::Kind::kText:
        if (in_text == 0) {
          break;
        }
        piece.clear();
        AppendXmlText(piece, token.text, token.cdata);
        if (odf) {
          // ODF 1.2 part 1, 6.1.2: a paragraph's whitespace collapses to one
          // space, and none leads it.
          std::string collapsed;
          for (const char c : piece) {
            const bool blank = IsXmlSpace(c);
            if (!blank || !blank_before) {
              collapsed.push_back(blank ? ' ' : c);
            }
            blank_before = blank;
          }
          piece = std::move(collapsed);
        }
        lines.Append(piece);
        break;
      default:
        break;
    }
  }
  return tokens.problem();
}

// A spreadsheet's shared strings, one after another in one buffer.
struct SharedStrings {
  std::string text;
  std::vector<std::size_t> ends;  // where each string ends in `text`

  std::optional<std::string_view> At(std::uint64_t index) const {
    if (index >= ends.size()) {
      return std::nullopt;
    }
    const std::size_t begin = index == 0 ? 0 : ends[index - 1];
    return std::string_view(text).substr(begin, ends[index] - begin);
  }
};

std::optional<DocumentProblem> ReadSharedStrings(std::string_view xml, std::string_view part,
                                                 SharedStrings& strings) {
  PartTokens tokens(xml, part);
  bool in_item = false, in_t = false;
  XmlToken token;
  while (tokens.Next(token)) {
    if (token.kind == XmlToken::Kind::kStart) {
      if (token.name == "si") {
        in_item = !token.empty;
        if (token.empty) {
          strings.ends.push_back(strings.text.size());
        }
      } else if (token.name == "t") {
        in_t = in_item && !token.empty;
      }
    } else if (token.kind == XmlToken::Kind::kEnd) {
      if (token.name == "si" && in_item) {
        in_item = false;
        strings.ends.push_back(strings.text.size());
      } else if (token.name == "t") {
        in_t = false;
      }
    } else if (token.kind == XmlToken::Kind::kText && in_t) {
      AppendXmlText(strings.text, token.text, token.cdata);
    }
  }
  return tokens.problem();
}

// A worksheet's cells that hold text, each a line: shared strings (t="s"),
// inline strings and formulas' string results (t="str").
std::optional<DocumentProblem> ReadSheet(std::string_view xml, std::string_view part,
                                         const SharedStrings& strings, DocumentLines& lines,
                                         WorkBudget& budget) {
  PartTokens tokens(xml, part);
  std::string type, cell;
  bool in_cell = false, in_value = false, in_inline = false, in_t = false;
  XmlToken token;
  while (tokens.Next(token) && !lines.full()) {
    const std::string_view name = token.name;
    if (token.kind == XmlToken::Kind::kStart) {
      if (name == "c" && !token.empty) {
        in_cell = true;
        type = Attribute(token.attributes, "t").value_or("n");
        cell.clear();
      } else if (in_cell && !token.empty) {
        in_value = name == "v" || in_value;
        in_inline = name == "is" || in_inline;
        in_t = (in_inline && name == "t") || in_t;
      }
      continue;
    }
    if (token.kind == XmlToken::Kind::kEnd) {
      if (name == "v") {
        in_value = false;
      } else if (name == "is") {
        in_inline = false;
      } else if (name == "t") {
        in_t = false;
      } else if (name == "c" && in_cell) {
        in_cell = in_value = in_inline = in_t = false;
        std::string_view text;
        if (type == "s") {
          std::uint64_t index = 0;
          const std::string_view digits = ascii::TrimWhere(cell, IsXmlSpace);
          bool number = !digits.empty() && digits.size() <= 12;
          for (const char d : digits) {
            number = number && d >= '0' && d <= '9';
            index = index * 10 + static_cast<std::uint64_t>(d - '0');
          }
          text = number ? strings.At(index).value_or("") : "";
        } else if (type == "str" || type == "inlineStr") {
          text = cell;
        }
        // A shared string may be written out by many cells: each copy is work.
        if (!budget.Spend(text.size())) {
          return DocumentProblem{DocumentUnread::kTooLarge, Within(part, WorkBudget::kSpent)};
        }
        lines.EndLine();
        lines.Append(text);
        lines.EndLine();
      }
      continue;
    }
    if (token.kind == XmlToken::Kind::kText && in_cell && (in_t || (in_value && !in_inline)) &&
        cell.size() < kLargestZipPart) {
      AppendXmlText(cell, token.text, token.cdata);
    }
  }
  return tokens.problem();
}

// --- the zip -----------------------------------------------------------------

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveFree>;

constexpr std::string_view kNotADocument = "not an OOXML or OpenDocument file";
constexpr std::string_view kContentTypes = "[content_types].xml";
constexpr std::string_view kMimetype = "mimetype";
constexpr std::string_view kManifest = "meta-inf/manifest.xml";
// Read in the first pass, to learn what the zip is: at most this much of each.
constexpr std::size_t kLargestIndex = std::size_t{4} << 20;

Archive OpenZip(std::string_view bytes) {
  Archive zip(archive_read_new());
  if (zip == nullptr) {
    return zip;
  }
  archive_read_support_format_zip(zip.get());
  if (archive_read_open_memory(zip.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    zip.reset();
  }
  return zip;
}

std::string ZipFault(archive* zip) {
  const char* words = archive_error_string(zip);
  std::string fault = "the zip is broken";
  if (words != nullptr) {
    fault += ": ";
    fault += std::string_view(words).substr(0, 200);
  }
  return fault;
}

// The entries of a zip, read in its order; `wanted` says by a part's name
// (in lower case) whether its bytes are read. Their bytes, spent from the
// budget, go into `parts`; what cannot be read is a problem of `text`.
// False when the zip itself could not be read.
bool ReadEntries(std::string_view bytes, const std::set<std::string>& wanted, std::size_t largest,
                 std::map<std::string, std::string>& parts, std::vector<std::string>* names,
                 DocumentText& text, WorkBudget& budget) {
  const Archive zip = OpenZip(bytes);
  if (zip == nullptr) {
    return false;
  }
  std::array<char, 64 << 10> chunk{};
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(zip.get(), &entry);
    if (status == ARCHIVE_EOF) {
      return true;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      // Bytes that are no zip at all are said so once, by the caller.
      if (names != nullptr && names->empty()) {
        return false;
      }
      text.problems.push_back({DocumentUnread::kUndecodable, ZipFault(zip.get())});
      return true;
    }
    const char* path = archive_entry_pathname(entry);
    std::string name = ascii::Lower(path == nullptr ? "" : path);
    if (names != nullptr) {
      names->push_back(name);
    }
    if (!wanted.contains(name) || parts.contains(name)) {
      archive_read_data_skip(zip.get());
      continue;
    }
    const std::string shown = path == nullptr ? name : std::string(path);
    if (archive_entry_is_encrypted(entry)) {
      text.problems.push_back({DocumentUnread::kEncrypted, Within(shown, "it is encrypted")});
      archive_read_data_skip(zip.get());
      continue;
    }
    if (archive_entry_size_is_set(entry) &&
        static_cast<std::uint64_t>(archive_entry_size(entry)) > largest) {
      text.problems.push_back(
          {DocumentUnread::kTooLarge, Within(shown, "it is larger than is inflated")});
      archive_read_data_skip(zip.get());
      continue;
    }
    std::string& part = parts[name];
    for (;;) {
      const la_ssize_t got = archive_read_data(zip.get(), chunk.data(), chunk.size());
      if (got == 0) {
        break;
      }
      if (got < 0) {
        text.problems.push_back({DocumentUnread::kUndecodable, Within(shown, ZipFault(zip.get()))});
        parts.erase(name);
        break;
      }
      const auto size = static_cast<std::size_t>(got);
      if (part.size() + size > largest) {
        text.problems.push_back(
            {DocumentUnread::kTooLarge, Within(shown, "it is larger than is inflated")});
        parts.erase(name);
        break;
      }
      if (!budget.Spend(size)) {
        text.problems.push_back({DocumentUnread::kTooLarge, Within(shown, WorkBudget::kSpent)});
        parts.erase(name);
        return true;
      }
      part.append(chunk.data(), size);
    }
  }
}

ZipDocument OdfKindOf(std::string_view mimetype) {
  constexpr std::string_view kOdf = "application/vnd.oasis.opendocument.";
  if (!mimetype.starts_with(kOdf)) {
    return ZipDocument::kNone;
  }
  const std::string_view kind = mimetype.substr(kOdf.size());
  if (kind.starts_with("text")) {
    return ZipDocument::kOdfText;
  }
  if (kind.starts_with("spreadsheet")) {
    return ZipDocument::kOdfSpreadsheet;
  }
  if (kind.starts_with("presentation")) {
    return ZipDocument::kOdfPresentation;
  }
  return ZipDocument::kOdfOther;
}

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// OOXML's parts that hold text, in the order they are read.
struct OoxmlParts {
  ZipDocument kind = ZipDocument::kNone;
  std::vector<std::string> text;  // the document, slides or sheets, in order
  std::string shared_strings;     // a spreadsheet's
};

// The number in a part's name ("slide12.xml": 12), to read slides and
// sheets in their order rather than the names'.
std::uint64_t NumberIn(std::string_view name) {
  std::uint64_t number = 0;
  for (const char c : name.substr(name.rfind('/') + 1)) {
    if (c >= '0' && c <= '9' && number < (std::uint64_t{1} << 40)) {
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
  }
  return number;
}

// ECMA-376 part 2: a part's kind is its content type, given in
// [Content_Types].xml; where none is given, the usual part names are taken.
OoxmlParts OoxmlPartsOf(std::string_view content_types, const std::vector<std::string>& names) {
  OoxmlParts parts;
  std::vector<std::string> main, extra, sheets, slides;
  XmlTokens tokens(content_types);
  for (XmlToken token = tokens.Next();
       token.kind != XmlToken::Kind::kDone && token.kind != XmlToken::Kind::kBroken &&
       token.kind != XmlToken::Kind::kTooDeep;
       token = tokens.Next()) {
    if (token.kind != XmlToken::Kind::kStart || token.name != "Override") {
      continue;
    }
    const std::string type = Attribute(token.attributes, "ContentType").value_or("");
    std::string name = ascii::Lower(Attribute(token.attributes, "PartName").value_or(""));
    if (name.starts_with('/')) {
      name.erase(0, 1);
    }
    if (type.ends_with(".main+xml")) {
      main.push_back(name);
      if (Contains(type, "wordprocessingml") || Contains(type, "ms-word")) {
        parts.kind = ZipDocument::kWordprocessing;
      } else if (Contains(type, "spreadsheetml") || Contains(type, "ms-excel")) {
        parts.kind = ZipDocument::kSpreadsheet;
      } else if (Contains(type, "presentationml") || Contains(type, "ms-powerpoint")) {
        parts.kind = ZipDocument::kPresentation;
      }
    } else if (type.ends_with("wordprocessingml.header+xml") ||
               type.ends_with("wordprocessingml.footer+xml") ||
               type.ends_with("wordprocessingml.footnotes+xml") ||
               type.ends_with("wordprocessingml.endnotes+xml")) {
      extra.push_back(name);
    } else if (type.ends_with("spreadsheetml.worksheet+xml")) {
      sheets.push_back(name);
    } else if (type.ends_with("spreadsheetml.sharedStrings+xml")) {
      parts.shared_strings = name;
    } else if (type.ends_with("presentationml.slide+xml")) {
      slides.push_back(name);
    }
  }
  if (parts.kind == ZipDocument::kNone) {
    main.clear();
    for (const std::string& name : names) {
      if (name == "word/document.xml") {
        parts.kind = ZipDocument::kWordprocessing;
        main.push_back(name);
      } else if (name == "xl/workbook.xml") {
        parts.kind = ZipDocument::kSpreadsheet;
      } else if (name == "ppt/presentation.xml") {
        parts.kind = ZipDocument::kPresentation;
      } else if (name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml")) {
        sheets.push_back(name);
      } else if (name == "xl/sharedstrings.xml") {
        parts.shared_strings = name;
      } else if (name.starts_with("ppt/slides/slide") && name.ends_with(".xml")) {
        slides.push_back(name);
      }
    }
  }
  const auto in_order = [](std::vector<std::string>& list) {
    std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
      return std::pair(NumberIn(a), std::string_view(a)) <
             std::pair(NumberIn(b), std::string_view(b));
    });
  };
  switch (parts.kind) {
    case ZipDocument::kWordprocessing:
      std::sort(extra.begin(), extra.end());
      parts.text = std::move(main);
      parts.text.insert(parts.text.end(), extra.begin(), extra.end());
      break;
    case ZipDocument::kSpreadsheet:
      in_order(sheets);
      parts.text = std::move(sheets);
      break;
    case ZipDocument::kPresentation:
      in_order(slides);
      parts.text = std::move(slides);
      break;
    default:
      parts.shared_strings.clear();
      break;
  }
  return parts;
}

// Whether an OpenDocument's manifest says its content is encrypted (ODF 1.2
// part 3, 4: a file entry's encryption data).
bool ContentEncrypted(std::string_view manifest) {
  XmlTokens tokens(manifest);
  bool in_content = false;
  for (XmlToken token = tokens.Next();
       token.kind == XmlToken::Kind::kStart || token.kind == XmlToken::Kind::kEnd ||
       token.kind == XmlToken::Kind::kText;
       token = tokens.Next()) {
    if (token.kind == XmlToken::Kind::kStart && token.name == "file-entry") {
      in_content = !token.empty && Attribute(token.attributes, "full-path") == "content.xml";
    } else if (token.kind == XmlToken::Kind::kStart && token.name == "encryption-data" &&
               in_content) {
      return true;
    } else if (token.kind == XmlToken::Kind::kEnd && token.name == "file-entry") {
      in_content = false;
    }
  }
  return false;
}

void Note(DocumentText& text, std::optional<DocumentProblem> problem) {
  if (problem) {
    text.problems.push_back(std::move(*problem));
  }
}

}  // namespace

ZipDocument ZipDocumentOf(std::string_view start) {
  bool ooxml = false;
  std::size_t at = 0;
  for (bool first = true;
       at < start.size() && start.size() - at >= 30 && start.substr(at, 4) == "PK\x03\x04";
       first = false) {
    const std::uint32_t flags = LittleEndian32(start, at + 6, 2);
    const std::uint32_t method = LittleEndian32(start, at + 8, 2);
    const std::uint64_t compressed = LittleEndian32(start, at + 18);
    const std::size_t name_size = LittleEndian32(start, at + 26, 2);
    const std::size_t extra_size = LittleEndian32(start, at + 28, 2);
    if (at + 30 + name_size > start.size()) {
      break;
    }
    const std::string_view name = start.substr(at + 30, name_size);
    const std::uint64_t data = at + 30 + name_size + extra_size;
    if (first && name == "mimetype" && method == 0) {
      if (data + compressed > start.size()) {
        break;
      }
      return OdfKindOf(start.substr(data, compressed));
    }
    if (name == "[Content_Types].xml" || name.starts_with("_rels/")) {
      ooxml = true;
    } else if (name.starts_with("word/")) {
      return ZipDocument::kWordprocessing;
    } else if (name.starts_with("xl/")) {
      return ZipDocument::kSpreadsheet;
    } else if (name.starts_with("ppt/")) {
      return ZipDocument::kPresentation;
    }
    // An entry whose size follows its data (a data descriptor) is stepped
    // over to the next local header's signature: a hint, as the start is.
    if ((flags & 0x08) != 0 && compressed == 0) {
      at = start.find("PK\x03\x04", data);
      continue;
    }
    if (data + compressed > start.size()) {
      break;
    }
    at = data + compressed;
  }
  return ooxml ? ZipDocument::kOoxmlOther : ZipDocument::kNone;
}

ZipDocument ZipDocumentNamed(std::string_view filename) {
  const std::size_t dot = filename.rfind('.');
  if (dot == std::string_view::npos) {
    return ZipDocument::kNone;
  }
  const std::string extension = ascii::Lower(filename.substr(dot + 1));
  static constexpr std::array<std::pair<std::string_view, ZipDocument>, 26> kExtensions{{
      {"docx", ZipDocument::kWordprocessing}, {"docm", ZipDocument::kWordprocessing},
      {"dotx", ZipDocument::kWordprocessing}, {"dotm", ZipDocument::kWordprocessing},
      {"xlsx", ZipDocument::kSpreadsheet},    {"xlsm", ZipDocument::kSpreadsheet},
      {"xltx", ZipDocument::kSpreadsheet},    {"xltm", ZipDocument::kSpreadsheet},
      {"pptx", ZipDocument::kPresentation},   {"pptm", ZipDocument::kPresentation},
      {"ppsx", ZipDocument::kPresentation},   {"ppsm", ZipDocument::kPresentation},
      {"potx", ZipDocument::kPresentation},   {"potm", ZipDocument::kPresentation},
      {"odt", ZipDocument::kOdfText},         {"ott", ZipDocument::kOdfText},
      {"odm", ZipDocument::kOdfText},         {"oth", ZipDocument::kOdfText},
      {"ods", ZipDocument::kOdfSpreadsheet},  {"ots", ZipDocument::kOdfSpreadsheet},
      {"odp", ZipDocument::kOdfPresentation}, {"otp", ZipDocument::kOdfPresentation},
      {"odg", ZipDocument::kOdfOther},        {"otg", ZipDocument::kOdfOther},
      {"odc", ZipDocument::kOdfOther},        {"odf", ZipDocument::kOdfOther},
  }};
  for (const auto& [known, kind] : kExtensions) {
    if (extension == known) {
      return kind;
    }
  }
  return ZipDocument::kNone;
}

DocumentText ReadZipDocumentText(std::string_view bytes, WorkBudget& budget) {
  DocumentText text;
  // First what the zip is: its names, its OOXML content types or its ODF
  // mimetype, the rest passed over without inflating.
  std::vector<std::string> names;
  std::map<std::string, std::string> index;
  if (!ReadEntries(bytes, {std::string(kContentTypes), std::string(kMimetype)}, kLargestIndex,
                   index, &names, text, budget)) {
    text.problems.push_back({DocumentUnread::kUndecodable, std::string(kNotADocument)});
    return text;
  }
  const bool has_content = std::find(names.begin(), names.end(), "content.xml") != names.end();
  const bool odf = (index.contains(std::string(kMimetype)) &&
                    OdfKindOf(index[std::string(kMimetype)]) != ZipDocument::kNone) ||
                   (has_content && !index.contains(std::string(kContentTypes)));
  const OoxmlParts ooxml =
      odf ? OoxmlParts{} : OoxmlPartsOf(index[std::string(kContentTypes)], names);
  if (!odf && ooxml.kind == ZipDocument::kNone) {
    text.problems.push_back({DocumentUnread::kUndecodable, std::string(kNotADocument)});
    return text;
  }

  // Then the parts that hold text, each inflated whole.
  std::set<std::string> wanted;
  if (odf) {
    wanted = {"content.xml", std::string(kManifest)};
  } else {
    wanted.insert(ooxml.text.begin(), ooxml.text.end());
    if (!ooxml.shared_strings.empty()) {
      wanted.insert(ooxml.shared_strings);
    }
  }
  std::map<std::string, std::string> parts;
  if (!ReadEntries(bytes, wanted, kLargestZipPart, parts, nullptr, text, budget)) {
    text.problems.push_back({DocumentUnread::kUndecodable, std::string(kNotADocument)});
    return text;
  }
  DocumentLines lines(text, kMostDocumentText);
  if (odf) {
    if (parts.contains(std::string(kManifest)) && ContentEncrypted(parts[std::string(kManifest)])) {
      text.problems.push_back({DocumentUnread::kEncrypted, "content.xml: it is encrypted"});
    } else if (const auto content = parts.find("content.xml"); content != parts.end()) {
      Note(text, ReadParagraphs(content->second, "content.xml", Vocabulary::kOpenDocument, lines,
                                budget));
    } else if (!has_content) {
      text.problems.push_back({DocumentUnread::kUndecodable, "it has no content.xml"});
    }
    return text;
  }
  SharedStrings strings;
  if (const auto shared = parts.find(ooxml.shared_strings); shared != parts.end()) {
    Note(text, ReadSharedStrings(shared->second, shared->first, strings));
  }
  for (const std::string& name : ooxml.text) {
    const auto part = parts.find(name);
    if (part == parts.end()) {
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        text.problems.push_back({DocumentUnread::kUndecodable, Within(name, "it is missing")});
      }
      continue;
    }
    Note(text, ooxml.kind == ZipDocument::kSpreadsheet
                   ? ReadSheet(part->second, name, strings, lines, budget)
                   : ReadParagraphs(part->second, name,
                                    ooxml.kind == ZipDocument::kWordprocessing
                                        ? Vocabulary::kWordprocessing
                                        : Vocabulary::kDrawing,
                                    lines, budget));
    lines.EndLine();
  }
  return text;
}
