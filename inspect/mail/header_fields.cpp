/*
 * Takes header field values apart and files finished fields where the mail reader looks for them.
 * HeaderFields gathers one unfolded field in field_, and EndField sorts it by name when the next
 * field begins or the header ends. Content fields are kept there as raw text, which
 * ParseContentField can take apart; a mail's origin fields are decoded at once. ParseContentField
 * moves one FieldScanner from left to right over the value, sets RFC 2231 pieces aside in
 * Sections, and joins them only after the whole value is read, since they may come in any order.
 * Input that makes no sense is kept as text or skipped.
 */
#include "inspect/mail/header_fields.h"

#include <algorithm>
#include <map>

#include "base/ascii.h"
#include "inspect/mail/mail_limits.h"
#include "inspect/mail/transfer_decoding.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/charset.h"
#include "inspect/text/mail_address.h"

namespace {

// The charset of an encoded word or an RFC 2231 value, without the language
// that RFC 2231 (section 5) lets follow a '*'.
Charset CharsetOf(std::string_view name) {
  // Without a '*', find gives npos and substr takes the whole name; "utf-8*en" gives "utf-8".
  return CharsetNamed(name.substr(0, name.find('*')));
}

// Whether an encoded word in `charset` is decoded; one in the two charsets ruled out here stays in
// the text as written.
bool Readable(Charset charset) {
  return charset != Charset::kOther && charset != Charset::kAsciiIncompatible;
}

// `text` with each `escape` followed by two hexadecimal digits turned into
// that byte (RFC 2231's %XX, RFC 2047's =XX), and '_' into a space when
// `underscore_is_space` (RFC 2047's Q encoding); any other escape stays.
std::string Unescaped(std::string_view text, char escape, bool underscore_is_space) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const int byte = text[at] == escape ? HexByteAt(text, at + 1) : -1;
    if (byte >= 0) {
      bytes.push_back(static_cast<char>(byte));
      // With the loop's own step this passes the escape and both digits, so a decoded byte is not
      // looked at again: "%2541" gives "%41", not "A".
      at += 2;
    } else {
      bytes.push_back(underscore_is_space && text[at] == '_' ? ' ' : text[at]);
    }
  }
  return bytes;
}

// One encoded word "=?charset?encoding?text?=" at the start of `text`: its
// length, and its decoded UTF-8 in `out`; 0 when `text` starts with none that
// can be decoded.
std::size_t DecodeEncodedWord(std::string_view text, std::string& out) {
  if (!text.starts_with("=?")) {
    return 0;
  }
  // A word is at most 75 characters (RFC 2047, section 2); looking no
  // further keeps a field full of "=?" from taking time with its square.
  constexpr std::size_t kLongestWord = 200;
  text = text.substr(0, kLongestWord);
  const std::size_t charset_end = text.find('?', 2);
  // The encoding is one character between two '?'. The size is tested first, so that reading
  // text[charset_end + 2] stays in range.
  if (charset_end == std::string_view::npos || charset_end + 3 > text.size() ||
      text[charset_end + 2] != '?') {
    return 0;
  }
  // The search starts after the '?' that follows the encoding, or a Q text that begins with '='
  // would end the word at once. In "=?utf-8?Q?=41?=" charset_end is 7, the search starts at 10 and
  // finds 13, the text is "=41" and the length returned is 15.
  const std::size_t end = text.find("?=", charset_end + 3);
  if (end == std::string_view::npos) {
    return 0;
  }
  const std::string_view encoded = text.substr(charset_end + 3, end - charset_end - 3);
  // An encoded word holds no whitespace, so a "?=" found beyond a blank belongs to something else.
  if (std::any_of(encoded.begin(), encoded.end(), IsFieldWhitespace)) {
    return 0;
  }
  const Charset charset = CharsetOf(text.substr(2, charset_end - 2));
  if (!Readable(charset)) {
    return 0;
  }
  // Decoded apart from `out`, which is written only once the whole word has proved good; a Base64
  // failure halfway leaves nothing behind.
  std::string bytes;
  const char encoding = ascii::ToLower(text[charset_end + 1]);
  if (encoding == 'b') {
    Base64Decoder decoder;
    if (!decoder.Update(encoded, bytes) || !decoder.Final(bytes)) {
      return 0;
    }
  } else if (encoding == 'q') {
    bytes = Unescaped(encoded, '=', true);
  } else {
    return 0;
  }
  AppendAsUtf8(out, bytes, charset);
  return end + 2;
}

// Reads the field value piece by piece: tokens, quoted strings, comments.
class FieldScanner {
 public:
  // Only a view is kept: the text must outlive the scanner and the tokens it returns.
  explicit FieldScanner(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipSpaceAndComments();
    return at_ >= text_.size();
  }

  bool Take(char c) {
    SkipSpaceAndComments();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Up to the next ';' (or '=' when `stop_at_equals`), whitespace or comment.
  std::string_view Token(bool stop_at_equals) {
    // A '"' ends a token only as its first character, which makes the token empty; further in it
    // is an ordinary character. A caller that wants a quoted string must use Value.
    SkipSpaceAndComments();
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != ';' && text_[at_] != '(' &&
           !IsFieldWhitespace(text_[at_]) && !(stop_at_equals && text_[at_] == '=') &&
           !(at_ == start && text_[at_] == '"')) {
      ++at_;
    }
    return text_.substr(start, at_ - start);
  }

  // A quoted string, unquoted, or a token.
  std::string Value() {
    SkipSpaceAndComments();
    if (at_ >= text_.size() || text_[at_] != '"') {
      return std::string(Token(false));
    }
    std::string value;
    for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
      // A backslash takes the next character as it is, so \" does not close the string; a
      // backslash that ends the text is kept itself.
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) {
        ++at_;
      }
      value.push_back(text_[at_]);
    }
    ++at_;  // the closing quote
    return value;
  }

  // To just past the next ';', after something that made no sense.
  void SkipToSemicolon() {
    // The position is left on the ';' itself, for ParseContentField's next Take(';') to consume.
    const std::size_t found = text_.find(';', at_);
    at_ = found == std::string_view::npos ? text_.size() : found;
  }

 private:
  void SkipSpaceAndComments() { at_ = SkipBlanksAndComments(text_, at_); }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The pieces of an RFC 2231 parameter, by section number.
struct Sections {
  // The map's order puts sections right that came out of order; JoinSections relies on it.
  std::map<unsigned, std::pair<bool, std::string>> by_number;  // extended?, raw value
};

// RFC 2231 sections joined: the percent-encoded ones decoded, the charset of
// the first applied to the whole.
std::string JoinSections(const Sections& sections) {
  // All sections are joined as bytes before the charset is applied, so that a multi-byte character
  // split between two sections is still decoded whole. Sections 0* with "utf-8''a%20" and 1 with
  // "b" give "a b".
  std::string bytes;
  Charset charset = Charset::kAscii;
  unsigned expected = 0;
  for (const auto& [number, section] : sections.by_number) {
    if (number != expected) {
      break;  // a gap: what follows it is not part of the value
    }
    ++expected;
    const auto& [extended, raw] = section;
    std::string_view value = raw;
    // Only section 0 carries the charset'language' prefix. Without both quotes the value is taken
    // whole, and the charset stays ASCII.
    if (extended && number == 0) {
      const std::size_t first = value.find('\'');
      const std::size_t second =
          first == std::string_view::npos ? first : value.find('\'', first + 1);
      if (second != std::string_view::npos) {
        charset = CharsetOf(value.substr(0, first));
        value.remove_prefix(second + 1);
      }
    }
    bytes += extended ? Unescaped(value, '%', false) : std::string(value);
  }
  std::string utf8;
  // Unlike an encoded word, a parameter is not left in its encoded form when its charset is one
  // Readable refuses; kOther stands in for the ASCII-incompatible ones.
  AppendAsUtf8(utf8, bytes, charset == Charset::kAsciiIncompatible ? Charset::kOther : charset);
  return utf8;
}

}  // namespace

std::string DecodeEncodedWords(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  std::size_t after_word = std::string_view::npos;  // where the last encoded word ended in `out`
  std::size_t at = 0;
  while (at < value.size()) {
    const std::size_t start = value.find("=?", at);
    if (start == std::string_view::npos) {
      out.append(value.substr(at));
      break;
    }
    const std::string_view between = value.substr(at, start - at);
    std::string decoded;
    const std::size_t length = DecodeEncodedWord(value.substr(start), decoded);
    // Not a word: the text up to and including this "=?" is copied and the search goes on behind
    // it, so each round moves forward by at least two characters.
    if (length == 0) {
      out.append(value.substr(at, start + 2 - at));
      at = start + 2;
      after_word = std::string_view::npos;
      continue;
    }
    // Whitespace is dropped only between two decoded words: "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives
    // "ab". Before the first word, or after a "=?" that was no word, after_word is npos and the
    // blanks stay.
    const bool only_space = std::all_of(between.begin(), between.end(), IsFieldWhitespace);
    if (!(only_space && after_word == out.size())) {
      out.append(between);
    }
    out += decoded;
    after_word = out.size();
    at = start + length;
  }
  return out;
}

std::string_view ContentField::Parameter(std::string_view name) const {
  // Names are compared exactly and the first match wins. The view returned points into
  // `parameters` and lasts no longer than that string.
  for (const auto& [parameter, value] : parameters) {
    if (parameter == name) {
      return value;
    }
  }
  return {};
}

ContentField ParseContentField(std::string_view field_value) {
  ContentField field;
  FieldScanner scanner(field_value);
  field.value = ascii::Lower(scanner.Token(false));
  std::map<std::string, Sections> extended;
  constexpr std::size_t kMostParameters = 64;
  // Plain parameters and distinct RFC 2231 names count together towards the limit; further
  // sections of a name already seen add nothing to it.
  while (!scanner.AtEnd() && field.parameters.size() + extended.size() < kMostParameters) {
    if (!scanner.Take(';')) {
      scanner.Token(false);  // stray words: skip them
      scanner.SkipToSemicolon();
      continue;
    }
    const std::string name = ascii::Lower(scanner.Token(true));
    if (name.empty() || !scanner.Take('=')) {
      scanner.SkipToSemicolon();
      continue;
    }
    std::string value = scanner.Value();
    const std::size_t star = name.find('*');
    if (star == std::string::npos) {
      // Only plain parameters are searched for encoded words; the starred forms bring their own
      // encoding.
      if (name == "name" || name == "filename") {
        value = DecodeEncodedWords(value);
      }
      field.parameters.emplace_back(name, std::move(value));
      continue;
    }
    // name*=..., name*N=... or name*N*=...
    const std::string base = name.substr(0, star);
    std::string_view rest = std::string_view(name).substr(star + 1);
    // "filename*" and "filename*0*" are percent-encoded, "filename*1" is not. A bare '*' has no
    // number and counts as section 0.
    const bool is_extended = rest.empty() || rest.back() == '*';
    if (!rest.empty() && rest.back() == '*') {
      rest.remove_suffix(1);
    }
    unsigned number = 0;
    if (!rest.empty()) {
      // At most three digits, so the number stays below 1000 and cannot overflow. The value has
      // already been read, so dropping this parameter leaves the scanner in step.
      if (rest.size() > 3 || !std::all_of(rest.begin(), rest.end(), ascii::IsDigit)) {
        continue;
      }
      for (const char d : rest) {
        number = number * 10 + static_cast<unsigned>(d - '0');
      }
    }
    // emplace keeps the first of two sections with the same number.
    extended[base].by_number.emplace(number, std::pair(is_extended, std::move(value)));
  }
  for (const auto& joined : extended) {
    const std::string& name = joined.first;
    std::string value = JoinSections(joined.second);
    const auto plain = std::find_if(field.parameters.begin(), field.parameters.end(),
                                    [&](const auto& parameter) { return parameter.first == name; });
    // The joined value takes the plain one's place in the list; names without a plain twin are
    // appended in the map's alphabetical order.
    if (plain != field.parameters.end()) {
      plain->second = std::move(value);
    } else {
      field.parameters.emplace_back(name, std::move(value));
    }
  }
  return field;
}

std::vector<std::string> MessageIds(std::string_view value) {
  std::vector<std::string> ids;
  std::size_t at = 0;
  // Text outside the angle brackets is passed over, and a '<' that is never closed ends the list.
  // The limit bounds what a very long References field can bring.
  while (ids.size() < 1000) {
    const std::size_t open = value.find('<', at);
    if (open == std::string_view::npos) {
      break;
    }
    const std::size_t close = value.find('>', open + 1);
    if (close == std::string_view::npos) {
      break;
    }
    std::string id;
    for (std::size_t i = open; i <= close; ++i) {
      // Folding can leave blanks inside an identifier: "<a @b>" becomes "<a@b>".
      if (!IsFieldWhitespace(value[i])) {
        id.push_back(value[i]);
      }
    }
    ids.push_back(std::move(id));
    at = close + 1;
  }
  return ids;
}

void HeaderFields::Finish() {
  // Does nothing more when Line has just returned false, as the field was ended and emptied there.
  EndField();
}

void HeaderFields::EndField() {
  std::string& field = *field_;
  // The first colon parts name and value, so later ones, as in a Subject or a time, stay in the
  // value.
  const std::size_t colon = field.find(':');
  if (colon == std::string::npos) {
    field.clear();
    return;
  }
  const std::string_view name = TrimWhitespace(std::string_view(field).substr(0, colon));
  const std::string_view value = TrimWhitespace(std::string_view(field).substr(colon + 1));
  // A flag, not an empty value, marks a content field as seen: an empty first Content-Type still
  // shuts out a second. The origin's fields below test for emptiness instead, so there a later
  // field can fill in for an empty one.
  const auto keep_first = [&](bool& seen, Kept<std::string>& into) {
    if (!seen) {
      seen = true;
      into->assign(value);
    }
  };
  if (ascii::EqualsIgnoringCase(name, "content-type")) {
    keep_first(seen_content_type_, content_type_);
  } else if (ascii::EqualsIgnoringCase(name, "content-transfer-encoding")) {
    keep_first(seen_transfer_encoding_, transfer_encoding_);
  } else if (ascii::EqualsIgnoringCase(name, "content-disposition")) {
    keep_first(seen_disposition_, disposition_);
  } else if (origin_ != nullptr) {
    MailOrigin& origin = *origin_;
    if (ascii::EqualsIgnoringCase(name, "date") && origin.date.empty()) {
      origin.date = value;
    } else if (ascii::EqualsIgnoringCase(name, "from") && origin.from.empty()) {
      origin.from = DecodeEncodedWords(value);
    } else if (ascii::EqualsIgnoringCase(name, "subject") && origin.subject.empty()) {
      origin.subject = DecodeEncodedWords(value);
    } else if (ascii::EqualsIgnoringCase(name, "message-id") && origin.message_id.empty()) {
      origin.message_id = value;
    } else if (ascii::EqualsIgnoringCase(name, "in-reply-to") && origin.in_reply_to.empty()) {
      const std::vector<std::string> ids = MessageIds(value);
      // Without any <...> the value is kept as it stands.
      origin.in_reply_to = ids.empty() ? std::string(value) : ids.front();
    } else if (ascii::EqualsIgnoringCase(name, "references") && origin.references.empty()) {
      origin.references = MessageIds(value);
    } else if (ascii::EqualsIgnoringCase(name, "to") || ascii::EqualsIgnoringCase(name, "cc")) {
      // To and Cc, however often they come, add to one list; each call is given only the room that
      // is left.
      for (std::string& address :
           MailAddresses(value, mail::kMostRecipients - origin.recipients.size())) {
        origin.recipients.push_back(std::move(address));
      }
    }
  }
  // Must come last, as `name` and `value` are views into this string.
  field.clear();
}
