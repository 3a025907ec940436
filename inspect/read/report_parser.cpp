#include "inspect/read/report_parser.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "base/ascii.h"
#include "base/hex.h"
#include "fingerprint/fingerprint.h"
#include "fingerprint/report_text.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/encoding.h"
#include "inspect/text/lines.h"

namespace {

// A greeting or a name typed on its own line just above the pasted
// fingerprint reads like fingerprint text; more than a few such lines is not
// a greeting any more.
constexpr std::size_t kMostLeadingLinesDropped = 4;
// The program prints a fingerprint in lines of this many characters.
constexpr std::size_t kPrintedLineLength = 16;

using report_text::kDigestLabel;
constexpr auto& kHeadingWords = report_text::kHeadingClosingWords;
constexpr std::size_t kDigestLength = 32;

using ascii::IsBlank;

// The input as 8-bit text without byte-order mark, with every no-break space
// (which mail programs put in place of the report's indent when the mail is
// written in HTML) turned into two ordinary spaces, so columns stay put.
// Most texts need neither, and are not copied.
class NormalisedText {
 public:
  explicit NormalisedText(std::string_view input) : text_(input) {
    constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
    const bool marked = ByteOrderMarkOf(input) != ByteOrderMark::kNone;
    if (!marked && input.find(kNoBreakSpace) == std::string_view::npos) {
      return;
    }
    owned_ = FromByteOrderMarked(input);
    for (std::size_t i = 0; i + 1 < owned_.size(); ++i) {
      if (owned_[i] == '\xC2' && owned_[i + 1] == '\xA0') {
        owned_[i] = ' ';
        owned_[i + 1] = ' ';
      }
    }
    text_ = owned_;
  }
  NormalisedText(const NormalisedText&) = delete;
  NormalisedText& operator=(const NormalisedText&) = delete;

  std::string_view text() const { return text_; }

 private:
  std::string owned_;
  std::string_view text_;
};

// A line, or a piece of one, with quote markers and surrounding whitespace
// removed.
struct Piece {
  std::size_t line = 0;    // 1-based line number
  std::size_t column = 0;  // 1-based column of text[0] in that line
  std::string_view text;
  // The markers in a whole line, found once when the text is split (see
  // MarkedLines): where the MD5Check label starts (kNoLabel: nowhere), and
  // whether a heading ends in it. Not set on pieces cut from a line.
  std::size_t label = kNoLabel;
  bool heading = false;

  static constexpr std::size_t kNoLabel = std::string_view::npos;
};

Piece Trim(std::size_t line, std::size_t column, std::string_view text) {
  const std::string_view trimmed = ascii::TrimWhere(text, IsBlank);
  const std::size_t begin =
      trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - text.data());
  return {line, column + begin, trimmed, Piece::kNoLabel, false};
}

// The marks mail programs quote a line with: '>' (RFC 3676), and '|' or ':'
// as some put before a quoted line. None is a letter or digit of a report,
// so a line that merely starts with one (":-)", "| a table |") loses only
// the mark, and what is left of it is read as it would be without.
bool IsQuoteMark(char c) {
  return c == '>' || c == '|' || c == ':';
}

std::vector<Piece> SplitLines(std::string_view text) {
  std::vector<Piece> lines;
  // Enough for LF and CR LF line ends alike, at the cost of one pass of the
  // fastest kind.
  lines.reserve(CountLineFeeds(text) + 1);
  LineReader reader(text);
  for (Line line; reader.Next(line);) {
    std::size_t quoted = 0;
    while (quoted < line.text.size() &&
           (IsQuoteMark(line.text[quoted]) || IsBlank(line.text[quoted]))) {
      ++quoted;
    }
    lines.push_back(Trim(line.number, 1 + quoted, line.text.substr(quoted)));
  }
  return lines;
}

bool StartsWord(std::string_view text, std::size_t at) {
  return at == 0 || IsBlank(text[at - 1]);
}

// Where the heading's closing words "fingerprint is as follows:" start, when
// they end at offset `end` of a line (just after the colon).
std::optional<std::size_t> HeadingEndingAt(std::string_view text, std::size_t end) {
  std::size_t at = end;
  for (std::size_t i = std::size(kHeadingWords); i-- > 0;) {
    if (i + 1 < std::size(kHeadingWords)) {
      // Whitespace between the words.
      if (at == 0 || !IsBlank(text[at - 1])) {
        return std::nullopt;
      }
      while (at > 0 && IsBlank(text[at - 1])) {
        --at;
      }
    }
    const std::string_view word = kHeadingWords[i];
    if (at < word.size() || !ascii::StandsAt(text, at - word.size(), word)) {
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
        ascii::StandsAt(text, colon - before_colon, kDigestLabel)) {
      return colon - before_colon;
    }
  }
  return std::nullopt;
}

// The lines of a text, trimmed, with their markers found: once for the
// finder, the parser and the letters of a faulty report alike.
std::vector<Piece> MarkedLines(std::string_view text) {
  std::vector<Piece> lines = SplitLines(text);
  // Both markers end in a colon, and most lines have none (those of a
  // fingerprint never): the colons of the whole text are found in one pass,
  // and only the lines they stand in are looked at. A line's text lies in
  // `text`, past the line before; a colon among the quote marks trimmed
  // from its start is passed over.
  const auto offset = [&text](std::string_view part) {
    return static_cast<std::size_t>(part.data() - text.data());
  };
  std::size_t i = 0;
  for (std::size_t colon = text.find(':'); colon != std::string_view::npos;
       colon = text.find(':', colon + 1)) {
    while (i < lines.size() && offset(lines[i].text) + lines[i].text.size() <= colon) {
      ++i;
    }
    if (i == lines.size()) {
      break;
    }
    Piece& line = lines[i];
    if (offset(line.text) > colon) {
      continue;  // a quote mark, trimmed: no marker
    }
    line.label = FindDigestLabel(line.text).value_or(Piece::kNoLabel);
    line.heading = FindHeading(line.text, 0).has_value();
    // The line is done: on from its end.
    colon = offset(line.text) + line.text.size() - 1;
    ++i;
  }
  return lines;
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

std::variant<ReportDigest, InputProblem> ReadDigest(const Piece& line, const Marker& label) {
  std::size_t begin = label.end;
  while (begin < line.text.size() && IsBlank(line.text[begin])) {
    ++begin;
  }
  std::size_t end = begin;
  while (end < line.text.size() && !IsBlank(line.text[end])) {
    ++end;
  }
  const std::string_view value = line.text.substr(begin, end - begin);
  if (value.empty()) {
    return InputProblem{Problem::kBadDigest, line.line,
                        "the MD5Check line holds no value; it should end in 32 hexadecimal "
                        "digits"};
  }
  const auto bad =
      std::find_if(value.begin(), value.end(), [](char c) { return !ascii::IsHexDigit(c); });
  if (bad != value.end()) {
    return InputProblem{Problem::kBadDigest, line.line,
                        "column " + std::to_string(line.column + begin + (bad - value.begin())) +
                            ": " + DescribeByte(static_cast<unsigned char>(*bad)) +
                            " in the MD5Check value is not a hexadecimal digit"};
  }
  if (value.size() != kDigestLength) {
    return InputProblem{
        Problem::kBadDigest, line.line,
        "the MD5Check value has " + std::to_string(value.size()) + " digits; it should have 32"};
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
    } else if (IsBlank(c)) {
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

InputProblem BadCharacter(const Piece& piece) {
  std::size_t at = 0;
  while (at < piece.text.size() &&
         (ascii::IsAlphanumeric(piece.text[at]) || IsBlank(piece.text[at]))) {
    ++at;
  }
  const auto c = static_cast<unsigned char>(at < piece.text.size() ? piece.text[at] : '?');
  std::string message = "column " + std::to_string(piece.column + at) + ": " + DescribeByte(c) +
                        " is not a letter or digit; a fingerprint holds only A-Z, a-z and 0-9";
  if (c >= 0x80) {
    message += " (this one was probably added by a mail or chat program, and may be invisible)";
  }
  return {Problem::kBadCharacter, piece.line, message};
}

// The pieces joined into a fingerprint, or the first stray character.
ReportOutcome JoinClean(std::span<const Piece> pieces);

ParsedReport Join(std::span<const Piece> pieces) {
  ParsedReport report;
  report.first_line = pieces.front().line;
  report.last_line = pieces.back().line;
  std::size_t most = 0;
  for (const Piece& piece : pieces) {
    most += piece.text.size();
  }
  // Written in place and cut to length once: a push_back a character costs
  // more than the test of it.
  report.fingerprint.resize(most);
  char* out = report.fingerprint.data();
  for (const Piece& piece : pieces) {
    for (const char c : piece.text) {
      *out = c;
      out += ascii::IsAlphanumeric(c) ? 1 : 0;
    }
  }
  report.fingerprint.resize(static_cast<std::size_t>(out - report.fingerprint.data()));
  return report;
}

// The pieces of text from (first, first_offset) up to, not including,
// (last, last_offset), trimmed; empty pieces are kept, they end blocks.
std::vector<Piece> PiecesBetween(std::span<const Piece> lines, std::size_t first,
                                 std::size_t first_offset, std::size_t last,
                                 std::size_t last_offset) {
  std::vector<Piece> pieces;
  pieces.reserve(last - first + 1);
  for (std::size_t i = first; i <= last && i < lines.size(); ++i) {
    const Piece& line = lines[i];
    const std::size_t begin = i == first ? first_offset : 0;
    const std::size_t end = i == last ? last_offset : line.text.size();
    pieces.push_back(Trim(line.line, line.column + begin, line.text.substr(begin, end - begin)));
  }
  return pieces;
}

ReportOutcome JoinClean(std::span<const Piece> pieces) {
  const auto unclean = std::find_if_not(pieces.begin(), pieces.end(), IsClean);
  if (unclean != pieces.end()) {
    return BadCharacter(*unclean);
  }
  return Join(pieces);
}

// Heading and MD5Check line: whatever stands between them is the fingerprint,
// and nothing else may.
ReportOutcome BetweenHeadingAndDigest(std::vector<Piece>&& pieces, const Piece& heading,
                                      const ReportDigest& digest) {
  std::vector<Piece> filled = std::move(pieces);
  std::erase_if(filled, [](const Piece& piece) { return piece.text.empty(); });
  if (filled.empty()) {
    return InputProblem{Problem::kNoFingerprint, heading.line,
                        "nothing stands between the heading and the MD5Check line on line " +
                            std::to_string(digest.line)};
  }
  return JoinClean(filled);
}

// MD5Check line only: the block right above it, where the digest decides
// whether the block's first lines belong to the fingerprint.
ReportOutcome AboveDigest(std::span<const Piece> pieces, const ReportDigest& digest) {
  std::size_t end = pieces.size();
  while (end > 0 && pieces[end - 1].text.empty()) {
    --end;
  }
  std::size_t begin = end;
  while (begin > 0 && LooksLikeFingerprint(pieces[begin - 1])) {
    --begin;
  }
  if (begin == end) {
    return InputProblem{Problem::kNoFingerprint, digest.line,
                        "no fingerprint found: the lines right above the MD5Check line hold no "
                        "block of letters and digits"};
  }
  const std::span<const Piece> block = pieces.subspan(begin, end - begin);
  const std::size_t most_dropped = std::min(kMostLeadingLinesDropped, block.size() - 1);
  for (std::size_t dropped = 0; dropped <= most_dropped; ++dropped) {
    const std::span<const Piece> lines = block.subspan(dropped);
    if (!std::all_of(lines.begin(), lines.end(), IsClean)) {
      continue;
    }
    ParsedReport report = Join(lines);
    if (MatchesMd5Check(report.fingerprint, digest.value)) {
      report.digest = digest;  // matched already: Checked need not compute it again
      return report;
    }
  }
  // No part of the block matches. A stray character in it is the likelier
  // cause, and the more useful thing to point at.
  return JoinClean(block);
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

ReportOutcome AfterHeading(std::span<const Piece> pieces, const Piece& heading) {
  const std::span<const Piece> block = FirstBlock(pieces);
  if (block.empty()) {
    return InputProblem{Problem::kNoFingerprint, heading.line,
                        "no fingerprint found: the heading is not followed by a block of letters "
                        "and digits"};
  }
  return JoinClean(block);
}

// Neither heading nor MD5Check line: the one block that is long enough to be a
// fingerprint.
ReportOutcome OnlyBlock(std::span<const Piece> pieces) {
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
    return InputProblem{
        Problem::kSeveralReports, long_blocks[1].front().line,
        "found more than one block of letters and digits that could be the fingerprint (" +
            LineRange(long_blocks[0].front().line, long_blocks[0].back().line) + ", " +
            LineRange(long_blocks[1].front().line, long_blocks[1].back().line) +
            "); send the whole report with its MD5Check line, one report per file"};
  }
  // A single short block is taken as a fingerprint cut short, and reported so.
  const std::span<const Piece> chosen =
      long_blocks.empty() ? (blocks.size() == 1 ? blocks[0] : std::span<const Piece>())
                          : long_blocks[0];
  if (chosen.empty()) {
    return InputProblem{Problem::kNoFingerprint, 0,
                        "no fingerprint found: no heading, no MD5Check line and no block of "
                        "letters and digits"};
  }
  return JoinClean(chosen);
}

InputProblem Several(std::string_view what, std::size_t first, std::size_t second) {
  return {Problem::kSeveralReports, second,
          std::string(what) + " on line " + std::to_string(first) + " and on line " +
              std::to_string(second) + "; give one report per file"};
}

// The checks every report found passes, whichever way it was found.
ReportOutcome Checked(ReportOutcome outcome, const std::optional<ReportDigest>& digest) {
  auto* report = std::get_if<ParsedReport>(&outcome);
  if (report == nullptr) {
    return outcome;
  }
  // A report that comes with its digest was matched against it where it was
  // found.
  const bool matched = report->digest.has_value();
  report->digest = digest;
  if (digest && !matched && !MatchesMd5Check(report->fingerprint, digest->value)) {
    return InputProblem{
        Problem::kDigestMismatch, digest->line,
        "the MD5Check does not match the fingerprint on " +
            LineRange(report->first_line, report->last_line) +
            ": the report was changed on its way (a character mistyped, added or lost), so "
            "what it holds cannot be trusted; ask the licensee to send it again, unchanged"};
  }
  if (report->fingerprint.size() < kShortestFingerprint) {
    return InputProblem{Problem::kTooShort, report->first_line,
                        "the fingerprint on " + LineRange(report->first_line, report->last_line) +
                            " has " + std::to_string(report->fingerprint.size()) +
                            " characters; a host fingerprint has at least 19 (product UUID, "
                            "adapter addresses and the 16-character processor signature)"};
  }
  return outcome;
}

// The report in `lines`, which hold at most one: see ParseReport.
ReportOutcome ParseLines(std::span<const Piece> lines) {
  // The first two headings and the last: all a report's checks need.
  std::optional<Marker> first_heading;
  std::optional<Marker> second_heading;
  std::optional<Marker> heading;
  std::optional<Marker> label;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (auto found = lines[i].heading ? FindHeading(lines[i].text, 0) : std::nullopt; found;
         found = FindHeading(lines[i].text, found->second)) {
      heading = Marker{i, found->first, found->second};
      if (!first_heading) {
        first_heading = heading;
      } else if (!second_heading) {
        second_heading = heading;
      }
    }
    if (const std::size_t found = lines[i].label; found != Piece::kNoLabel) {
      if (label) {
        return Several("the input holds an MD5Check line", lines[label->index].line, lines[i].line);
      }
      label = Marker{i, found, found + kDigestLabel.size()};
    }
  }
  if (label) {
    // A licensee's own "our host fingerprint is as follows:" above the
    // pasted report reads like a heading too; the one nearest the MD5Check
    // line is the report's. One after it is not.
    for (std::size_t i = label->index; i < lines.size(); ++i) {
      if (lines[i].heading &&
          FindHeading(lines[i].text, i == label->index ? label->begin + 1 : 0)) {
        return InputProblem{Problem::kSeveralReports, lines[i].line,
                            "the heading comes after the MD5Check line on line " +
                                std::to_string(lines[label->index].line) +
                                "; give one report per file"};
      }
    }
  } else if (second_heading) {
    return Several("the input holds a heading", lines[first_heading->index].line,
                   lines[second_heading->index].line);
  }

  std::optional<ReportDigest> digest;
  if (label) {
    auto read = ReadDigest(lines[label->index], *label);
    if (auto* problem = std::get_if<InputProblem>(&read)) {
      return std::move(*problem);
    }
    digest = std::get<ReportDigest>(std::move(read));
  }
  const std::size_t from = heading ? heading->index : 0;
  const std::size_t from_offset = heading ? heading->end : 0;
  const std::size_t to = label ? label->index : lines.size() - 1;
  const std::size_t to_offset = label ? label->begin : lines.back().text.size();
  std::vector<Piece> pieces = PiecesBetween(lines, from, from_offset, to, to_offset);

  if (heading && digest) {
    return Checked(BetweenHeadingAndDigest(std::move(pieces), lines[heading->index], *digest),
                   digest);
  }
  if (digest) {
    return Checked(AboveDigest(pieces, *digest), digest);
  }
  if (heading) {
    return Checked(AfterHeading(pieces, lines[heading->index]), digest);
  }
  return Checked(OnlyBlock(pieces), digest);
}

// The letters and digits a faulty report was read from, by which it is known
// again: those of the MD5Check line after its label, and of the lines that
// look like a fingerprint's between the heading (or the start) and there.
// Lines of prose around them (a greeting, "On ... wrote:") differ from copy
// to copy and are left out.
std::string ReportLetters(std::span<const Piece> segment) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i].heading) {
      from = i + 1;
    }
  }
  std::string letters;
  const auto append = [&letters](std::string_view text) {
    std::copy_if(text.begin(), text.end(), std::back_inserter(letters), ascii::IsAlphanumeric);
  };
  for (std::size_t i = from; i < segment.size(); ++i) {
    if (const std::size_t label = segment[i].label; label != Piece::kNoLabel) {
      append(segment[i].text.substr(label + kDigestLabel.size()));
      break;
    }
    if (LooksLikeFingerprint(segment[i])) {
      append(segment[i].text);
    }
  }
  return letters;
}

// Whether a line holds nothing but a run of letters and digits as long as
// the program's fingerprint lines: what a fingerprint pasted alone looks like.
bool IsPrintedFingerprintLine(const Piece& line) {
  return line.text.size() >= kPrintedLineLength &&
         std::all_of(line.text.begin(), line.text.end(), ascii::IsAlphanumeric);
}

}  // namespace

std::string LineRange(std::size_t first, std::size_t last) {
  if (first == last) {
    return "line " + std::to_string(first);
  }
  return "lines " + std::to_string(first) + " to " + std::to_string(last);
}

ReportOutcome ParseReport(std::string_view input) {
  const NormalisedText text(input);
  return ParseLines(MarkedLines(text.text()));
}

std::vector<FoundReport> FindReports(std::string_view input, std::size_t* unsettled) {
  const NormalisedText text(input);
  const std::vector<Piece> lines = MarkedLines(text.text());
  const std::span<const Piece> all(lines);
  std::vector<FoundReport> found;
  const auto parse = [&](std::size_t begin, std::size_t end, bool open) {
    const std::span<const Piece> segment = all.subspan(begin, end - begin);
    FoundReport report{ParseLines(segment), {}, 0, lines[begin].line};
    if (std::holds_alternative<InputProblem>(report.outcome)) {
      report.letters = ReportLetters(segment);
    }
    if (open && end == lines.size()) {
      report.open_from = lines[begin].line;
    }
    found.push_back(std::move(report));
  };
  // Every MD5Check line ends a report; what follows the last one holds
  // reports only where a heading starts one.
  std::size_t begin = 0;
  std::size_t after_last_digest = 1;
  bool marked = false;
  std::vector<std::size_t> headings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].label != Piece::kNoLabel) {
      marked = true;
      // Of several headings, the one nearest the MD5Check line is its
      // report's; one further up may start a report sent without its
      // MD5Check line (or be the licensee's own words, which hold none).
      for (std::size_t h = 0; h + 1 < headings.size(); ++h) {
        parse(headings[h], headings[h + 1], false);
      }
      parse(begin, i + 1, false);
      begin = i + 1;
      after_last_digest = lines[i].line + 1;
      headings.clear();
    } else if (lines[i].heading) {
      marked = true;
      headings.push_back(i);
    }
  }
  for (std::size_t h = 0; h < headings.size(); ++h) {
    parse(headings[h], h + 1 < headings.size() ? headings[h + 1] : lines.size(), true);
  }
  if (!marked && std::any_of(lines.begin(), lines.end(), IsPrintedFingerprintLine)) {
    ReportOutcome bare = ParseLines(all);
    if (auto* report = std::get_if<ParsedReport>(&bare)) {
      report->bare = true;
      found.push_back(FoundReport{std::move(bare), {}, 0, lines.front().line});
    }
  }
  if (unsettled != nullptr) {
    *unsettled = after_last_digest;
  }
  return found;
}

std::size_t ContinuationEnd(std::string_view input) {
  const NormalisedText text(input);
  LineReader reader(text.text());
  for (Line line; reader.Next(line);) {
    if (FindDigestLabel(line.text)) {
      return line.number;
    }
    if (FindHeading(line.text, 0)) {
      return 0;
    }
  }
  return 0;
}
