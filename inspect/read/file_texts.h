// A file, or standard input, fed through the mail reader in chunks: what it
// is (plain text, mail, mbox) is decided by its content, and memory stays
// bounded whatever its size.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

#include "inspect/mail/mail_reader.h"
#include "inspect/read/archive.h"
#include "inspect/read/input_file.h"

// The most bytes read from a file whose size the system does not tell (those
// of /proc and /sys): a mail or an mbox there is read this far, and a file
// that holds more is unreadable, named, rather than read without end.
inline constexpr std::uint64_t kMostOfUnknownSize = std::uint64_t{64} << 20;

// Told, as a long read goes on, how many bytes of the file have been read so
// far (of an Outlook data file, read by offset: no more than its size).
using BytesReadSoFar = std::function<void(std::uint64_t)>;

// A file that starts compressed whole (gzip, bzip2, xz, zstd: by its bytes,
// whatever its name) is read as what it undoes into, as it is undone
// (FileTextReader::ReadCompressed): a rotated mailbox, Inbox.1.gz, as the
// mbox it holds, its line numbers those of the mbox. So are the whole file
// and the stream below.
//
// Feeds `file` to `reader`, which the caller has started (with the limit
// FileTextReader::kLargestPart), and ends it; `progress`, if any, is told
// after each chunk. A plain text is read only
// until it is over the reader's limit: the reader has then named it too
// large, and no byte after can change that, however large the file. Returns
// the number of bytes read. Throws ReadError when a read fails, as every read
// of an InputFile does, and when a file of unknown size holds more than
// kMostOfUnknownSize bytes.
std::uint64_t FeedFile(InputFile& file, FileTextReader& reader,
                       const BytesReadSoFar& progress = {});

// Feeds a whole file held in memory to `reader` and ends it.
void FeedWhole(std::string_view contents, FileTextReader& reader);

// A file the walk found, opened: the file read is the one its name leads to
// at the open, checked to be a regular file there.
class WalkedFile {
 public:
  // Throws ReadError when it cannot be opened or is not a file to read.
  explicit WalkedFile(const WalkEntry& entry) : file_(entry.path, entry.follow) {}

  FileIdentity identity() const { return file_.identity(); }
  // Replaces what `buffer` holds with the whole file when its size is known
  // and at most `largest`, and returns whether it did: a small file is read
  // in one call where it was opened. Throws ReadError.
  bool ReadWholeIfAtMost(std::size_t largest, std::string& buffer);
  // Feeds the file to `reader` as FeedFile does.
  std::uint64_t Feed(FileTextReader& reader, const BytesReadSoFar& progress) {
    return FeedFile(file_, reader, progress);
  }

 private:
  InputFile file_;
};

// The same for a stream, read to its end unless it is a plain text over the
// limit; ReadError when it could not be read.
void FeedStream(std::istream& in, FileTextReader& reader);
