// Header fields of mails and MIME parts (RFC 5322, 2045, 2047, 2231): the
// values the mail reader needs, taken apart and decoded to UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// `text` without spaces, tabs, CR and LF at either end.
std::string_view TrimWhitespace(std::string_view text);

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
