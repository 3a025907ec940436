// Header fields of mails and MIME parts (RFC 5322, 2045, 2047, 2231): the
// lines of an entity's header unfolded into fields, and the values the mail
// reader needs, taken apart and decoded to UTF-8: the content fields of
// every entity, and a mail's origin.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inspect/mail/field_syntax.h"
#include "inspect/mail/kept.h"
#include "inspect/mail/mail_events.h"

// An unstructured header value (Subject, From) with its RFC 2047 encoded
// words (=?charset?B?...?= and =?charset?Q?...?=) decoded to UTF-8, and the
// whitespace between two encoded words dropped. A word in a charset that is
// not decoded, or that does not decode, is kept as it stands.
std::string DecodeEncodedWords(std::string_view value);

// Content-Type and Content-Disposition: a value and its parameters.
struct ContentField {
  std::string value;  // lower case, e.g. "text/plain" or "attachment"
  // Names in lower case. RFC 2231 parameters (name*=charset'lang'%XX,
  // continuations name*0=, name*1*=, ...) are joined and decoded to UTF-8 under
  // their plain name, and win over a plain parameter of the same name. The
  // values of `name` and `filename` also get their RFC 2047 encoded words
  // decoded, as many mail programs write them that way.
  std::vector<std::pair<std::string, std::string>> parameters;

  // The value of parameter `name` (lower case); empty when absent.
  std::string_view Parameter(std::string_view name) const;
};

ContentField ParseContentField(std::string_view field_value);

// The message identifiers (<...>) in a References or In-Reply-To value, in
// order, each with its angle brackets.
std::vector<std::string> MessageIds(std::string_view value);

// The header fields of one entity (a mail or a MIME part) as its lines come:
// folded fields unfolded, the first of each content field kept, and a mail's
// origin (Date, From, Subject, Message-ID, In-Reply-To, References) filled
// in. A value: a fresh one begins the next entity, keeping the storage.
class HeaderFields {
 public:
  // The most kept of one field; the rest of a longer one is dropped.
  static constexpr std::size_t kLongestField = std::size_t{64} << 10;

  HeaderFields() = default;
  // An entity whose header begins on file line `first_line`, of media type
  // `default_type` unless a Content-Type says otherwise (a literal); a mail
  // when `origin` is given, which receives its origin's fields.
  HeaderFields(MailOrigin* origin, std::string_view default_type, std::size_t first_line)
      : origin_(origin), default_type_(default_type), first_line_(first_line) {}

  // A line of the header, without its line end (its start, for a long
  // one). Returns false when the header has ended before it: the line is
  // empty, or it starts no field and so starts the body (as mail programs
  // read a header without the empty line after it).
  bool Line(std::string_view line) {
    if (line.empty()) {
      EndField();
      return false;
    }
    if (IsFieldBlank(line.front())) {
      Piece(line);  // a folded field goes on
      return true;
    }
    EndField();
    if (FieldNameLength(line) == 0) {
      return false;
    }
    Piece(line);
    return true;
  }
  // A further piece of a long line.
  void Piece(std::string_view piece) {
    const std::size_t room = kLongestField - std::min(kLongestField, field_->size());
    field_->append(piece.substr(0, room));
  }
  // The header ends (after Line returned false, or where the entity ends).
  void Finish();

  MailOrigin* origin() const { return origin_; }
  std::string_view default_type() const { return default_type_; }
  std::size_t first_line() const { return first_line_; }
  std::string_view content_type() const { return *content_type_; }
  std::string_view transfer_encoding() const { return *transfer_encoding_; }
  std::string_view disposition() const { return *disposition_; }

 private:
  void EndField();

  MailOrigin* origin_ = nullptr;
  std::string_view default_type_ = "text/plain";
  std::size_t first_line_ = 0;
  Kept<std::string> field_;  // the field being read, unfolded
  Kept<std::string> content_type_;
  Kept<std::string> transfer_encoding_;
  Kept<std::string> disposition_;
  bool seen_content_type_ = false;
  bool seen_transfer_encoding_ = false;
  bool seen_disposition_ = false;
};
