/*
 * Finds uuencoded files among the lines of a body and decodes them into one buffer. Take keeps the
 * state: outside a file it waits for a line UuBeginName accepts, and inside one it feeds lines to
 * AppendUudecodedLine until an end line or one that does not decode. Its result tells whether the
 * line was consumed or is still ordinary text.
 */
#include "inspect/mail/uudecode.h"

#include "base/ascii.h"

std::string_view UuBeginName(std::string_view line) {
  if (!line.starts_with("begin ")) {
    return {};
  }
  line.remove_prefix(6);
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '7') {
    ++digits;
  }
  // At least one character must follow the blank, so "begin 644 a" passes and "begin 12 a" stays
  // text.
  if (digits < 3 || digits > 4 || digits + 1 >= line.size() || line[digits] != ' ') {
    return {};
  }
  line.remove_prefix(digits + 1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

bool AppendUudecodedLine(std::string_view line, std::string& out) {
  const auto value = [](char c) -> int { return c >= ' ' && c <= '`' ? (c - ' ') & 0x3F : -1; };
  // Writers that strip blanks at line ends cut the zeros there: a line is
  // read as long as its count says.
  while (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (line.empty()) {
    return false;
  }
  const int count = value(line[0]);
  if (count < 0) {
    return false;
  }
  const std::string_view data = line.substr(1);
  // Rounded up to whole groups: 'M' counts 45 bytes and needs 60 characters, '!' counts 1 and
  // needs 4.
  const auto needed = static_cast<std::size_t>((count + 2) / 3 * 4);
  for (const char c : data) {
    if (value(c) < 0) {
      return false;
    }
  }
  if (data.size() + 2 < needed) {
    return false;  // more than a cut blank or two short
  }
  std::size_t written = 0;
  // The count ends the output, not the length of the data: "#0V%T" has count 3 and values 16, 54,
  // 5, 52, which give "Cat".
  for (std::size_t at = 0; written < static_cast<std::size_t>(count); at += 4) {
    int group[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i) {
      group[i] = at + i < data.size() ? value(data[at + i]) : 0;
    }
    const char bytes[3] = {static_cast<char>(group[0] << 2 | group[1] >> 4),
                           static_cast<char>((group[1] & 0x0F) << 4 | group[2] >> 2),
                           static_cast<char>((group[2] & 0x03) << 6 | group[3])};
    for (std::size_t i = 0; i < 3 && written < static_cast<std::size_t>(count); ++i, ++written) {
      out.push_back(bytes[i]);
    }
  }
  return true;
}

bool UuFiles::Take(std::string_view line, std::size_t file_line, std::size_t largest) {
  if (!inside_) {
    const std::string_view name = UuBeginName(line);
    if (name.empty()) {
      return false;
    }
    inside_ = true;
    // Testing the name too keeps the first file's name and line even if it decoded to nothing.
    if (decoded_->empty() && name_->empty()) {
      name_->assign(name);
      first_line_ = file_line;
    } else if (!decoded_->empty() && decoded_->back() != '\n') {
      decoded_->push_back('\n');  // files apart, so that none runs into the next
    }
    return true;
  }
  // Tested before decoding, since 'e' lies above '`' and would be refused as a count.
  if (line == "end" || line == "end\r") {
    inside_ = false;
    return true;
  }
  if (too_large_) {
    return true;
  }
  const std::size_t before = decoded_->size();
  if (!AppendUudecodedLine(line, *decoded_)) {
    // Not an encoded line: the file was cut, and the text goes on.
    decoded_->resize(before);
    inside_ = false;
    return false;
  }
  if (decoded_->size() > largest) {
    too_large_ = true;
    decoded_->clear();
  }
  return true;
}
