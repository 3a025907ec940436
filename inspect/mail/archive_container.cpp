#include "inspect/mail/archive_container.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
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

// A file compressed whole, whose one entry libarchive's "raw" format gives:
// the kinds of the table that libarchive reads and that are no archive of
// many files (gzip, bzip2, xz, Unix compress; not zstd, which no build
// reads).
bool Compressed(std::string_view start) {
  const ContentKind kind = MagicKindOf(start);
  return RowOf(kind).reader == ContentReader::kArchive && !IsArchiveOfFiles(kind);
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
// undo into a tar or a cpio archive. Asked before those formats are offered:
// libarchive takes a block of 512 zeros for an empty tar, so a compressed
// text that starts with them would be read as a tar of nothing, and nothing
// of it named.
bool CompressedArchive(std::string_view start) {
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
  return !ArchiveOfFiles(std::string_view(header.data(), got)).empty();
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
      archive_read_support_format_7zip(a);
      archive_read_support_format_cpio(a);
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
    } else if (CompressedArchive(start)) {
      archive_read_support_format_tar(a);
      archive_read_support_format_cpio(a);
    } else {
      archive_read_support_format_raw(a);
    }
    const bool from_memory = outer == nullptr && file_ == nullptr;
    const int opened = from_memory ? archive_read_open_memory(a, start.data(), start.size())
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
      if (EntryInPlace(a, entry, entry_name, where, level)) {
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
      if (source.outer == nullptr) {
        // A file of its own, pulled from its first byte as it is read.
        const std::string_view got = (*source.reading.file_)();
        *bytes = got.data();
        return static_cast<la_ssize_t>(got.size());
      }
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
  // The archive is a file of its own: each of its entries is a mail of its
  // own, named by its path in the archive, so that what is found in an
  // entry says where ("backup.zip:Maildir/cur/1719...").
  void set_entries_as_mails() { entries_as_mails_ = true; }
  // The archive is read from a file as `file` gives its bytes, from the
  // first, not from memory.
  void set_file(const std::function<std::string_view()>* file) { file_ = file; }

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

  // Passes over the rest of an entry whose kind is not read. A zip's or an
  // uncompressed tar's entry of known size is skipped without being
  // inflated; in a compressed stream, a 7z, or a zip entry whose size only
  // its end tells, where skipping means undoing, what is undone is counted
  // as any other read.
  bool PassOver(archive* a, archive_entry* entry) {
    const int format = archive_format(a) & ARCHIVE_FORMAT_BASE_MASK;
    const bool seeks = archive_filter_code(a, 0) == ARCHIVE_FILTER_NONE &&
                       archive_entry_size_is_set(entry) != 0 &&
                       (format == ARCHIVE_FORMAT_ZIP || format == ARCHIVE_FORMAT_TAR ||
                        format == ARCHIVE_FORMAT_CPIO);
    if (seeks) {
      return archive_read_data_skip(a) == ARCHIVE_OK;
    }
    return Drain(a);
  }

  // An entry of a file's archive read in a mail of its own that carries its
  // path; within an attachment, read as part of the mail.
  bool EntryInPlace(archive* a, archive_entry* entry, const std::string& name,
                    const std::string& where, std::size_t level) {
    if (!entries_as_mails_ || level != 0) {
      return Entry(a, entry, name, where, level);
    }
    bool read = true;
    if (MailOrigin* origin = output_.BeginMail()) {
      origin->folder = where;
      read = Entry(a, entry, name, where, level);
    }
    output_.EndMail();
    return read;
  }

  // One regular entry, read by what its bytes are (content_kind.h); false
  // when it does not read (the archive is named by the caller).
  bool Entry(archive* a, archive_entry* entry, const std::string& name, const std::string& where,
             std::size_t level) {
    std::string held;
    bool whole = false;
    if (!Hold(a, held, kClassifiedBytes, whole)) {
      return false;
    }
    const PartPlace place{{"", name}, where, where, false, false};
    const ContentKind kind = ClassifyContent(held, whole, place.hints);
    switch (RowOf(kind).handling()) {
      case ContentHandling::kPassOver:
        return whole || PassOver(a, entry);
      case ContentHandling::kName:
        // Passed over to its end first: an entry that breaks the expansion
        // limit is named for that alone.
        if (!whole && !PassOver(a, entry)) {
          return false;
        }
        NamePart(kind, place, output_);
        return true;
      case ContentHandling::kRead:
        break;
    }
    if (RowOf(kind).reader == ContentReader::kArchive) {
      if (level + 1 >= mail::kMostArchiveDepth) {
        output_.Unread(UnreadReason::kTooDeep, where);
        return whole || Drain(a);
      }
      // Enough of a compressed entry to undo its start from (bzip2 gives
      // nothing before a block of up to 900 kB ends): whether it is a tar.
      if (!whole && !IsArchiveOfFiles(kind) && !Hold(a, held, kCompressedStart, whole)) {
        return false;
      }
      if (whole) {
        Archive(where, held, nullptr, level + 1);
        return !stopped_;
      }
      Archive(where, held, a, level + 1);
      return !stopped_ && Drain(a);
    }
    // Anything else is read whole, as far as its kind is held.
    const std::size_t most = LargestHeld(kind, mail::kLargestPart);
    if (!whole && !Hold(a, held, most + 1, whole)) {
      return false;
    }
    if (!whole) {
      output_.Unread(kind == ContentKind::kText || kind == ContentKind::kHtml
                         ? UnreadReason::kPartTooLarge
                         : UnreadReason::kOverFormatLimit,
                     where);
      return Drain(a);
    }
    ReadPart(held, place, output_);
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
  bool entries_as_mails_ = false;
  const std::function<std::string_view()>* file_ = nullptr;
  std::string scratch_;
  int last_read_ = ARCHIVE_OK;
  std::size_t expanded_ = 0;
  bool stopped_ = false;
};

}  // namespace

void ReadArchive(std::string_view bytes, std::string_view name, ContainerOutput& output,
                 bool entries_as_mails) {
  if (bytes.empty()) {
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
  if (entries_as_mails) {
    reading.set_entries_as_mails();
  }
  reading.Archive(name, bytes, nullptr, 0);
}

void ReadArchiveFile(std::string_view start, const std::function<std::string_view()>& pull,
                     ContainerOutput& output) {
  // What the pull throws (a file that cannot be read on) does not pass
  // through libarchive's C: it ends the archive there, and is thrown again
  // once libarchive is done.
  std::exception_ptr thrown;
  const std::function<std::string_view()> file = [&]() -> std::string_view {
    if (thrown) {
      return {};
    }
    try {
      return pull();
    } catch (...) {
      thrown = std::current_exception();
      return {};
    }
  };
  Reading reading(output);
  reading.set_entries_as_mails();
  reading.set_file(&file);
  reading.Archive("", start, nullptr, 0);
  if (thrown) {
    std::rethrow_exception(thrown);
  }
}
