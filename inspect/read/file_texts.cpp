#include "inspect/read/file_texts.h"

#include <array>

namespace {

constexpr std::size_t kChunk = std::size_t{256} << 10;

}  // namespace

void ReadTexts(InputFile& file, TextSink& sink) {
  FileTextReader reader(sink);
  std::array<char, kChunk> chunk{};
  while (const std::size_t got = file.Read(chunk)) {
    reader.Feed(std::string_view(chunk.data(), got));
  }
  reader.End();
}

bool ReadTexts(std::istream& in, TextSink& sink) {
  FileTextReader reader(sink);
  std::array<char, kChunk> chunk{};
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
