// Mails saved as .eml files (RFC 5322 with MIME parts, RFC 2045): the text of
// a quoted-printable part is what the licensee pasted only once it is
// decoded, since mail programs encode any line with a non-ASCII character
// (a no-break space, say) that way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct MailText {
  // The mail with every quoted-printable body decoded: soft line breaks
  // joined and =XX turned into its byte. Headers and the bodies of other
  // parts are kept as they are (base64 parts too: they are not decoded).
  // Every line ends in LF.
  std::string text;
  // file_lines[i]: the line of the mail file on which line i + 1 of `text`
  // starts, so that what is found in the text can be named by the line of
  // the file.
  std::vector<std::size_t> file_lines;
  bool decoded = false;  // whether any part was quoted-printable
};

MailText DecodeMailText(std::string_view mail);

// The line of the mail file holding line `line` of `mail.text`; 0 stays 0
// (no particular line).
std::size_t FileLine(const MailText& mail, std::size_t line);
