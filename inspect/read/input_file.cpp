/*
 * Reads an open InputFile into a string, either up to a caller's limit or up to the size recorded
 * at the open. One Read may bring fewer bytes than asked for, so both loops go on until it returns
 * 0 or their bound is reached. ReadNamedFile puts the open and the bounded read together and turns
 * both a ReadError and an excess of bytes into an InspectError.
 */
#include "inspect/read/input_file.h"

#include <array>
#include <span>

bool ReadAtMost(InputFile& file, std::size_t limit, std::string& contents) {
  contents.clear();
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    const std::size_t got = file.Read(buffer);
    if (got == 0) {
      return false;
    }
    // `contents` never outgrows `limit`, so the subtraction cannot wrap. A file of exactly `limit`
    // bytes is appended whole and the next Read, returning 0, gives false; one byte more gives
    // true.
    if (got > limit - contents.size()) {
      contents.append(buffer.data(), limit - contents.size());
      return true;
    }
    contents.append(buffer.data(), got);
  }
}

void AppendAsOpened(InputFile& file, std::string& contents) {
  const std::size_t start = contents.size();
  contents.resize(start + static_cast<std::size_t>(file.size()));
  std::size_t end = start;
  try {
    while (end < contents.size()) {
      const std::size_t read = file.Read(std::span(contents).subspan(end));
      if (read == 0) {
        break;
      }
      end += read;
    }
  } catch (const ReadError&) {
    contents.resize(start);
    throw;
  }
  // A file that has shrunk since the open ends early: the unfilled zero bytes are cut off.
  contents.resize(end);
}

std::string ReadNamedFile(const std::string& path, std::size_t limit, Problem problem,
                          std::string_view what) {
  std::string contents;
  try {
    InputFile file(path, FollowLinks::kYes);
    if (ReadAtMost(file, limit, contents)) {
      throw InspectError(problem, 0,
                         std::string(what) + " " + path + " is larger than " +
                             std::to_string(limit) + " bytes, too large to be one");
    }
  } catch (const ReadError& error) {
    throw InspectError(problem, 0, error.Describe(what, path));
  }
  return contents;
}
