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
