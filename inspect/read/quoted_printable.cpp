#include "inspect/read/quoted_printable.h"

#include "inspect/text/ascii_text.h"
#include "inspect/text/lines.h"

namespace {

// Only space and tab are whitespace in a header or at a line's end (RFC 5322,
// RFC 2045).
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  return ascii::TrimWhere(text, IsBlank);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  const char lower = ascii::ToLower(c);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The boundary parameter of a Content-Type value: quoted, or a token ending
// at ';' or whitespace.
std::string BoundaryOf(std::string_view content_type) {
  constexpr std::string_view kParameter = "boundary=";
  const std::size_t at = ascii::FindIgnoringCase(content_type, kParameter);
  if (at == std::string_view::npos) {
    return {};
  }
  std::string_view rest = content_type.substr(at + kParameter.size());
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != ';' && !IsBlank(rest[end])) {
    ++end;
  }
  return std::string(rest.substr(0, end));
}

// Writes the decoded text, keeping the line map in step with every line end
// written.
class Writer {
 public:
  explicit Writer(MailText& mail) : mail_(mail) { mail_.file_lines.push_back(1); }

  // A line end in the file, after file line `line`.
  void FileLineEnd(std::size_t line) {
    mail_.text.push_back('\n');
    mail_.file_lines.push_back(line + 1);
    after_cr_ = false;
  }

  void Text(std::string_view text) {
    mail_.text.append(text);
    after_cr_ = false;
  }

  // A decoded byte on file line `line`. An encoded CR, LF or CR LF is a line
  // end like any other, so it is written as LF and counted.
  void Byte(char c, std::size_t line) {
    if (c == '\n' && after_cr_) {
      after_cr_ = false;
      return;
    }
    if (c == '\r' || c == '\n') {
      mail_.text.push_back('\n');
      mail_.file_lines.push_back(line);
      after_cr_ = c == '\r';
      return;
    }
    mail_.text.push_back(c);
    after_cr_ = false;
  }

 private:
  MailText& mail_;
  bool after_cr_ = false;
};

// A quoted-printable line without its line end: =XX becomes its byte, and an
// '=' that starts no such pair stays as it is (robustness, RFC 2045 6.7).
// Returns whether the line ends in a soft line break.
bool DecodeLine(std::string_view line, std::size_t number, Writer& writer) {
  // Whitespace at the end of a line was added on the way (6.7, rule 3).
  while (!line.empty() && IsBlank(line.back())) {
    line.remove_suffix(1);
  }
  const bool soft = !line.empty() && line.back() == '=';
  if (soft) {
    line.remove_suffix(1);
  }
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '=' && at + 2 < line.size()) {
      const int high = HexValue(line[at + 1]);
      const int low = HexValue(line[at + 2]);
      if (high >= 0 && low >= 0) {
        writer.Byte(static_cast<char>(high * 16 + low), number);
        at += 2;
        continue;
      }
    }
    writer.Byte(line[at], number);
  }
  return soft;
}

// Where the reader is: in a header block (of the mail or of a part), or in a
// body, which is quoted-printable or left as it is.
struct State {
  bool in_headers = true;
  bool body_quoted_printable = false;
  // Of the header block being read.
  bool quoted_printable = false;
  std::string field;  // the field being read, unfolded
  std::vector<std::string> boundaries;

  void EndField() {
    const std::size_t colon = field.find(':');
    if (colon != std::string::npos) {
      const std::string_view name = TrimBlanks(std::string_view(field).substr(0, colon));
      const std::string_view value = TrimBlanks(std::string_view(field).substr(colon + 1));
      if (ascii::EqualsIgnoringCase(name, "content-transfer-encoding")) {
        quoted_printable = ascii::EqualsIgnoringCase(value, "quoted-printable");
      } else if (ascii::EqualsIgnoringCase(name, "content-type")) {
        std::string boundary = BoundaryOf(value);
        if (!boundary.empty()) {
          boundaries.push_back(std::move(boundary));
        }
      }
    }
    field.clear();
  }

  // A delimiter line of a known boundary: "--boundary", or "--boundary--"
  // after the last part.
  enum class Delimiter { kNone, kNextPart, kLast };
  Delimiter DelimiterOf(std::string_view line) const {
    if (!line.starts_with("--")) {
      return Delimiter::kNone;
    }
    line = TrimBlanks(line.substr(2));
    for (const std::string& boundary : boundaries) {
      if (line == boundary) {
        return Delimiter::kNextPart;
      }
      if (line.size() == boundary.size() + 2 && line.starts_with(boundary) &&
          line.ends_with("--")) {
        return Delimiter::kLast;
      }
    }
    return Delimiter::kNone;
  }
};

}  // namespace

MailText DecodeMailText(std::string_view mail) {
  MailText decoded;
  decoded.text.reserve(mail.size());
  Writer writer(decoded);
  State state;
  bool joined = false;  // the line before ended in a soft line break
  LineReader lines(mail);
  for (Line next; lines.Next(next) && (next.ended || !next.text.empty());) {
    const std::size_t number = next.number;
    const std::string_view line = next.text;
    const bool has_end = next.ended;

    bool soft = false;
    const State::Delimiter delimiter = state.DelimiterOf(line);
    if (delimiter != State::Delimiter::kNone) {
      // A part's headers follow; after the last part, an epilogue that is
      // kept as it is.
      state.in_headers = delimiter == State::Delimiter::kNextPart;
      state.quoted_printable = false;
      state.body_quoted_printable = false;
      if (joined) {
        writer.FileLineEnd(number - 1);  // the line end before a delimiter is the delimiter's
      }
      writer.Text(line);
    } else if (state.in_headers) {
      if (!line.empty() && IsBlank(line.front())) {
        state.field.append(line);  // a folded field goes on
      } else {
        state.EndField();
        state.field = line;
      }
      if (line.empty()) {
        state.in_headers = false;
        state.body_quoted_printable = state.quoted_printable;
        decoded.decoded = decoded.decoded || state.quoted_printable;
      }
      writer.Text(line);
    } else if (state.body_quoted_printable) {
      soft = DecodeLine(line, number, writer);
    } else {
      writer.Text(line);
    }
    if (has_end && !soft) {
      writer.FileLineEnd(number);
    }
    joined = soft;
  }
  return decoded;
}

std::size_t FileLine(const MailText& mail, std::size_t line) {
  if (line == 0 || line > mail.file_lines.size()) {
    return line;
  }
  return mail.file_lines[line - 1];
}
