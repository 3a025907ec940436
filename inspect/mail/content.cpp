#include "inspect/mail/content.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "inspect/mail/html_text.h"
#include "inspect/text/lines.h"

std::size_t PieceEnd(std::string_view bytes, Charset charset) {
  if (charset == Charset::kUtf16Le || charset == Charset::kUtf16Be) {
    const std::string_view line_end =
        charset == Charset::kUtf16Le ? std::string_view("\n\0", 2) : std::string_view("\0\n", 2);
    for (std::size_t at = bytes.size() & ~std::size_t{1}; at >= 2; at -= 2) {
      if (bytes.substr(at - 2, 2) == line_end) {
        return at;
      }
    }
    return 0;
  }
  const std::size_t line_feed = bytes.rfind('\n');
  return line_feed == std::string_view::npos ? 0 : line_feed + 1;
}

void ContentText::Make(std::string_view bytes, Charset charset, bool html,
                       std::span<const std::size_t> line_files, std::size_t fallback_line,
                       bool first) {
  std::string& utf8 = *utf8_;
  std::string& text = *text_;
  std::vector<std::size_t>& file_lines = *file_lines_;
  utf8.clear();
  if (first) {
    AppendAsUtf8(utf8, bytes, charset);
  } else {
    AppendInCharset(utf8, bytes, charset);
  }
  // Each line of the bytes is a line of the UTF-8 text unless the charset
  // (UTF-16) changed what a line end is.
  const std::size_t lines = CountLineFeeds(utf8) + 1;
  if (line_files.size() != lines) {
    line_files = std::span<const std::size_t>(&fallback_line, 1);
  }
  const auto file_line = [&](std::size_t index) {
    return index < line_files.size() ? line_files[index] : line_files.front();
  };
  file_lines.clear();
  if (std::memchr(utf8.data(), '\r', utf8.size()) == nullptr) {
    // Most parts: the text is the UTF-8 as it is, line for line.
    text.swap(utf8);
    for (std::size_t index = 0; index < lines; ++index) {
      file_lines.push_back(file_line(index));
    }
  } else {
    // LF line ends only: CR LF becomes LF, and a lone CR (a line end to the
    // report parser) LF, on the file line of the line it ends. Line ends are
    // looked for with memchr: most parts are long runs of plain text.
    text.clear();
    text.reserve(utf8.size());
    file_lines.push_back(file_line(0));
    std::size_t source_line = 0;
    const char* at = utf8.data();
    const char* const end = at + utf8.size();
    while (at < end) {
      const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
      line_end = line_end == nullptr ? end : line_end;
      for (const char* c = at; c < line_end; ++c) {
        if (*c != '\r') {
          text.push_back(*c);
        } else if (c + 1 < line_end || line_end == end) {
          text.push_back('\n');  // a lone CR, not the CR of a CR LF
          file_lines.push_back(file_line(source_line));
        }
      }
      if (line_end < end) {
        text.push_back('\n');
        file_lines.push_back(file_line(++source_line));
      }
      at = line_end + 1;
    }
  }
  if (html) {
    std::vector<std::size_t> source_lines;
    std::string shown = TextFromHtml(text, &source_lines);
    std::vector<std::size_t> shown_lines;
    shown_lines.reserve(source_lines.size());
    for (const std::size_t line : source_lines) {
      shown_lines.push_back(file_lines[std::min(line, file_lines.size() - 1)]);
    }
    text = std::move(shown);
    file_lines = std::move(shown_lines);
  }
}
