#include "inspect/read/file_texts.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "inspect/mail/content_kind.h"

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

// A file on disk read by offset, for the formats read so (an Outlook data
// file): no further than the size it had when it was opened.
class FileBytes final : public ByteSource {
 public:
  FileBytes(InputFile& file, const BytesReadSoFar& progress) : file_(file), progress_(progress) {}
  std::uint64_t size() const override { return file_.size(); }
  bool ReadAt(std::uint64_t offset, std::size_t count, std::string& out) override {
    if (offset > file_.size() || count > file_.size() - offset) {
      return false;
    }
    out.resize(count);
    const bool whole = file_.ReadAt(offset, std::span(out)) == count;
    if (progress_) {
      // A block may be read more than once: what is told stops at the size.
      read_ += count;
      progress_(std::min(read_, file_.size()));
    }
    return whole;
  }

 private:
  InputFile& file_;
  const BytesReadSoFar& progress_;
  std::uint64_t read_ = 0;
};

// Whether the reader, fed `read` bytes, reads nothing more of the file: a
// plain text over its limit, which it has named too large, or a file
// passed over or named by its kind.
bool ReadsNoMore(const FileTextReader& reader, std::uint64_t read) {
  return (reader.kind() == FileKind::kPlainText && read > FileTextReader::kLargestPart) ||
         reader.kind() == FileKind::kPassedOver || reader.kind() == FileKind::kNamed;
}

// A file whose size the system does not tell is read no further than
// kMostOfUnknownSize: `read` bytes past it, it is unreadable.
void CheckUnknownSize(const InputFile& file, std::uint64_t read) {
  if (file.size() == 0 && read > kMostOfUnknownSize) {
    throw ReadError(false, "its size is not known and it holds more than " +
                               std::to_string(kMostOfUnknownSize >> 20) + " MiB");
  }
}

// Reads the rest of a compressed file whose first bytes `first` are read
// already, `more` giving the next (empty at the end), as FeedFile reads.
template <typename More>
void ReadCompressed(Compression compression, std::string_view first, More&& more,
                    FileTextReader& reader) {
  bool given = false;
  reader.ReadCompressed(compression, [&]() -> std::string_view {
    if (!given) {
      given = true;
      return first;
    }
    return more();
  });
}

// Whether a file's first bytes are an archive of many files, which is read
// entry by entry as it is pulled.
bool ArchiveOfFilesStart(std::string_view first) {
  return IsArchiveOfFiles(MagicKindOf(first));
}

}  // namespace

void FeedWhole(std::string_view contents, FileTextReader& reader) {
  if (ArchiveOfFilesStart(contents)) {
    reader.ReadArchiveFile(contents, [] { return std::string_view(); });
    return;
  }
  if (const Compression compression = CompressionOf(contents); compression != Compression::kNone) {
    ReadCompressed(
        compression, contents, [] { return std::string_view(); }, reader);
    return;
  }
  reader.Feed(contents);
  reader.End();
}

bool WalkedFile::ReadWholeIfAtMost(std::size_t largest, std::string& buffer) {
  if (file_.size() == 0 || file_.size() > largest) {
    return false;
  }
  buffer.clear();
  AppendAsOpened(file_, buffer);
  return true;
}

std::uint64_t FeedFile(InputFile& file, FileTextReader& reader, const BytesReadSoFar& progress) {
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
    const bool first = read == 0;
    read += got;
    const auto more = [&] {
      const std::size_t next = file.size() == 0 || read < file.size() ? file.Read(chunk) : 0;
      read += next;
      if (progress && next != 0) {
        progress(read);
      }
      CheckUnknownSize(file, read);
      return std::string_view(chunk.data(), next);
    };
    // Only a file's first bytes say it is an archive or compressed.
    if (first && ArchiveOfFilesStart(std::string_view(chunk.data(), got))) {
      // The first chunk is given before the next is read into the buffer.
      const std::string first_bytes(chunk.data(), got);
      reader.ReadArchiveFile(first_bytes, more);
      return read;
    }
    if (const Compression compression =
            first ? CompressionOf(std::string_view(chunk.data(), got)) : Compression::kNone;
        compression != Compression::kNone) {
      ReadCompressed(compression, std::string_view(chunk.data(), got), more, reader);
      return read;
    }
    reader.Feed(std::string_view(chunk.data(), got));
    if (progress) {
      progress(read);
    }
    if (ReadsNoMore(reader, read)) {
      break;
    }
    // An Outlook data file is read by offset, not through in turn.
    if (reader.kind() == FileKind::kPst && file.size() != 0) {
      FileBytes bytes(file, progress);
      reader.End(bytes);
      return file.size();
    }
    CheckUnknownSize(file, read);
  }
  reader.End();
  return read;
}

void FeedStream(std::istream& in, FileTextReader& reader) {
  const Chunk buffer(0);
  const std::span<char> chunk = buffer.span();
  std::uint64_t read = 0;
  const auto next = [&] {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (in.bad()) {
      throw ReadError(false, "the stream could not be read");
    }
    return std::string_view(chunk.data(), static_cast<std::size_t>(in.gcount()));
  };
  while (in) {
    const std::string_view got = next();
    if (read == 0 && ArchiveOfFilesStart(got)) {
      const std::string first(got);
      reader.ReadArchiveFile(first, next);
      return;
    }
    // Only the stream's first bytes say it is compressed.
    if (const Compression compression = read == 0 ? CompressionOf(got) : Compression::kNone;
        compression != Compression::kNone) {
      ReadCompressed(compression, got, next, reader);
      return;
    }
    read += got.size();
    reader.Feed(got);
    if (ReadsNoMore(reader, read)) {
      break;
    }
  }
  reader.End();
}
