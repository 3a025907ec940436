/*
 * Escapes text for JSON in one pass over its bytes, and starts the tool's documents through a
 * JsonWriter that the caller goes on using.
 */
#include "inspect/json_writer.h"

#include "inspect/text/charset.h"

std::string JsonQuote(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size();) {
    // Where char is signed, bytes from 0x80 up would be negative without this cast and miss the
    // test below.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceLength(text, at);
      // Only this one byte is replaced, and reading resumes at the next.
      if (length == 0) {
        quoted += "\\ufffd";
        ++at;
      } else {
        quoted.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          quoted += "\\u00";
          quoted += kHexDigits[c >> 4];
          quoted += kHexDigits[c & 0x0F];
        } else {
          quoted += static_cast<char>(c);
        }
    }
    ++at;
  }
  return quoted + "\"";
}

void BeginDocument(JsonWriter& json, std::string_view command) {
  // The object stays open: the caller adds its members and ends it.
  json.BeginObject().Key("format").Number(kJsonFormat).Key("command");
  if (command.empty()) {
    json.Null();
  } else {
    json.String(command);
  }
}
