// A file compressed whole (gzip, bzip2, xz, zstd), known by its first bytes
// whatever its name, and undone as its bytes are pulled: a rotated mailbox
// saved as Inbox.1.gz is read as the mbox it holds, in bounded memory,
// through libarchive's filters (never an outside program). And the archives
// of many files, known by their bytes too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// libarchive's reader, freed with it: one owner type for every reader of the
// room, so no reader of an archive outlives its use.
struct archive;
struct ArchiveFree {
  void operator()(archive* reader) const;
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

enum class Compression { kNone, kGzip, kBzip2, kXz, kZstd };

// The compression whose magic number `start` (a file's first bytes: six
// tell them all) begins with.
Compression CompressionOf(std::string_view start);

// The archive of many files whose magic number `start` (a file's first
// bytes: 262 tell them all) begins with: "zip", "7z", "cpio" or "tar"
// (POSIX ustar and GNU tar's, at byte 257); empty when none.
std::string_view ArchiveOfFiles(std::string_view start);

// Gives the file's next bytes, empty at its end; the view stays good until
// the next call. What it throws passes through Uncompress.
using CompressedPull = std::function<std::string_view()>;
// Takes the next bytes undone; false stops the undoing.
using UndoneBytes = std::function<bool(std::string_view)>;

// Undoes what `pull` gives, compressed with `compression`, handing the bytes
// to `out` in chunks of at most 64 KiB. Returns empty when it undid to the
// end or `out` stopped it, else the words saying why it could not (damaged,
// broken off, or a compression this build does not read).
std::string Uncompress(Compression compression, const CompressedPull& pull, const UndoneBytes& out);
