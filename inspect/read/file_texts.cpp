#include "inspect/read/file_texts.h"

#include <span>
#include <vector>

namespace {

constexpr std::size_t kChunk = std::size_t{256} << 10;

// One buffer serves every file a walk reads: each read fills what it hands
// on, so it is neither cleared nor allocated again for each of many small
// files.
std::span<char> Chunk() {
  static thread_local std::vector<char> buffer(kChunk);
  return buffer;
}

}  // namespace

void ReadTexts(InputFile& file, TextSink& sink) {
  FileTextReader reader(sink);
  const std::span<char> chunk = Chunk();
  // A file known to be read whole is not asked once more for its end: over
  // an archive of many small files that is a system call in two.
  std::uint64_t read = 0;
  while (file.size() == 0 || read < file.size()) {
    const std::size_t got = file.Read(chunk);
    if (got == 0) {
      break;
    }
    read += got;
    reader.Feed(std::string_view(chunk.data(), got));
  }
  reader.End();
}

bool ReadTexts(std::istream& in, TextSink& sink) {
  FileTextReader reader(sink);
  const std::span<char> chunk = Chunk();
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    reader.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) {
    return false;
  }
  reader.End();
  return true;
}
