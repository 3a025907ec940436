#include "inspect/report_parser.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/ascii.h"
#include "base/hex.h"
#include "fingerprint/fingerprint.h"
#include "fingerprint/report_text.h"
#include "inspect/inspect_error.h"
#include "inspect/text/charset.h"

namespace {

// A greeting or a name typed on its own line just above the pasted
// fingerprint reads like fingerprint text; more than a few such lines is not
// a greeting any more.
constexpr std::size_t kMostLeadingLinesDropped = 4;

using report_text::kDigestLabel;
constexpr auto& kHeadingWords = report_text::kHeadingClosingWords;
constexpr std::size_t kDigestLength = 32;

bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

bool StartsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (ascii::ToLower(text[at + i]) != ascii::ToLower(word[i])) {
      return false;
    }
  }
  return true;
}

// The input as 8-bit text without byte-order mark, with every no-break space
// (which mail programs put in place of the report's indent when the mail is
// written in HTML) turned into two ordinary spaces, so columns stay put.
std::string NormaliseText(std::string_view input) {
  std::string text;
  if (input.starts_with("\xFF\xFE") || input.starts_with("\xFE\xFF")) {
    text = Utf8FromUtf16(input.substr(2), input[0] == '\xFE');
  } else if (input.starts_with("\xEF\xBB\xBF")) {
    text = input.substr(3);
  } else {
    text = input;
  }
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\xC2' && text[i + 1] == '\xA0') {
      text[i] = ' ';
      text[i + 1] = ' ';
    }
  }
  return text;
}

// A line, or a piece of one, with quote markers and surrounding whitespace
// removed.
struct Piece {
  std::size_t line = 0;    // 1-based line number
  std::size_t column = 0;  // 1-based column of text[0] in that line
  std::string_view text;
};

Piece Trim(std::size_t line, std::size_t column, std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsSpace(text[begin])) {
    ++begin;
  }
  std::size_t end = text.size();
  while (end > begin && IsSpace(text[end - 1])) {
    --end;
  }
  return {line, column + begin, text.substr(begin, end - begin)};
}

std::vector<Piece> SplitLines(std::string_view text) {
  std::vector<Piece> lines;
  std::size_t start = 0;
  for (std::size_t number = 1;; ++number) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
      ++end;
    }
    const std::string_view line = text.substr(start, end - start);
    std::size_t quoted = 0;
    while (quoted < line.size() && (line[quoted] == '>' || IsSpace(line[quoted]))) {
      ++quoted;
    }
    lines.push_back(Trim(number, 1 + quoted, line.substr(quoted)));
    if (end == text.size()) {
      return lines;
    }
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    start = end + (crlf ? 2 : 1);
  }
}

bool StartsWord(std::string_view text, std::size_t at) {
  return at == 0 || IsSpace(text[at - 1]);
}

// Where the heading's closing words "fingerprint is as follows:" start, when
// they end at offset `end` of a line (just after the colon).
std::optional<std::size_t> HeadingEndingAt(std::string_view text, std::size_t end) {
  std::size_t at = end;
  for (std::size_t i = std::size(kHeadingWords); i-- > 0;) {
    if (i + 1 < std::size(kHeadingWords)) {
      // Whitespace between the words.
      if (at == 0 || !IsSpace(text[at - 1])) {
        return std::nullopt;
      }
      while (at > 0 && IsSpace(text[at - 1])) {
        --at;
      }
    }
    const std::string_view word = kHeadingWords[i];
    if (at < word.size() || !StartsWithIgnoringCase(text, at - word.size(), word)) {
      return std::nullopt;
    }
    at -= word.size();
  }
  return StartsWord(text, at) ? std::optional(at) : std::nullopt;
}

// Where the heading's closing words stand in a line, from offset `from` on:
// the offsets of their first and one past their last character. Both markers
// end in a colon, so they are looked for only where a colon stands: a search
// for the colon is far faster than trying every word, and an archive is read
// line by line.
std::optional<std::pair<std::size_t, std::size_t>> FindHeading(std::string_view text,
                                                               std::size_t from) {
  for (std::size_t colon = text.find(':', from); colon != std::string_view::npos;
       colon = text.find(':', colon + 1)) {
    const std::optional<std::size_t> at = HeadingEndingAt(text, colon + 1);
    if (at && *at >= from) {
      return std::pair(*at, colon + 1);
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> FindDigestLabel(std::string_view text) {
  const std::size_t before_colon = kDigestLabel.size() - 1;
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
       colon = text.find(':', colon + 1)) {
    if (colon >= before_colon && StartsWord(text, colon - before_colon) &&
        StartsWithIgnoringCase(text, colon - before_colon, kDigestLabel)) {
      return colon - before_colon;
    }
  }
  return std::nullopt;
}

struct Marker {
  std::size_t index = 0;  // into the lines
  std::size_t begin = 0;  // offsets in that line's text
  std::size_t end = 0;
};

// A character as it can safely be shown on a terminal: printable ASCII as
// itself, anything else (control characters, parts of UTF-8 sequences) by its
// value, so that a hostile report cannot send escape sequences to the screen.
std::string DescribeByte(unsigned char c) {
  if (c > 0x20 && c < 0x7F) {
    return std::string("'") + static_cast<char>(c) + "'";
  }
  return "byte 0x" + HexUpper(std::span<const std::uint8_t>(&c, 1));
}

ReportDigest ReadDigest(const Piece& line, const Marker& label) {
  std::size_t begin = label.end;
  while (begin < line.text.size() && IsSpace(line.text[begin])) {
    ++begin;
  }
  std::size_t end = begin;
  while (end < line.text.size() && !IsSpace(line.text[end])) {
    ++end;
  }
  const std::string_view value = line.text.substr(begin, end - begin);
  if (value.empty()) {
    throw InspectError(Problem::kBadDigest, line.line,
                       "the MD5Check line holds no value; it should end in 32 hexadecimal "
                       "digits");
  }
  const auto bad =
      std::find_if(value.begin(), value.end(), [](char c) { return !ascii::IsHexDigit(c); });
  if (bad != value.end()) {
    throw InspectError(Problem::kBadDigest, line.line,
                       "column " + std::to_string(line.column + begin + (bad - value.begin())) +
                           ": " + DescribeByte(static_cast<unsigned char>(*bad)) +
                           " in the MD5Check value is not a hexadecimal digit");
  }
  if (value.size() != kDigestLength) {
    throw InspectError(
        Problem::kBadDigest, line.line,
        "the MD5Check value has " + std::to_string(value.size()) + " digits; it should have 32");
  }
  ReportDigest digest{std::string(value), line.line};
  std::transform(digest.value.begin(), digest.value.end(), digest.value.begin(), ascii::ToLower);
  return digest;
}

struct Shape {
  std::size_t alphanumeric = 0;
  std::size_t other = 0;  // neither letter, digit nor whitespace
  bool inner_space = false;
};

Shape Measure(std::string_view text) {
  Shape shape;
  for (const char c : text) {
    if (ascii::IsAlphanumeric(c)) {
      ++shape.alphanumeric;
    } else if (IsSpace(c)) {
      shape.inner_space = true;  // the text is trimmed, so any space is inside
    } else {
      ++shape.other;
    }
  }
  return shape;
}

bool IsClean(const Piece& piece) {
  const Shape shape = Measure(piece.text);
  return shape.other == 0 && shape.alphanumeric > 0;
}

// Letters and digits, possibly split by spaces, or one run of mostly letters
// and digits: a fingerprint line that picked up a stray character on its way
// (an invisible one, often) rather than a line of prose.
bool LooksLikeFingerprint(const Piece& piece) {
  const Shape shape = Measure(piece.text);
  if (shape.alphanumeric == 0) {
    return false;
  }
  return shape.other == 0 || (!shape.inner_space && shape.alphanumeric >= 8 && shape.other <= 4);
}

[[noreturn]] void ThrowBadCharacter(const Piece& piece) {
  std::size_t at = 0;
  while (at < piece.text.size() &&
         (ascii::IsAlphanumeric(piece.text[at]) || IsSpace(piece.text[at]))) {
    ++at;
  }
  const auto c = static_cast<unsigned char>(at < piece.text.size() ? piece.text[at] : '?');
  std::string message = "column " + std::to_string(piece.column + at) + ": " + DescribeByte(c) +
                        " is not a letter or digit; a fingerprint holds only A-Z, a-z and 0-9";
  if (c >= 0x80) {
    message += " (this one was probably added by a mail or chat program, and may be invisible)";
  }
  throw InspectError(Problem::kBadCharacter, piece.line, message);
}

void RequireClean(std::span<const Piece> pieces) {
  for (const Piece& piece : pieces) {
    if (!IsClean(piece)) {
      ThrowBadCharacter(piece);
    }
  }
}

ParsedReport Join(std::span<const Piece> pieces) {
  ParsedReport report;
  report.first_line = pieces.front().line;
  report.last_line = pieces.back().line;
  for (const Piece& piece : pieces) {
    for (const char c : piece.text) {
      if (ascii::IsAlphanumeric(c)) {
        report.fingerprint.push_back(c);
      }
    }
  }
  return report;
}

// The pieces of text from (first, first_offset) up to, not including,
// (last, last_offset), trimmed; empty pieces are kept, they end blocks.
std::vector<Piece> PiecesBetween(std::span<const Piece> lines, std::size_t first,
                                 std::size_t first_offset, std::size_t last,
                                 std::size_t last_offset) {
  std::vector<Piece> pieces;
  for (std::size_t i = first; i <= last && i < lines.size(); ++i) {
    const Piece& line = lines[i];
    const std::size_t begin = i == first ? first_offset : 0;
    const std::size_t end = i == last ? last_offset : line.text.size();
    pieces.push_back(Trim(line.line, line.column + begin, line.text.substr(begin, end - begin)));
  }
  return pieces;
}

// Heading and MD5Check line: whatever stands between them is the fingerprint,
// and nothing else may.
ParsedReport BetweenHeadingAndDigest(std::span<const Piece> pieces, const Piece& heading,
                                     const ReportDigest& digest) {
  std::vector<Piece> filled;
  std::copy_if(pieces.begin(), pieces.end(), std::back_inserter(filled),
               [](const Piece& piece) { return !piece.text.empty(); });
  if (filled.empty()) {
    throw InspectError(Problem::kNoFingerprint, heading.line,
                       "nothing stands between the heading and the MD5Check line on line " +
                           std::to_string(digest.line));
  }
  RequireClean(filled);
  ParsedReport report = Join(filled);
  report.digest = digest;
  return report;
}

// MD5Check line only: the block right above it, where the digest decides
// whether the block's first lines belong to the fingerprint.
ParsedReport AboveDigest(std::span<const Piece> pieces, const ReportDigest& digest) {
  std::size_t end = pieces.size();
  while (end > 0 && pieces[end - 1].text.empty()) {
    --end;
  }
  std::size_t begin = end;
  while (begin > 0 && LooksLikeFingerprint(pieces[begin - 1])) {
    --begin;
  }
  if (begin == end) {
    throw InspectError(Problem::kNoFingerprint, digest.line,
                       "no fingerprint found: the lines right above the MD5Check line hold no "
                       "block of letters and digits");
  }
  const std::span<const Piece> block = pieces.subspan(begin, end - begin);
  const std::size_t most_dropped = std::min(kMostLeadingLinesDropped, block.size() - 1);
  for (std::size_t dropped = 0; dropped <= most_dropped; ++dropped) {
    const std::span<const Piece> lines = block.subspan(dropped);
    if (!std::all_of(lines.begin(), lines.end(), IsClean)) {
      continue;
    }
    ParsedReport report = Join(lines);
    if (ComputeMd5Check(report.fingerprint) == digest.value) {
      report.digest = digest;
      return report;
    }
  }
  // No part of the block matches. A stray character in it is the likelier
  // cause, and the more useful thing to point at.
  RequireClean(block);
  ParsedReport report = Join(block);
  report.digest = digest;
  return report;
}

// The block of lines starting at the first filled piece.
std::span<const Piece> FirstBlock(std::span<const Piece> pieces) {
  std::size_t begin = 0;
  while (begin < pieces.size() && pieces[begin].text.empty()) {
    ++begin;
  }
  std::size_t end = begin;
  while (end < pieces.size() && LooksLikeFingerprint(pieces[end])) {
    ++end;
  }
  return pieces.subspan(begin, end - begin);
}

ParsedReport AfterHeading(std::span<const Piece> pieces, const Piece& heading) {
  const std::span<const Piece> block = FirstBlock(pieces);
  if (block.empty()) {
    throw InspectError(Problem::kNoFingerprint, heading.line,
                       "no fingerprint found: the heading is not followed by a block of letters "
                       "and digits");
  }
  RequireClean(block);
  return Join(block);
}

// Neither heading nor MD5Check line: the one block that is long enough to be a
// fingerprint.
ParsedReport OnlyBlock(std::span<const Piece> pieces) {
  std::vector<std::span<const Piece>> blocks;
  std::vector<std::span<const Piece>> long_blocks;
  for (std::size_t at = 0; at < pieces.size();) {
    if (!LooksLikeFingerprint(pieces[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    std::size_t letters = 0;
    for (; end < pieces.size() && LooksLikeFingerprint(pieces[end]); ++end) {
      letters += Measure(pieces[end].text).alphanumeric;
    }
    blocks.push_back(pieces.subspan(at, end - at));
    if (letters >= kShortestFingerprint) {
      long_blocks.push_back(blocks.back());
    }
    at = end;
  }
  if (long_blocks.size() > 1) {
    throw InspectError(
        Problem::kSeveralReports, long_blocks[1].front().line,
        "found more than one block of letters and digits that could be the fingerprint (" +
            LineRange(long_blocks[0].front().line, long_blocks[0].back().line) + ", " +
            LineRange(long_blocks[1].front().line, long_blocks[1].back().line) +
            "); send the whole report with its MD5Check line, one report per file");
  }
  // A single short block is taken as a fingerprint cut short, and reported so.
  const std::span<const Piece> chosen =
      long_blocks.empty() ? (blocks.size() == 1 ? blocks[0] : std::span<const Piece>())
                          : long_blocks[0];
  if (chosen.empty()) {
    throw InspectError(Problem::kNoFingerprint, 0,
                       "no fingerprint found: no heading, no MD5Check line and no block of "
                       "letters and digits");
  }
  RequireClean(chosen);
  return Join(chosen);
}

[[noreturn]] void ThrowSeveral(std::string_view what, std::size_t first, std::size_t second) {
  throw InspectError(Problem::kSeveralReports, second,
                     std::string(what) + " on line " + std::to_string(first) + " and on line " +
                         std::to_string(second) + "; give one report per file");
}

// The report in `lines`, which hold at most one: see ParseReport.
ParsedReport ParseLines(std::span<const Piece> lines) {
  std::vector<Marker> headings;
  std::optional<Marker> label;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t at = 0;
    while (const auto found = FindHeading(lines[i].text, at)) {
      headings.push_back(Marker{i, found->first, found->second});
      at = found->second;
    }
    if (const auto found = FindDigestLabel(lines[i].text)) {
      if (label) {
        ThrowSeveral("the input holds an MD5Check line", lines[label->index].line, lines[i].line);
      }
      label = Marker{i, *found, *found + kDigestLabel.size()};
    }
  }
  // A licensee's own "our host fingerprint is as follows:" above the pasted
  // report reads like a heading too; the one nearest the MD5Check line is the
  // report's.
  std::optional<Marker> heading;
  for (const Marker& found : headings) {
    if (label && (found.index > label->index ||
                  (found.index == label->index && found.begin > label->begin))) {
      throw InspectError(Problem::kSeveralReports, lines[found.index].line,
                         "the heading comes after the MD5Check line on line " +
                             std::to_string(lines[label->index].line) +
                             "; give one report per file");
    }
    if (heading && !label) {
      ThrowSeveral("the input holds a heading", lines[heading->index].line,
                   lines[found.index].line);
    }
    heading = found;
  }

  std::optional<ReportDigest> digest;
  if (label) {
    digest = ReadDigest(lines[label->index], *label);
  }
  const std::size_t from = heading ? heading->index : 0;
  const std::size_t from_offset = heading ? heading->end : 0;
  const std::size_t to = label ? label->index : lines.size() - 1;
  const std::size_t to_offset = label ? label->begin : lines.back().text.size();
  const std::vector<Piece> pieces = PiecesBetween(lines, from, from_offset, to, to_offset);

  ParsedReport report;
  if (heading && digest) {
    report = BetweenHeadingAndDigest(pieces, lines[heading->index], *digest);
  } else if (digest) {
    report = AboveDigest(pieces, *digest);
  } else if (heading) {
    report = AfterHeading(pieces, lines[heading->index]);
  } else {
    report = OnlyBlock(pieces);
  }

  if (report.digest && ComputeMd5Check(report.fingerprint) != report.digest->value) {
    throw InspectError(
        Problem::kDigestMismatch, report.digest->line,
        "the MD5Check does not match the fingerprint on " +
            LineRange(report.first_line, report.last_line) +
            ": the report was changed on its way (a character mistyped, added or lost), so "
            "what it holds cannot be trusted; ask the licensee to send it again, unchanged");
  }
  if (report.fingerprint.size() < kShortestFingerprint) {
    throw InspectError(Problem::kTooShort, report.first_line,
                       "the fingerprint on " + LineRange(report.first_line, report.last_line) +
                           " has " + std::to_string(report.fingerprint.size()) +
                           " characters; a host fingerprint has at least 19 (product UUID, "
                           "adapter addresses and the 16-character processor signature)");
  }
  return report;
}

}  // namespace

std::string LineRange(std::size_t first, std::size_t last) {
  if (first == last) {
    return "line " + std::to_string(first);
  }
  return "lines " + std::to_string(first) + " to " + std::to_string(last);
}

ParsedReport ParseReport(std::string_view input) {
  const std::string text = NormaliseText(input);
  return ParseLines(SplitLines(text));
}

std::vector<std::variant<ParsedReport, InspectError>> FindReports(std::string_view input) {
  const std::string text = NormaliseText(input);
  const std::vector<Piece> lines = SplitLines(text);
  const std::span<const Piece> all(lines);
  std::vector<std::variant<ParsedReport, InspectError>> found;
  const auto parse = [&](std::size_t begin, std::size_t end) {
    try {
      found.emplace_back(ParseLines(all.subspan(begin, end - begin)));
    } catch (const InspectError& error) {
      found.emplace_back(error);
    }
  };
  // Every MD5Check line ends a report; what follows the last one holds
  // reports only where a heading starts one.
  std::size_t begin = 0;
  std::vector<std::size_t> headings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (FindDigestLabel(lines[i].text)) {
      // Of several headings, the one nearest the MD5Check line is its
      // report's; one further up may start a report sent without its
      // MD5Check line (or be the licensee's own words, which hold none).
      for (std::size_t h = 0; h + 1 < headings.size(); ++h) {
        parse(headings[h], headings[h + 1]);
      }
      parse(begin, i + 1);
      begin = i + 1;
      headings.clear();
    } else if (FindHeading(lines[i].text, 0)) {
      headings.push_back(i);
    }
  }
  for (std::size_t h = 0; h < headings.size(); ++h) {
    parse(headings[h], h + 1 < headings.size() ? headings[h + 1] : lines.size());
  }
  return found;
}
