#include "inspect/read/input_file.h"

#include <array>

bool ReadAtMost(InputFile& file, std::size_t limit, std::string& contents) {
  contents.clear();
  std::array<char, 64 * 1024> buffer{};
  while (true) {
    const std::size_t got = file.Read(buffer);
    if (got == 0) {
      return false;
    }
    if (got > limit - contents.size()) {
      contents.append(buffer.data(), limit - contents.size());
      return true;
    }
    contents.append(buffer.data(), got);
  }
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
