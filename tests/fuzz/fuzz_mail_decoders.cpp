// Feeds arbitrary bytes to the decoders of a text's content that stand
// apart from the mail reader's own: UTF-7 and uuencode. Besides crashes and
// sanitizer findings, it traps when UTF-7 gives other than well-formed UTF-8,
// or uuencode more bytes than its lines can hold or a file over the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "inspect/mail/uudecode.h"
#include "inspect/text/charset.h"

namespace {

void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

constexpr std::size_t kLargest = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::string utf8;
  AppendUtf7(utf8, bytes);
  Require(IsUtf8(utf8));

  // The same bytes as a body's lines.
  UuFiles files;
  std::size_t line_number = 0;
  std::size_t encoded = 0;
  for (std::string_view rest = bytes; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    encoded += line.size();
    files.Line(line, ++line_number, kLargest);
    std::string out;
    if (AppendUudecodedLine(line, out)) {
      Require(out.size() <= 63 && out.size() <= (line.size() + 2) / 4 * 3 + 3);
    }
  }
  Require(files.decoded().size() <= kLargest + line_number);
  Require(files.decoded().size() <= encoded + line_number);
  Require(!files.too_large() || files.decoded().empty());
  return 0;
}
