#include "inspect/read/file_texts.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

namespace {

constexpr std::size_t kChunk = std::size_t{256} << 10;

// A buffer for one streamed file: as large as the file where that is
// smaller than a chunk, so a small file costs a small allocation. The
// archive reads its small files whole, with buffers of its own.
class Chunk {
 public:
  explicit Chunk(std::uint64_t size)
      : size_(size == 0 ? kChunk : static_cast<std::size_t>(std::min<std::uint64_t>(size, kChunk))),
        bytes_(std::make_unique_for_overwrite<char[]>(size_)) {}

  std::span<char> span() const { return {bytes_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

}  // namespace

void FeedFile(InputFile& file, FileTextReader& reader) {
  const Chunk buffer(file.size());
  const std::span<char> chunk = buffer.span();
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

void FeedStream(std::istream& in, FileTextReader& reader) {
  const Chunk buffer(0);
  const std::span<char> chunk = buffer.span();
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    reader.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) {
    throw ReadError(false, "the stream could not be read");
  }
  reader.End();
}
