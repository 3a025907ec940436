#include "inspect/mail/mbox_framing.h"

std::string_view MboxUnquoted(std::string_view line) {
  if (line.starts_with('>')) {
    const std::size_t quotes = line.find_first_not_of('>');
    if (quotes != std::string_view::npos && IsMboxSeparator(line.substr(quotes))) {
      line.remove_prefix(1);
    }
  }
  return line;
}
