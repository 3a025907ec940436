#include "inspect/mail/archive_container.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "inspect/mail/compressed_file.h"
#include "inspect/mail/field_syntax.h"
#include "inspect/mail/file_kind.h"
#include "inspect/mail/nested_formats.h"
#include "inspect/mail/part_kinds.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/within.h"

namespace {

constexpr std::size_t kChunk = std::size_t{64} << 10;
constexpr std::size_t kCompressedStart = std::size_t{1} << 20;
constexpr std::string_view kNotAnArchive = "not a zip, tar or compressed file";

// The compressions of a whole file, whose one entry libarchive's "raw"
// format gives: those of CompressionOf but zstd, which no build reads, and
// Unix compress (.Z); bzip2 and xz only where the build has their libraries.
bool Compressed(std::string_view start) {
  switch (CompressionOf(start)) {
    case Compression::kGzip:
    case Compression::kBzip2:
    case Compression::kXz:
      return true;
    case Compression::kZstd:
      return false;
    case Compression::kNone:
      break;
  }
  return start.starts_with("\x1F\x9D");
}

// The words for a compression the build cannot undo; empty when it can.
std::string_view NotUndone(std::string_view start) {
  const Compression compression = CompressionOf(start);
  if (compression == Compression::kBzip2 && archive_bzlib_version() == nullptr) {
    return "bzip2, which this build does not read";
  }
  if (compression == Compression::kXz && archive_liblzma_version() == nullptr) {
    return "xz, which this build does not read";
  }
  return {};
}

bool Tar(std::string_view start) {
  return ArchiveOfFiles(start) == "tar";
}

// libarchive's filters for the compressions the build undoes, never an
// outside program: it runs gzip or bzip2 as programs when it was built
// without their libraries, so a filter is asked for only when its library
// is in.
void SupportFilters(archive* a) {
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_compress(a);
  if (archive_bzlib_version() != nullptr) {
    archive_read_support_filter_bzip2(a);
  }
  if (archive_liblzma_version() != nullptr) {
    archive_read_support_filter_xz(a);
  }
}

// Whether the compressed bytes `start` (all of a file, or its first bytes)
// undo into a tar. Asked before tar is offered: libarchive takes a block of
// 512 zeros for an empty tar, so a compressed text that starts with them
// would be read as a tar of nothing, and nothing of it named.
bool CompressedTar(std::string_view start) {
  const ArchivePtr reader(archive_read_new());
  if (reader == nullptr) {
    return false;
  }
  archive* a = reader.get();
  SupportFilters(a);
  archive_read_support_format_raw(a);
  archive_entry* entry = nullptr;
  if (archive_read_open_memory(a, start.data(), start.size()) != ARCHIVE_OK ||
      archive_read_next_header(a, &entry) != ARCHIVE_OK) {
    return false;
  }
  std::array<char, 512> header{};
  std::size_t got = 0;
  while (got < header.size()) {
    const la_ssize_t more = archive_read_data(a, header.data() + got, header.size() - got);
    if (more <= 0) {
      break;
    }
    got += static_cast<std::size_t>(more);
  }
  return Tar(std::string_view(header.data(), got));
}

bool Zip(std::string_view start) {
  return ArchiveOfFiles(start) == "zip";
}

// The name a compressed file's one entry stands for: the archive's own
// without its compression's ending.
std::string Uncompressed(std::string_view name) {
  name = TrimWhitespace(name);
  for (const std::string_view ending : {".gz", ".gzip", ".bz2", ".xz", ".z"}) {
    if (ascii::EndsWithIgnoringCase(name, ending) && name.size() > ending.size()) {
      return std::string(name.substr(0, name.size() - ending.size()));
    }
  }
  for (const auto& [ending, tar] : {std::pair<std::string_view, std::string_view>{".tgz", ".tar"},
                                    {".taz", ".tar"},
                                    {".tbz", ".tar"},
                                    {".tbz2", ".tar"},
                                    {".txz", ".tar"}}) {
    if (ascii::EndsWithIgnoringCase(name, ending) && name.size() > ending.size()) {
      return std::string(name.substr(0, name.size() - ending.size())) + std::string(tar);
    }
  }
  return "data";
}

// One attachment's reading: what is expanded, at every level, and where the
// texts and problems go.
class Reading {
 public:
  explicit Reading(ContainerOutput& output) : output_(output) {}

  // An archive read from memory (the attachment), or from an entry of the
  // archive one level up (`outer`), whose first bytes `start` are read.
  void Archive(std::string_view name, std::string_view start, archive* outer, std::size_t level) {
    if (const std::string_view not_undone = NotUndone(start); !not_undone.empty()) {
      output_.Unread(UnreadReason::kUndecodable, Within(name, not_undone));
      return;
    }
    Source source{*this, outer, start, false, std::string(outer == nullptr ? 0 : kChunk, '\0')};
    const ArchivePtr reader(archive_read_new());
    if (reader == nullptr) {
      output_.Unread(UnreadReason::kUndecodable, Within(name, "no memory for the archive"));
      return;
    }
    archive* a = reader.get();
    // Only what the formats need. A compressed file is a tar only where
    // what it undoes into is one; else it is one entry: the file.
    SupportFilters(a);
    if (!Compressed(start)) {
      archive_read_support_format_zip(a);
      archive_read_support_format_tar(a);
    } else if (CompressedTar(start)) {
      archive_read_support_format_tar(a);
    } else {
      archive_read_support_format_raw(a);
    }
    const int opened = outer == nullptr
                           ? archive_read_open_memory(a, start.data(), start.size())
                           : archive_read_open(a, &source, nullptr, &Source::Read, nullptr);
    if (opened != ARCHIVE_OK) {
      Problem(a, name);
      return;
    }
    for (;;) {
      archive_entry* entry = nullptr;
      const int next = archive_read_next_header(a, &entry);
      if (next == ARCHIVE_EOF) {
        return;
      }
      if (next == ARCHIVE_FATAL || entry == nullptr) {
        Problem(a, name);
        return;
      }
      const bool raw = archive_format(a) == ARCHIVE_FORMAT_RAW;
      const char* utf8 = archive_entry_pathname_utf8(entry);
      const char* path = utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
      const std::string entry_name =
          raw ? Uncompressed(name) : std::string(path != nullptr ? path : "");
      const std::string where = Within(name, entry_name);
      if (next == ARCHIVE_FAILED || next == ARCHIVE_RETRY) {
        output_.Unread(UnreadReason::kUndecodable, where);
        continue;
      }
      if (archive_entry_filetype(entry) != AE_IFREG && !raw) {
        continue;  // folders, links, devices: no data
      }
      if (archive_entry_is_data_encrypted(entry) != 0) {
        output_.Unread(UnreadReason::kEncrypted, where);
        continue;
      }
      if (Entry(a, entry_name, where, level)) {
        continue;
      }
      // An entry that does not read: the next may, unless the archive
      // itself broke (or the limit stopped the reading).
      Problem(a, where);
      if (stopped_ || last_read_ == ARCHIVE_FATAL) {
        return;
      }
    }
  }

 private:
  // The bytes of an archive nested in an entry, read from the entry as
  // libarchive asks for them.
  struct Source {
    Reading& reading;
    archive* outer;
    std::string_view start;  // the entry's first bytes, read already
    bool start_given;
    std::string buffer;  // on the heap: a worker thread's stack is small

    static la_ssize_t Read(archive* /*inner*/, void* data, const void** bytes) {
      auto& source = *static_cast<Source*>(data);
      if (!source.start_given) {
        source.start_given = true;
        if (!source.start.empty()) {
          *bytes = source.start.data();
          return static_cast<la_ssize_t>(source.start.size());
        }
      }
      *bytes = source.buffer.data();
      return source.reading.Data(source.outer, source.buffer.data(), source.buffer.size());
    }
  };

  // Reads from an entry, counting what is expanded: past the limit, the
  // attachment is named and nothing more of it is read.
  la_ssize_t Data(archive* a, char* into, std::size_t size) {
    if (stopped_) {
      return -1;
    }
    const la_ssize_t got = archive_read_data(a, into, size);
    if (got < 0) {
      last_read_ = static_cast<int>(got);
      return got;
    }
    expanded_ += static_cast<std::size_t>(got);
    if (expanded_ > mail::kLargestExpansion) {
      stopped_ = true;
      output_.Unread(UnreadReason::kOverFormatLimit,
                     Within(top_name_, "expands to more than 256 MiB"));
      return -1;
    }
    // And the file's work, which what it holds shares: many attachments
    // that each stay within their own limit cannot add up without end.
    if (!output_.budget().Spend(static_cast<std::uint64_t>(got))) {
      stopped_ = true;
      output_.Unread(UnreadReason::kOverFormatLimit,
                     Within(top_name_, "and what follows it: " + std::string(WorkBudget::kSpent)));
      return -1;
    }
    return got;
  }

 public:
  void set_top_name(std::string_view name) { top_name_ = name; }

 private:
  // Appends up to `most` bytes of the entry to `held`; false when the entry
  // does not read. `whole`: it ended within them.
  bool Hold(archive* a, std::string& held, std::size_t most, bool& whole) {
    while (held.size() < most) {
      const std::size_t had = held.size();
      const std::size_t want = std::min(kChunk, most - had);
      held.resize(had + want);
      const la_ssize_t got = Data(a, held.data() + had, want);
      held.resize(had + static_cast<std::size_t>(std::max<la_ssize_t>(got, 0)));
      if (got < 0) {
        return false;
      }
      if (got == 0) {
        whole = true;
        return true;
      }
    }
    whole = false;
    return true;
  }

  // Reads the rest of an entry that is not kept: counted as expanded, so
  // that a compressed stream passed over costs no more than one read.
  bool Drain(archive* a) {
    scratch_.resize(kChunk);
    for (;;) {
      const la_ssize_t got = Data(a, scratch_.data(), scratch_.size());
      if (got <= 0) {
        return got == 0;
      }
    }
  }

  // One regular entry, read by its content; false when it does not read
  // (the archive is named by the caller).
  bool Entry(archive* a, const std::string& name, const std::string& where, std::size_t level) {
    std::string held;
    bool whole = false;
    if (!Hold(a, held, Container::kFirstBytes, whole)) {
      return false;
    }
    if (whole && held.empty()) {
      return true;  // an empty file holds nothing to name
    }
    // A document is known by its name, as in a mail: an OOXML or ODF file
    // is a zip, but its XML is no text a licensee typed. It is not inflated.
    if (DocumentNotRead("", name)) {
      const bool drained = Drain(a);
      if (drained) {
        output_.Unread(UnreadReason::kDocumentNotRead, where);
      }
      return drained;
    }
    if (IsRtfDocument("", name)) {
      if (!whole && !Hold(a, held, mail::kLargestRtfDocument + 1, whole)) {
        return false;
      }
      if (!whole) {
        output_.Unread(UnreadReason::kOverFormatLimit, where);
        return Drain(a);
      }
      ReadRtfDocument(held, where, where, output_);
      return true;
    }
    if (LooksLikeArchive(held) || (!whole && NamedLikeArchive(name) && !LooksLikeText(held))) {
      if (level + 1 >= mail::kMostArchiveDepth) {
        output_.Unread(UnreadReason::kTooDeep, where);
        return Drain(a);
      }
      // Enough of a compressed entry to undo its start from (bzip2 gives
      // nothing before a block of up to 900 kB ends): whether it is a tar.
      if (!whole && Compressed(held) && !Hold(a, held, kCompressedStart, whole)) {
        return false;
      }
      if (whole) {
        Archive(where, held, nullptr, level + 1);
        return !stopped_;
      }
      Archive(where, held, a, level + 1);
      return !stopped_ && Drain(a);
    }
    if (IsOutlookItem(held)) {
      if (!whole && !Hold(a, held, mail::kLargestOutlookItem + 1, whole)) {
        return false;
      }
      if (!whole) {
        output_.Unread(UnreadReason::kOverFormatLimit, where);
        return Drain(a);
      }
      ReadOutlookItem(held, output_);
      return true;
    }
    FileKindSniffer sniffer;
    const FileKind kind = sniffer.Look(held, whole, mail::kLargestPart);
    const bool mail = kind == FileKind::kMail || kind == FileKind::kMbox ||
                      ascii::EndsWithIgnoringCase(TrimWhitespace(name), ".eml");
    const bool html =
        ascii::EndsWithIgnoringCase(name, ".html") || ascii::EndsWithIgnoringCase(name, ".htm");
    const bool text = mail || html || LooksLikeText(held) ||
                      ascii::EndsWithIgnoringCase(TrimWhitespace(name), ".txt");
    if (!text) {
      // Passed over to its end first: an entry that breaks the expansion
      // limit is named for that alone.
      const bool drained = Drain(a);
      if (drained && !SkippedByDesign("", name)) {
        output_.Unread(UnreadReason::kNotRead, where);
      }
      return drained;
    }
    // A mail is held as an Outlook item is: its attachments are in it.
    const std::size_t most = mail ? mail::kLargestArchivedMail : mail::kLargestPart;
    if (!whole && !Hold(a, held, most + 1, whole)) {
      return false;
    }
    if (!whole) {
      output_.Unread(mail ? UnreadReason::kOverFormatLimit : UnreadReason::kPartTooLarge, where);
      return Drain(a);
    }
    if (mail) {
      output_.Entity(held, true);
    } else {
      output_.Text({held, "", html ? "text/html" : "text/plain", where});
    }
    return true;
  }

  // An archive that does not read, named with libarchive's words; nothing
  // when the limit already stopped the reading (it is named once).
  void Problem(archive* a, std::string_view where) {
    if (stopped_) {
      return;
    }
    const char* error = archive_error_string(a);
    output_.Unread(UnreadReason::kUndecodable,
                   Within(where, error != nullptr ? error : "not an archive that is read"));
  }

  ContainerOutput& output_;
  std::string top_name_;
  std::string scratch_;
  int last_read_ = ARCHIVE_OK;
  std::size_t expanded_ = 0;
  bool stopped_ = false;
};

}  // namespace

bool LooksLikeArchive(std::string_view start) {
  return Zip(start) || Compressed(start) || Tar(start);
}

void ReadArchive(std::string_view bytes, std::string_view name, ContainerOutput& output) {
  if (bytes.empty()) {
    return;
  }
  const bool archive = LooksLikeArchive(bytes);
  if (!archive) {
    // Named an archive, and something else: read as what it is.
    FileKindSniffer sniffer;
    const FileKind kind = sniffer.Look(bytes, true, mail::kLargestPart);
    if (kind == FileKind::kMail || kind == FileKind::kMbox) {
      output.Entity(bytes, true);
      return;
    }
    if (LooksLikeText(bytes)) {
      output.Text({bytes, "", "text/plain", name});
      return;
    }
    output.Unread(UnreadReason::kUndecodable, Within(name, kNotAnArchive));
    return;
  }
  // What it expands to is counted as it comes; past the file's work, it is
  // named and not opened.
  if (output.budget().spent()) {
    output.Unread(UnreadReason::kOverFormatLimit, Within(name, WorkBudget::kSpent));
    return;
  }
  Reading reading(output);
  reading.set_top_name(name);
  reading.Archive(name, bytes, nullptr, 0);
}

bool ArchiveContainer::Holds(const PartHead& part) const {
  static constexpr std::array<std::string_view, 12> kTypes = {"application/zip",
                                                              "application/x-zip-compressed",
                                                              "application/x-zip",
                                                              "application/gzip",
                                                              "application/x-gzip",
                                                              "application/x-gunzip",
                                                              "application/x-tar",
                                                              "application/x-gtar",
                                                              "application/x-compressed-tar",
                                                              "application/x-bzip2",
                                                              "application/x-xz",
                                                              "application/x-compress"};
  return std::find(kTypes.begin(), kTypes.end(), part.media_type) != kTypes.end() ||
         NamedLikeArchive(part.filename);
}

void ArchiveContainer::Open(const PartHead& /*part*/, ContainerEvents& events) const {
  events.BodyBytes();
}

std::string_view ArchiveContainer::Refuses(std::string_view start) const {
  return LooksLikeArchive(start) || LooksLikeText(start) ? std::string_view() : kNotAnArchive;
}

void ArchiveContainer::Read(std::string_view body, ContainerOutput& output) const {
  ReadArchive(body, output.part_name(), output);
}
