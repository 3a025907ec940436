/*
 * Parses PDF objects from the file's bytes and finds them by number. Construction follows the
 * chain of cross-reference sections from the last "startxref", or scans for "N G obj" headers when
 * that gives no catalog reference, and then opens the encryption. Afterwards Resolve follows
 * references through Load, which reads an object at its offset or out of a decoded object stream
 * and caches it, while StreamBytes decrypts and unfilters a stream's data. Reading can come back
 * on itself, as a stream's length may be another object, so Load guards against that. The work is
 * charged to one shared WorkBudget.
 */
#include "inspect/documents/pdf_objects.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "inspect/documents/pdf_filters.h"

namespace {

// How deep arrays and dictionaries may nest, and how many references in a
// row are followed, before an object is taken for broken.
constexpr int kMostNesting = 64;
constexpr int kMostReferenceSteps = 16;
// How many objects may be in reading at once, one needing the next (a
// stream whose length is in a stream whose length is in another...).
constexpr std::size_t kMostLoadDepth = 32;
// How many cross-reference sections a file's chain of updates may have.
constexpr int kMostSections = 512;
// The largest object number taken: no honest file comes near it.
constexpr long long kMostObjectNumber = 1 << 24;

// One null that lives as long as the program, so functions returning a reference have something to
// refer to when nothing is found. Lookups can then be chained without a check at each step.
const PdfObject& Null() {
  static const PdfObject null;
  return null;
}

// Compares directly because std::isdigit is undefined for the negative values a plain char may
// hold, and the bytes here can be anything.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Besides real words this carries stray delimiters and openers nested too deep, so the caller gets
// a token it can pass over and does not take it for the end of the input.
PdfObject Keyword(std::string text) {
  PdfObject keyword;
  keyword.kind = PdfObject::Kind::kKeyword;
  keyword.text = std::move(text);
  return keyword;
}

// An unsigned integer at `at` (digits only), moving past it.
std::optional<long long> Digits(std::string_view bytes, std::size_t& at) {
  const std::size_t start = at;
  long long value = 0;
  while (at < bytes.size() && IsDigit(bytes[at])) {
    // Past 2^40 further digits are consumed but not added, so a long run cannot overflow. The
    // value left is still far above kMostObjectNumber and fails the comparison with it.
    if (value < (1LL << 40)) {
      value = value * 10 + (bytes[at] - '0');
    }
    ++at;
  }
  // No digit at all is told apart from a written 0, and `at` has not moved.
  if (at == start) {
    return std::nullopt;
  }
  return value;
}

// The end of the bytes ends a token too, so callers may ask about a position just past what they
// have checked.
bool EndsToken(std::string_view bytes, std::size_t at) {
  return at >= bytes.size() || IsPdfBlank(bytes[at]) || IsPdfDelimiter(bytes[at]);
}

}  // namespace

bool IsPdfBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsPdfDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// Looks at the pointer and not at the kind, because a stream keeps its dictionary when ObjectAt
// changes its kind. When a key is written twice the first value wins. The value comes back as
// written: a reference is not followed here.
const PdfObject& PdfObject::Get(std::string_view key) const {
  if (dictionary) {
    for (const auto& [name, value] : *dictionary) {
      if (name == key) {
        return value;
      }
    }
  }
  return Null();
}

// A fraction is cut toward zero, so 3.7 gives 3. The bound of 9e15 lies just under 2^53, up to
// which a double holds whole numbers exactly, and it keeps the cast within range.
std::optional<long long> PdfObject::Integer() const {
  if (kind != Kind::kNumber || !std::isfinite(number) || std::fabs(number) > 9e15) {
    return std::nullopt;
  }
  return static_cast<long long>(number);
}

void PdfParser::SkipBlanks() {
  while (at_ < bytes_.size()) {
    if (IsPdfBlank(bytes_[at_])) {
      ++at_;
    } else if (bytes_[at_] == '%') {
      // Stops on the line end without taking it; the next turn of the outer loop skips it as a
      // blank.
      while (at_ < bytes_.size() && bytes_[at_] != '\n' && bytes_[at_] != '\r') {
        ++at_;
      }
    } else {
      return;
    }
  }
}

// Gives nothing only at the end of the input; junk still comes back as some object. With
// `references` false "5 0 R" is three separate tokens, which the readers of object headers and
// table rows need in order to take the numbers one at a time.
std::optional<PdfObject> PdfParser::Next(bool references) {
  return Parse(0, references);
}

// Recursive descent, one level of `depth` for each array or dictionary entered. Each call that
// returns an object has moved at least one byte forward; the loops that gather items and entries
// rely on this to come to an end.
std::optional<PdfObject> PdfParser::Parse(int depth, bool references) {
  SkipBlanks();
  if (at_ >= bytes_.size()) {
    return std::nullopt;
  }
  PdfObject object;
  const char c = bytes_[at_];
  if (c == '/') {
    object.kind = PdfObject::Kind::kName;
    ++at_;
    while (!EndsToken(bytes_, at_)) {
      // "#" with two hex digits stands for one byte, so "/A#20B" is the name "A B", and an escaped
      // delimiter does not end the name. A "#" without two hex digits after it is kept as it
      // stands.
      if (bytes_[at_] == '#' && at_ + 2 < bytes_.size() && PdfHexDigit(bytes_[at_ + 1]) >= 0 &&
          PdfHexDigit(bytes_[at_ + 2]) >= 0) {
        object.text.push_back(
            static_cast<char>(PdfHexDigit(bytes_[at_ + 1]) << 4 | PdfHexDigit(bytes_[at_ + 2])));
        at_ += 3;
      } else {
        object.text.push_back(bytes_[at_++]);
      }
    }
    return object;
  }
  if (c == '(') {
    object.kind = PdfObject::Kind::kString;
    ++at_;
    // Balanced parentheses need no backslash: "(a(b)c)" holds "a(b)c", the inner pair kept as
    // text. A string never closed runs to the end of the bytes and is returned with what it has.
    int open = 1;
    while (at_ < bytes_.size()) {
      char d = bytes_[at_++];
      if (d == '(') {
        ++open;
      } else if (d == ')') {
        if (--open == 0) {
          break;
        }
      } else if (d == '\\' && at_ < bytes_.size()) {
        d = bytes_[at_++];
        switch (d) {
          case 'n':
            d = '\n';
            break;
          case 'r':
            d = '\r';
            break;
          case 't':
            d = '\t';
            break;
          case 'b':
            d = '\b';
            break;
          case 'f':
            d = '\f';
            break;
          // A backslash at a line's end joins the lines: neither is kept, and CR LF counts as one
          // line end. The `continue` goes to the outer loop and so passes over the push_back
          // below.
          case '\r':
            if (at_ < bytes_.size() && bytes_[at_] == '\n') {
              ++at_;
            }
            continue;
          case '\n':
            continue;
          default:
            // One to three octal digits make a byte: "\053" is 43, a plus sign, while "\0053" is
            // byte 5 followed by the character 3. The mask keeps the low eight bits of values such
            // as "\777". For other characters only the backslash is dropped, which is how "\("
            // adds a parenthesis without changing `open`.
            if (d >= '0' && d <= '7') {
              int value = d - '0';
              for (int i = 0;
                   i < 2 && at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '7'; ++i) {
                value = value * 8 + (bytes_[at_++] - '0');
              }
              d = static_cast<char>(value & 0xFF);
            }
        }
      }
      object.text.push_back(d);
    }
    return object;
  }
  if (c == '<' && at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '<') {
    at_ += 2;
    // The limit bounds the recursion, and so the stack, on hostile nesting. The opener is already
    // consumed, so the enclosing level goes on with the contents as loose tokens.
    if (depth >= kMostNesting) {
      return Keyword("<<");
    }
    auto entries = std::make_shared<PdfDictionary>();
    for (;;) {
      SkipBlanks();
      if (at_ >= bytes_.size()) {
        break;
      }
      if (bytes_.substr(at_, 2) == ">>") {
        at_ += 2;
        break;
      }
      std::optional<PdfObject> key = Parse(depth + 1, references);
      if (!key) {
        break;
      }
      // A token that cannot be a key is dropped and the next one tried, so a stray value costs
      // only itself and not the rest of the dictionary.
      if (!key->Is(PdfObject::Kind::kName)) {
        if (key->Is(PdfObject::Kind::kKeyword) &&
            (key->text == "endobj" || key->text == "stream")) {
          break;  // a dictionary never closed: what it held is kept
        }
        continue;
      }
      SkipBlanks();
      // A last key without a value is dropped. Were the value parsed here, the ">" of the closing
      // mark would be taken for it and the dictionary would run on past its end.
      if (bytes_.substr(at_, 2) == ">>") {
        continue;
      }
      std::optional<PdfObject> value = Parse(depth + 1, references);
      if (!value) {
        break;
      }
      entries->emplace_back(std::move(key->text), std::move(*value));
    }
    object.kind = PdfObject::Kind::kDictionary;
    object.dictionary = std::move(entries);
    return object;
  }
  if (c == '<') {
    object.kind = PdfObject::Kind::kString;
    ++at_;
    int high = -1;
    while (at_ < bytes_.size() && bytes_[at_] != '>') {
      const int value = PdfHexDigit(bytes_[at_++]);
      if (value < 0) {
        continue;
      }
      if (high < 0) {
        high = value;
      } else {
        object.text.push_back(static_cast<char>(high << 4 | value));
        high = -1;
      }
    }
    // An odd last digit counts as if a 0 followed it: "<ABC>" gives the bytes AB and C0.
    if (high >= 0) {
      object.text.push_back(static_cast<char>(high << 4));
    }
    if (at_ < bytes_.size()) {
      ++at_;
    }
    return object;
  }
  if (c == '[') {
    ++at_;
    if (depth >= kMostNesting) {
      return Keyword("[");
    }
    auto items = std::make_shared<PdfArray>();
    for (;;) {
      SkipBlanks();
      if (at_ >= bytes_.size()) {
        break;
      }
      if (bytes_[at_] == ']') {
        ++at_;
        break;
      }
      std::optional<PdfObject> item = Parse(depth + 1, references);
      if (!item) {
        break;
      }
      // An array never closed ends at the object's end and keeps the items it had, so it does not
      // swallow the objects that follow.
      if (item->Is(PdfObject::Kind::kKeyword) &&
          (item->text == "endobj" || item->text == "stream")) {
        break;
      }
      items->push_back(std::move(*item));
    }
    object.kind = PdfObject::Kind::kArray;
    object.array = std::move(items);
    return object;
  }
  if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
    const std::size_t start = at_;
    bool negative = false;
    if (c == '+' || c == '-') {
      negative = c == '-';
      ++at_;
    }
    double value = 0;
    bool integer = true;
    bool any = false;
    while (at_ < bytes_.size() && IsDigit(bytes_[at_])) {
      value = value * 10 + (bytes_[at_++] - '0');
      any = true;
    }
    if (at_ < bytes_.size() && bytes_[at_] == '.') {
      integer = false;
      ++at_;
      double scale = 0.1;
      while (at_ < bytes_.size() && IsDigit(bytes_[at_])) {
        value += (bytes_[at_++] - '0') * scale;
        scale /= 10;
        any = true;
      }
    }
    // Some writers put a sign or a dot twice ("--5", "0.0.1"): the rest of
    // the token is dropped, as readers do.
    while (!EndsToken(bytes_, at_)) {
      ++at_;
    }
    // A sign or dot standing alone is no number and is handed back as a keyword.
    if (!any && at_ - start == 1) {
      return Keyword(std::string(1, c));
    }
    object.kind = PdfObject::Kind::kNumber;
    object.number = negative ? -value : value;
    // Looks ahead for a reference. In "12 0 R" the 12 is followed by whole digits and a lone R,
    // giving a reference to object 12. In "[12 0 5]" there is no R, so the position goes back to
    // just after 12 and the 0 is read again as an item of its own.
    if (references && integer && !negative && start < at_ && IsDigit(bytes_[start])) {
      const std::size_t after = at_;
      SkipBlanks();
      std::size_t here = at_;
      const std::optional<long long> generation = Digits(bytes_, here);
      if (generation && here > at_ && EndsToken(bytes_, here)) {
        at_ = here;
        SkipBlanks();
        // The bound on the value keeps the cast to 32 bits below in range; a larger number is left
        // a plain number.
        if (at_ < bytes_.size() && bytes_[at_] == 'R' && EndsToken(bytes_, at_ + 1) &&
            value <= static_cast<double>(kMostObjectNumber)) {
          ++at_;
          object.kind = PdfObject::Kind::kReference;
          object.reference = static_cast<std::uint32_t>(value);
          object.generation = static_cast<std::uint32_t>(std::min(*generation, 65535LL));
          return object;
        }
      }
      at_ = after;
    }
    return object;
  }
  // These must be consumed here. The word loop below stops at once on a delimiter, so it would
  // return an empty keyword without moving and its callers would loop forever.
  if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}') {
    ++at_;
    return Keyword(std::string(1, c));
  }
  const std::size_t start = at_;
  while (!EndsToken(bytes_, at_)) {
    ++at_;
  }
  std::string word(bytes_.substr(start, at_ - start));
  if (word == "true" || word == "false") {
    object.kind = PdfObject::Kind::kBool;
    object.number = word == "true" ? 1 : 0;
    return object;
  }
  // A default PdfObject is the null object, so it is returned untouched.
  if (word == "null") {
    return object;
  }
  return Keyword(std::move(word));
}

PdfDocument::PdfDocument(std::string_view bytes, WorkBudget& budget)
    : bytes_(bytes), budget_(budget) {
  // The cross-references are kept only if they lead to a trailer that names the catalog by
  // reference. Otherwise the entries are replaced by what the scan finds, so that offsets from a
  // half-read table do not mix with the scanned ones.
  if (!ReadCrossReferences() || !trailer_.Get("Root").Is(PdfObject::Kind::kReference)) {
    Scan();
    FindTrailer();
    entries_.clear();
    for (const auto& [number, offset] : scanned_) {
      entries_[number] = {1, offset, 0};
    }
  }
  // Objects loaded so far, such as the length of a cross-reference stream, were looked up while
  // the entries were incomplete and may have been cached as null.
  cache_.clear();
  // A catalog written directly in the trailer is accepted too. It fails the test above and causes
  // a scan, but FindTrailer leaves trailer_ alone when it finds no Root.
  if (!trailer_.Get("Root").Is(PdfObject::Kind::kReference) &&
      !trailer_.Get("Root").Is(PdfObject::Kind::kDictionary)) {
    problem_ = "it has no catalog that can be found";
    return;
  }
  OpenEncryption();
}

// Walks from the newest section back through Prev. Entries are added only for numbers not yet
// listed, so the newest one wins, and trailer_ is taken from the first section alone. `seen` stops
// a chain that loops. A broken older section does not undo the newer ones: false means that no
// section could be read.
bool PdfDocument::ReadCrossReferences() {
  // Updates are appended to a file, so the last "startxref" belongs to the newest one.
  const std::size_t mark = bytes_.rfind("startxref");
  if (mark == std::string_view::npos) {
    return false;
  }
  PdfParser parser(bytes_, mark + 9);
  std::optional<PdfObject> offset = parser.Next(false);
  if (!offset || !offset->Integer() || *offset->Integer() < 0) {
    return false;
  }
  std::set<std::size_t> seen;
  auto next = static_cast<std::size_t>(*offset->Integer());
  for (int section = 0; section < kMostSections; ++section) {
    if (next >= bytes_.size() || !seen.insert(next).second) {
      return section > 0;
    }
    PdfObject trailer;
    if (!ReadSection(next, trailer)) {
      return section > 0;
    }
    if (section == 0) {
      trailer_ = trailer;
    }
    // A file written for readers of PDF 1.4 and later both: its objects in
    // object streams are listed in a cross-reference stream beside the table.
    if (const std::optional<long long> also = trailer.Get("XRefStm").Integer();
        also && *also >= 0 && static_cast<std::size_t>(*also) < bytes_.size() &&
        seen.insert(static_cast<std::size_t>(*also)).second) {
      PdfObject ignored;
      ReadSection(static_cast<std::size_t>(*also), ignored);
    }
    const std::optional<long long> previous = trailer.Get("Prev").Integer();
    if (!previous || *previous < 0) {
      return true;
    }
    next = static_cast<std::size_t>(*previous);
  }
  return true;
}

// A section is either a table behind the word "xref" or a stream object of type XRef, whose
// dictionary doubles as the trailer. The entries it lists go into entries_.
bool PdfDocument::ReadSection(std::size_t offset, PdfObject& trailer) {
  PdfParser parser(bytes_, offset);
  parser.SkipBlanks();
  if (bytes_.substr(parser.at(), 4) == "xref") {
    parser.Seek(parser.at() + 4);
    return ReadTable(parser, trailer);
  }
  std::optional<PdfObject> number = parser.Next(false);
  if (!number || !number->Integer() || *number->Integer() < 0 ||
      *number->Integer() > kMostObjectNumber) {
    return false;
  }
  // Reads again from the same offset: the number just parsed is only needed so that ObjectAt can
  // check it against the header.
  const std::optional<PdfObject> stream =
      ObjectAt(offset, static_cast<std::uint32_t>(*number->Integer()));
  if (!stream || !stream->Is(PdfObject::Kind::kStream) || !stream->Get("Type").IsName("XRef")) {
    return false;
  }
  trailer = *stream;
  return ReadStreamSection(*stream);
}

// Starts after "xref" and takes subsections until "trailer". A heading "5 2" is followed by rows
// for objects 5 and 6. Rows are read as three tokens each and not as fixed-width lines, so odd
// spacing or line ends do no harm.
bool PdfDocument::ReadTable(PdfParser& parser, PdfObject& trailer) {
  const std::size_t start = parser.at();
  for (;;) {
    if (budget_.spent()) {
      return false;
    }
    std::optional<PdfObject> first = parser.Next(false);
    if (!first) {
      return false;
    }
    if (first->Is(PdfObject::Kind::kKeyword) && first->text == "trailer") {
      std::optional<PdfObject> dictionary = parser.Next();
      if (!dictionary || !dictionary->Is(PdfObject::Kind::kDictionary)) {
        return false;
      }
      trailer = *dictionary;
      return budget_.Spend(parser.at() - start);
    }
    std::optional<PdfObject> count = parser.Next(false);
    // Integer keeps each number within 9e15, so the sum cannot overflow, and the limit on it keeps
    // the object numbers below within 32 bits.
    if (!first->Integer() || !count || !count->Integer() || *first->Integer() < 0 ||
        *count->Integer() < 0 || *first->Integer() + *count->Integer() > kMostObjectNumber) {
      return false;
    }
    const long long start = *first->Integer();
    for (long long i = 0; i < *count->Integer(); ++i) {
      std::optional<PdfObject> where = parser.Next(false);
      std::optional<PdfObject> generation = parser.Next(false);
      std::optional<PdfObject> kind = parser.Next(false);
      if (!where || !generation || !kind || !where->Integer() ||
          !kind->Is(PdfObject::Kind::kKeyword)) {
        return false;
      }
      const auto number = static_cast<std::uint32_t>(start + i);
      // Type 1 is an object at an offset, type 0 a free one. A free entry is stored as well, since
      // it must hide an older section's offset for the same number. A used entry at offset 0 is
      // not stored, which leaves Load to look for the object by scanning.
      if (kind->text == "n" && *where->Integer() > 0 && !entries_.contains(number)) {
        entries_[number] = {1, static_cast<std::size_t>(*where->Integer()), 0};
      } else if (kind->text == "f" && !entries_.contains(number)) {
        entries_[number] = {0, 0, 0};
      }
    }
  }
}

// Each row holds three big-endian fields whose byte widths are in W. With W [1 2 1] the row 01 01
// 2C 00 is type 1, offset 300, third field 0.
bool PdfDocument::ReadStreamSection(const PdfObject& stream) {
  const PdfObject& widths = stream.Get("W");
  if (!widths.array || widths.array->size() != 3) {
    return false;
  }
  std::array<int, 3> w{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<long long> width = (*widths.array)[i].Integer();
    // Eight bytes are the most that fit the 64-bit value built up in `field`.
    if (!width || *width < 0 || *width > 8) {
      return false;
    }
    w[i] = static_cast<int>(*width);
  }
  const std::size_t row = static_cast<std::size_t>(w[0] + w[1] + w[2]);
  std::string why;
  bool too_large = false;
  const std::optional<std::string> data = StreamBytes(stream, why, too_large);
  // A row of no bytes would never move through the data, so it is refused with the undecodable
  // stream.
  if (!data || row == 0) {
    return false;
  }
  std::vector<long long> index;
  if (const PdfObject& listed = stream.Get("Index"); listed.array) {
    for (const PdfObject& item : *listed.array) {
      // An item that is no integer becomes -1, which the range check below refuses.
      index.push_back(item.Integer().value_or(-1));
    }
  } else {
    index = {0, stream.Get("Size").Integer().value_or(0)};
  }
  auto field = [&](std::size_t at, int width, unsigned long long otherwise) {
    // A field of width 0 is absent and takes its default: type 1, or 0 for the other two.
    if (width == 0) {
      return otherwise;
    }
    unsigned long long value = 0;
    for (int i = 0; i < width; ++i) {
      value = value << 8 | static_cast<unsigned char>((*data)[at + static_cast<std::size_t>(i)]);
    }
    return value;
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < index.size(); i += 2) {
    if (index[i] < 0 || index[i + 1] < 0 || index[i] + index[i + 1] > kMostObjectNumber) {
      return false;
    }
    for (long long k = 0; k < index[i + 1]; ++k, at += row) {
      // Data shorter than Index promises is no failure; the rows already read stand.
      if (at + row > data->size()) {
        return true;
      }
      const auto number = static_cast<std::uint32_t>(index[i] + k);
      const unsigned long long type = field(at, w[0], 1);
      const unsigned long long second = field(at + static_cast<std::size_t>(w[0]), w[1], 0);
      const unsigned long long third = field(at + static_cast<std::size_t>(w[0] + w[1]), w[2], 0);
      if (entries_.contains(number)) {
        continue;
      }
      if (type == 1 && second < bytes_.size()) {
        entries_[number] = {1, static_cast<std::size_t>(second), 0};
      } else if (type == 2 && second <= static_cast<unsigned long long>(kMostObjectNumber)) {
        // For type 2 `where` holds the number of the object stream and not an offset; Load hands
        // it to InObjectStream.
        entries_[number] = {2, static_cast<std::size_t>(second),
                            static_cast<std::uint32_t>(std::min(third, 0xFFFFFFFFull))};
      } else {
        entries_[number] = {0, 0, 0};
      }
    }
  }
  return true;
}

// Finds objects by their headers without the cross-references. A later header for the same number
// overwrites an earlier one, as updates are appended to the file.
void PdfDocument::Scan() {
  // Runs once. FindTrailer walks scanned_ while ObjectAt may come back here through Load, and the
  // early return keeps the map unchanged under that loop.
  if (scanned_done_) {
    return;
  }
  scanned_done_ = true;
  budget_.Spend(bytes_.size());
  for (std::size_t at = bytes_.find("obj"); at != std::string_view::npos;
       at = bytes_.find("obj", at + 3)) {
    if (!EndsToken(bytes_, at + 3)) {
      continue;
    }
    // Back over " G N" before "obj".
    std::size_t p = at;
    auto back_blanks = [&] {
      const std::size_t from = p;
      while (p > 0 && IsPdfBlank(bytes_[p - 1])) {
        --p;
      }
      return p < from;
    };
    auto back_digits = [&] {
      const std::size_t from = p;
      // At most ten digits are stepped over. A longer run leaves a digit in front, which fails the
      // test for a blank or delimiter that comes next.
      while (p > 0 && IsDigit(bytes_[p - 1]) && from - p < 10) {
        --p;
      }
      return p < from;
    };
    // For "12 0 obj" `p` moves back over the blank, the 0, the blank and the 12. The "obj" inside
    // "endobj" fails at the first step, since a "d" stands before it.
    if (!back_blanks() || !back_digits() || !back_blanks() || !back_digits() ||
        (p > 0 && !IsPdfBlank(bytes_[p - 1]) && !IsPdfDelimiter(bytes_[p - 1]))) {
      continue;
    }
    std::size_t q = p;
    const std::optional<long long> number = Digits(bytes_, q);
    if (number && *number <= kMostObjectNumber) {
      scanned_[static_cast<std::uint32_t>(*number)] = p;
    }
  }
}

void PdfDocument::FindTrailer() {
  // The trailer: the last "trailer" dictionary naming a catalog, else a
  // cross-reference stream's dictionary, else the catalog itself.
  PdfObject found;
  // The last trailer that names a catalog is the newest; a few are tried
  // from the end, each parse spent from the budget, as one may run to the
  // end of the file.
  int tries = 0;
  // The case of 0 is handled apart because at - 1 would wrap around to the largest position and
  // start the search from the end again.
  for (std::size_t at = bytes_.rfind("trailer"); at != std::string_view::npos && tries < 64;
       at = at == 0 ? std::string_view::npos : bytes_.rfind("trailer", at - 1), ++tries) {
    PdfParser parser(bytes_, at + 7);
    std::optional<PdfObject> dictionary = parser.Next();
    if (!budget_.Spend(parser.at() - at)) {
      break;
    }
    if (dictionary && dictionary->Get("Root").Is(PdfObject::Kind::kReference)) {
      found = *dictionary;
      break;
    }
  }
  if (found.Get("Root").Is(PdfObject::Kind::kNull)) {
    for (const auto& [number, offset] : scanned_) {
      std::optional<PdfObject> object = ObjectAt(offset, number);
      if (!object || budget_.spent()) {
        continue;
      }
      // A cross-reference stream's dictionary replaces a bare catalog found earlier, since it can
      // also carry the Encrypt and ID entries that OpenEncryption reads.
      if (object->Get("Type").IsName("XRef") &&
          object->Get("Root").Is(PdfObject::Kind::kReference)) {
        found = *object;
      } else if (object->Get("Type").IsName("Catalog") &&
                 found.Get("Root").Is(PdfObject::Kind::kNull)) {
        // Builds a trailer holding only Root, as a reference, so that the constructor's test and
        // later lookups work as with a real one.
        PdfObject root;
        root.kind = PdfObject::Kind::kReference;
        root.reference = number;
        auto dictionary = std::make_shared<PdfDictionary>();
        dictionary->emplace_back("Root", root);
        found.kind = PdfObject::Kind::kDictionary;
        found.dictionary = std::move(dictionary);
      }
    }
  }
  if (!found.Get("Root").Is(PdfObject::Kind::kNull)) {
    trailer_ = found;
  }
}

// Takes the claimed length only if it stays inside the file and "endstream" follows it. Comparing
// with the bytes left, and not adding first, keeps a huge claim from overflowing.
std::size_t PdfDocument::StreamEnd(std::size_t begin, std::size_t claimed) {
  if (claimed <= bytes_.size() - begin) {
    PdfParser parser(bytes_, begin + claimed);
    parser.SkipBlanks();
    if (bytes_.substr(parser.at(), 9) == "endstream") {
      return begin + claimed;
    }
  }
  // The length is wrong: the stream ends before the next "endstream", less
  // the end of line before it.
  if (!stream_ends_found_) {
    stream_ends_found_ = true;
    budget_.Spend(bytes_.size());
    for (std::size_t at = bytes_.find("endstream"); at != std::string_view::npos;
         at = bytes_.find("endstream", at + 9)) {
      stream_ends_.push_back(at);
    }
  }
  // The positions were gathered in file order and so are sorted. Many streams with wrong lengths
  // then cost one pass over the file and a binary search each, not a pass each.
  const auto next = std::lower_bound(stream_ends_.begin(), stream_ends_.end(), begin);
  std::size_t end = next == stream_ends_.end() ? bytes_.size() : *next;
  // Removes one line end at most, be it LF, CR or CR LF; anything before it is data.
  if (end > begin && bytes_[end - 1] == '\n') {
    --end;
  }
  if (end > begin && bytes_[end - 1] == '\r') {
    --end;
  }
  return end;
}

// Requires the header "number generation obj" at the offset with the number asked for. A mismatch
// gives nothing, which lets Load fall back on the scan when the offset is wrong.
std::optional<PdfObject> PdfDocument::ObjectAt(std::size_t offset, std::uint32_t number) {
  PdfParser parser(bytes_, offset);
  const std::optional<PdfObject> found = parser.Next(false);
  const std::optional<PdfObject> generation = parser.Next(false);
  const std::optional<PdfObject> word = parser.Next(false);
  if (!found || !generation || !word || found->Integer() != static_cast<long long>(number) ||
      !generation->Integer() || word->text != "obj" || !word->Is(PdfObject::Kind::kKeyword)) {
    return std::nullopt;
  }
  std::optional<PdfObject> object = parser.Next();
  if (!budget_.Spend(parser.at() - offset) || !object) {
    return std::nullopt;
  }
  const auto gen = static_cast<std::uint32_t>(std::clamp(*generation->Integer(), 0LL, 65535LL));
  if (object->Is(PdfObject::Kind::kDictionary)) {
    const std::size_t after = parser.at();
    std::optional<PdfObject> next = parser.Next(false);
    if (next && next->Is(PdfObject::Kind::kKeyword) && next->text == "stream") {
      std::size_t begin = parser.at();
      // Only one line end belongs to the keyword "stream". Further blanks are already data, so
      // SkipBlanks must not be used here.
      if (begin < bytes_.size() && bytes_[begin] == '\r') {
        ++begin;
      }
      if (begin < bytes_.size() && bytes_[begin] == '\n') {
        ++begin;
      }
      // The length may be an object of its own, so this can enter Load again; a length that
      // depends on this very stream comes back null. Without a usable length the claim is set to
      // the file's size, which cannot fit after the header, and StreamEnd searches for
      // "endstream".
      const PdfObject length = Resolve(object->Get("Length"));
      const long long claimed = length.Integer().value_or(-1);
      object->kind = PdfObject::Kind::kStream;
      object->stream_begin = begin;
      object->stream_end =
          StreamEnd(begin, claimed < 0 ? bytes_.size() : static_cast<std::size_t>(claimed));
    } else {
      parser.Seek(after);
    }
  }
  // StreamBytes needs the object's own number and generation later to decrypt the data.
  object->reference = number;
  object->generation = gen;
  // The encryption dictionary's own strings are stored in clear, as they are needed to open the
  // rest.
  if (decryptor_ && number != encrypt_number_) {
    Decrypt(*object, number, gen, 0);
  }
  return object;
}

// Decrypts the strings of an object in place, going down through arrays and dictionaries. For a
// stream that means its dictionary alone; the data is decrypted in StreamBytes. Objects from an
// object stream do not pass here, because the stream holding them was decrypted as a whole.
void PdfDocument::Decrypt(PdfObject& object, std::uint32_t number, std::uint32_t generation,
                          int depth) {
  if (depth > kMostNesting) {
    return;
  }
  if (object.Is(PdfObject::Kind::kString)) {
    object.text = decryptor_->Decrypt(object.text, number, generation, false);
  } else if (object.array) {
    // Copies before changing: PdfObjects share their arrays and dictionaries by pointer, and
    // another holder must not see its strings change.
    auto items = std::make_shared<PdfArray>(*object.array);
    for (PdfObject& item : *items) {
      Decrypt(item, number, generation, depth + 1);
    }
    object.array = std::move(items);
  } else if (object.dictionary) {
    auto entries = std::make_shared<PdfDictionary>(*object.dictionary);
    for (auto& entry : *entries) {
      Decrypt(entry.second, number, generation, depth + 1);
    }
    object.dictionary = std::move(entries);
  }
}

// Decodes an object stream on first use and keeps its bytes with an index of offsets. A stream
// that fails is kept with an empty index, so it is not decoded again for each object sought in it.
std::optional<PdfObject> PdfDocument::InObjectStream(std::uint32_t stream, std::uint32_t number) {
  std::shared_ptr<ObjectStream>& held = object_streams_[stream];
  if (!held) {
    held = std::make_shared<ObjectStream>();
    const PdfObject object = Load(stream);
    std::string why;
    bool too_large = false;
    std::optional<std::string> bytes;
    if (object.Is(PdfObject::Kind::kStream)) {
      bytes = StreamBytes(object, why, too_large);
    }
    if (bytes) {
      held->bytes = std::move(*bytes);
      const long long count = object.Get("N").Integer().value_or(0);
      const long long first = object.Get("First").Integer().value_or(-1);
      PdfParser parser(held->bytes);
      // The stream opens with N pairs of object number and offset, counted from First. With First
      // 20, the pairs "11 0 12 40" put object 11 at byte 20 and object 12 at byte 60. A bad pair
      // ends the list, and the pairs before it are kept.
      for (long long i = 0; i < count && first >= 0; ++i) {
        std::optional<PdfObject> n = parser.Next(false);
        std::optional<PdfObject> offset = parser.Next(false);
        if (!n || !offset || !n->Integer() || !offset->Integer() || *n->Integer() < 0 ||
            *offset->Integer() < 0 ||
            first + *offset->Integer() >= static_cast<long long>(held->bytes.size())) {
          break;
        }
        held->objects.emplace(static_cast<std::uint32_t>(*n->Integer()),
                              static_cast<std::size_t>(first + *offset->Integer()));
      }
    }
  }
  // The index the cross-references give is a hint only: the object stream's
  // own list of numbers is taken.
  std::optional<std::size_t> at;
  if (const auto found = held->objects.find(number); found != held->objects.end()) {
    at = found->second;
  }
  if (!at) {
    return std::nullopt;
  }
  PdfParser parser(held->bytes, *at);
  std::optional<PdfObject> object = parser.Next();
  if (!budget_.Spend(parser.at() - *at) || !object) {
    return std::nullopt;
  }
  object->reference = number;
  return object;
}

// Returns the object by value, null if it cannot be read. It tries the place the cross-references
// give and then the one the scan found.
PdfObject PdfDocument::Load(std::uint32_t number) {
  if (const auto cached = cache_.find(number); cached != cache_.end()) {
    return cached->second;
  }
  // An object whose reading needs itself (a stream whose length is the
  // stream, an object stream in itself) is null inside itself.
  if (loading_.size() >= kMostLoadDepth || !loading_.insert(number).second) {
    // This null is not cached: the outer call still at work on the object will store the real
    // result.
    return {};
  }
  std::optional<PdfObject> object;
  const auto entry = entries_.find(number);
  if (entry != entries_.end() && entry->second.type == 1) {
    object = ObjectAt(entry->second.where, number);
  } else if (entry != entries_.end() && entry->second.type == 2) {
    object = InObjectStream(static_cast<std::uint32_t>(entry->second.where), number);
  }
  // An object marked free is really absent, so it does not cause a scan.
  if (!object && !budget_.spent() && (entry == entries_.end() || entry->second.type != 0)) {
    // Not where the cross-references say: where a scan of the file finds it.
    Scan();
    if (const auto found = scanned_.find(number); found != scanned_.end()) {
      object = ObjectAt(found->second, number);
    }
  }
  loading_.erase(number);
  // Failures are cached as null too, which spares later references to the same object another
  // attempt.
  return cache_[number] = object.value_or(PdfObject{});
}

// A direct object passes through unchanged. A chain still on a reference after the last step is
// broken or circular and gives null, so callers never receive a reference.
PdfObject PdfDocument::Resolve(const PdfObject& object) {
  PdfObject current = object;
  for (int step = 0; step < kMostReferenceSteps && current.Is(PdfObject::Kind::kReference);
       ++step) {
    current = Load(current.reference);
  }
  return current.Is(PdfObject::Kind::kReference) ? PdfObject{} : current;
}

void PdfDocument::OpenEncryption() {
  const PdfObject& reference = trailer_.Get("Encrypt");
  if (reference.Is(PdfObject::Kind::kNull)) {
    return;
  }
  encrypt_number_ = reference.reference;
  const PdfObject dictionary = Resolve(reference);
  // Set at the start and cleared only once a decryptor is open, so the early returns below leave
  // the document marked as encrypted with problem_ saying why.
  encrypted_ = true;
  if (!dictionary.Get("Filter").IsName("Standard")) {
    problem_ = "it is encrypted by a security handler other than the standard one";
    return;
  }
  PdfEncryption e;
  e.version = static_cast<int>(Get(dictionary, "V").Integer().value_or(0));
  e.revision = static_cast<int>(Get(dictionary, "R").Integer().value_or(0));
  e.key_bits = static_cast<int>(Get(dictionary, "Length").Integer().value_or(40));
  e.owner = Get(dictionary, "O").text;
  e.user = Get(dictionary, "U").text;
  e.owner_key = Get(dictionary, "OE").text;
  e.user_key = Get(dictionary, "UE").text;
  // The permissions are a signed 32-bit number that some files write as unsigned. Keeping the low
  // 32 bits makes -4 and 4294967292 the same value, -4.
  e.permissions = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(Get(dictionary, "P").Integer().value_or(0) & 0xFFFFFFFF));
  const PdfObject metadata = Get(dictionary, "EncryptMetadata");
  // Metadata counts as encrypted unless the entry is a boolean false.
  e.encrypt_metadata = !metadata.Is(PdfObject::Kind::kBool) || metadata.number != 0;
  const PdfObject ids = Resolve(trailer_.Get("ID"));
  if (ids.array && !ids.array->empty()) {
    e.first_id = Resolve((*ids.array)[0]).text;
  }
  // From version 4 on the ciphers are named indirectly: StmF gives a name, CF holds a dictionary
  // under that name, and its CFM gives the method. StmF /StdCF with CFM /AESV2 thus yields
  // kAes128. Strings and streams are looked up apart, as they may differ.
  if (e.version >= 4) {
    const PdfObject filters = Get(dictionary, "CF");
    auto cipher = [&](std::string_view key) {
      const PdfObject name = Get(dictionary, key);
      if (name.Is(PdfObject::Kind::kNull) || name.IsName("Identity")) {
        return PdfCipher::kNone;
      }
      const PdfObject method = Get(Get(filters, name.text), "CFM");
      if (method.IsName("AESV2")) {
        return PdfCipher::kAes128;
      }
      if (method.IsName("AESV3")) {
        return PdfCipher::kAes256;
      }
      return method.IsName("None") ? PdfCipher::kNone : PdfCipher::kRc4;
    };
    e.strings = cipher("StrF");
    e.streams = cipher("StmF");
  }
  std::string why;
  decryptor_ = PdfDecryptor::Open(e, why);
  if (!decryptor_) {
    problem_ = why;
    return;
  }
  encrypted_ = false;
  // What was read before the key was known is read again, in clear.
  cache_.clear();
  object_streams_.clear();
}

// Returns the stream's data after decryption and its filters. `why` can be set along with a
// result, when the stream was cut short or a filter met broken data, so failure is told by the
// empty return and not by `why`.
std::optional<std::string> PdfDocument::StreamBytes(const PdfObject& stream, std::string& why,
                                                    bool& too_large) {
  if (!stream.Is(PdfObject::Kind::kStream) || stream.stream_end < stream.stream_begin ||
      stream.stream_end > bytes_.size()) {
    why = "is not a stream";
    return std::nullopt;
  }
  std::vector<PdfObject> filters;
  std::vector<PdfObject> parameters;
  const PdfObject filter = Get(stream, "Filter");
  const PdfObject parms = Get(stream, "DecodeParms");
  if (filter.array) {
    for (const PdfObject& item : *filter.array) {
      filters.push_back(Resolve(item));
    }
  } else if (filter.Is(PdfObject::Kind::kName)) {
    filters.push_back(filter);
  }
  if (parms.array) {
    for (const PdfObject& item : *parms.array) {
      parameters.push_back(Resolve(item));
    }
  } else {
    // Parameters outside an array stand alone at index 0 and so go with the first filter.
    parameters.push_back(parms);
  }
  // Checked ahead of the decoding, so a picture is turned down before its bytes are charged to the
  // budget, wherever its filter stands in the list.
  for (const PdfObject& name : filters) {
    if (IsPdfPictureFilter(name.text)) {
      why = "is a picture";
      return std::nullopt;
    }
  }
  if (filters.size() > 8) {
    why = "has more filters than are read";
    return std::nullopt;
  }
  const std::string_view raw =
      bytes_.substr(stream.stream_begin, stream.stream_end - stream.stream_begin);
  // A stream that runs to the end of the file was cut short (a file cut in
  // transit): what it holds is read, and the cut named.
  PdfParser after(bytes_, stream.stream_end);
  after.SkipBlanks();
  if (bytes_.substr(after.at(), 9) != "endstream") {
    why = "is cut short";
  }
  if (!budget_.Spend(raw.size())) {
    too_large = true;
    why = std::string(WorkBudget::kSpent);
    return std::nullopt;
  }
  std::string bytes;
  const bool identity = !filters.empty() && filters[0].text == "Crypt";
  // Cross-reference streams are stored in clear, since they have to be read before the key can be
  // found.
  if (decryptor_ && stream.reference != encrypt_number_ && !stream.Get("Type").IsName("XRef") &&
      !identity) {
    // Decryption comes before the filters because a PDF writer compresses first and encrypts the
    // result.
    bytes = decryptor_->Decrypt(raw, stream.reference, stream.generation, true);
  } else {
    bytes = std::string(raw);
  }
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (filters[i].text == "Crypt") {
      continue;
    }
    // A filter without parameters gets the shared null, on which the lookups below find nothing
    // and fall back to their defaults; a predictor of 1 means none.
    const PdfObject& p = i < parameters.size() ? parameters[i] : Null();
    PdfPredictor predictor;
    predictor.predictor = static_cast<int>(Get(p, "Predictor").Integer().value_or(1));
    predictor.colors = static_cast<int>(Get(p, "Colors").Integer().value_or(1));
    predictor.bits = static_cast<int>(Get(p, "BitsPerComponent").Integer().value_or(8));
    predictor.columns = static_cast<int>(Get(p, "Columns").Integer().value_or(1));
    predictor.early_change = static_cast<int>(Get(p, "EarlyChange").Integer().value_or(1));
    PdfFiltered decoded = PdfDecode(filters[i].text, predictor, bytes, budget_);
    switch (decoded.outcome) {
      case PdfFilterOutcome::kDone:
        break;
      // Broken data does not end the reading: what was decoded before the break goes on to the
      // next filter, and `why` tells the caller that it is incomplete.
      case PdfFilterOutcome::kBroken:
        why = "has broken " + filters[i].text + " data";
        break;
      case PdfFilterOutcome::kTooLarge:
        too_large = true;
        why = budget_.spent() ? std::string(WorkBudget::kSpent)
                              : "is larger than 64 MiB once decoded";
        return std::nullopt;
      case PdfFilterOutcome::kUnknown:
        why = "has the filter " + filters[i].text + ", which is not read";
        return std::nullopt;
    }
    // The output of one filter is the input of the next, so they run in the order the Filter array
    // lists them.
    bytes = std::move(decoded.bytes);
  }
  return bytes;
}
