#include "inspect/mail/compressed_file.h"

#include <archive.h>
#include <archive_entry.h>

#include <exception>
#include <memory>

namespace {

constexpr std::size_t kChunk = std::size_t{64} << 10;

std::string_view NameOf(Compression compression) {
  switch (compression) {
    case Compression::kGzip:
      return "gzip";
    case Compression::kBzip2:
      return "bzip2";
    case Compression::kXz:
      return "xz";
    case Compression::kZstd:
      return "zstd";
    case Compression::kNone:
      break;
  }
  return "uncompressed";
}

// Asks for the one filter the compression needs; false when the build
// cannot undo it with a library of its own (libarchive would otherwise run
// an outside program, and says so with ARCHIVE_WARN).
bool SupportFilter(archive* a, Compression compression) {
  switch (compression) {
    case Compression::kGzip:
      return archive_read_support_filter_gzip(a) == ARCHIVE_OK;
    case Compression::kBzip2:
      return archive_bzlib_version() != nullptr &&
             archive_read_support_filter_bzip2(a) == ARCHIVE_OK;
    case Compression::kXz:
      return archive_liblzma_version() != nullptr &&
             archive_read_support_filter_xz(a) == ARCHIVE_OK;
    case Compression::kZstd:
      // Not in the builds (scripts/build-libarchive.sh): asked for, it would
      // run the zstd program.
      return false;
    case Compression::kNone:
      break;
  }
  return false;
}

// The file's bytes as libarchive asks for them. A throw from the pull may
// not cross libarchive's C frames: it is kept, and thrown again after.
struct Source {
  const CompressedPull& pull;
  std::exception_ptr thrown;

  static la_ssize_t Read(archive* a, void* data, const void** bytes) {
    auto& source = *static_cast<Source*>(data);
    try {
      const std::string_view got = source.pull();
      *bytes = got.data();
      return static_cast<la_ssize_t>(got.size());
    } catch (...) {
      source.thrown = std::current_exception();
      archive_set_error(a, EIO, "the file could not be read");
      return -1;
    }
  }
};

std::string Problem(archive* a, Compression compression) {
  const char* error = archive_error_string(a);
  return std::string(NameOf(compression)) +
         " that does not undo: " + (error != nullptr ? error : "damaged or broken off");
}

// Whether `count` characters of `text` from `at` are all of `digits`.
bool AllOf(std::string_view text, std::size_t at, std::size_t count, std::string_view digits) {
  return text.size() >= at + count &&
         text.substr(at, count).find_first_not_of(digits) == std::string_view::npos;
}

}  // namespace

void ArchiveFree::operator()(archive* reader) const {
  archive_read_free(reader);
}

std::string_view ArchiveOfFiles(std::string_view start) {
  if (start.starts_with("PK\x03\x04") || start.starts_with("PK\x05\x06") ||
      start.starts_with("PK\x07\x08")) {
    return "zip";
  }
  if (start.starts_with("7z\xBC\xAF\x27\x1C")) {
    return "7z";
  }
  // cpio: its portable headers are digits after the magic (octal, or hex
  // for the new forms), the old binary one a two-byte magic either way round.
  if ((start.starts_with("070707") && AllOf(start, 6, 12, "01234567")) ||
      ((start.starts_with("070701") || start.starts_with("070702")) &&
       AllOf(start, 6, 16, "0123456789abcdefABCDEF")) ||
      start.starts_with("\xC7\x71") || start.starts_with("\x71\xC7")) {
    return "cpio";
  }
  if (start.size() >= 262 && start.substr(257, 5) == "ustar") {
    return "tar";
  }
  return {};
}

Compression CompressionOf(std::string_view start) {
  if (start.starts_with("\x1F\x8B")) {
    return Compression::kGzip;
  }
  if (start.starts_with("BZh")) {
    return Compression::kBzip2;
  }
  if (start.starts_with(std::string_view("\xFD"
                                         "7zXZ\0",
                                         6))) {
    return Compression::kXz;
  }
  if (start.starts_with("\x28\xB5\x2F\xFD")) {
    return Compression::kZstd;
  }
  return Compression::kNone;
}

std::string Uncompress(Compression compression, const CompressedPull& pull,
                       const UndoneBytes& out) {
  const ArchivePtr reader(archive_read_new());
  if (reader == nullptr) {
    return "no memory to undo " + std::string(NameOf(compression));
  }
  archive* a = reader.get();
  if (!SupportFilter(a, compression)) {
    return std::string(NameOf(compression)) + ", which this build does not read";
  }
  archive_read_support_format_raw(a);
  Source source{pull, nullptr};
  archive_entry* entry = nullptr;
  std::string problem;
  if (archive_read_open(a, &source, nullptr, &Source::Read, nullptr) != ARCHIVE_OK ||
      archive_read_next_header(a, &entry) != ARCHIVE_OK) {
    problem = Problem(a, compression);
  } else {
    // On the heap: a worker thread's stack is small.
    const std::unique_ptr<char[]> chunk = std::make_unique_for_overwrite<char[]>(kChunk);
    for (;;) {
      const la_ssize_t got = archive_read_data(a, chunk.get(), kChunk);
      if (got < 0) {
        problem = Problem(a, compression);
        break;
      }
      if (got == 0 || !out(std::string_view(chunk.get(), static_cast<std::size_t>(got)))) {
        break;
      }
    }
  }
  if (source.thrown) {
    std::rethrow_exception(source.thrown);
  }
  return problem;
}
