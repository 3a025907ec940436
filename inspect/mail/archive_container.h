// Archives read with libarchive: zip, tar, 7z, cpio, RAR, and a file or a
// tar or cpio compressed with gzip, bzip2, xz or Unix compress.
//
// Entries are read by what their bytes are (content_kind.h), each handed to
// ReadPart (nested_formats.h) as every part is: a text (at most the part
// size limit, 1 MiB), a mail, an Outlook item, a document; an archive in
// its turn is read from the entry as it comes (nested at most
// mail::kMostArchiveDepth deep). Pictures, media and fonts are passed over,
// a zip's without being inflated; what is not read is named.
// What is expanded from one archive, every level counted, stops at
// mail::kLargestExpansion: a zip bomb is named, not inflated. An encrypted
// entry, a corrupt archive and a compression the build cannot undo are
// named too. Memory stays bounded: an entry is held only as far as its kind
// is read.
#pragma once

#include <functional>
#include <string_view>

#include "inspect/mail/container.h"
#include "inspect/mail/mail_limits.h"

// An archive's bytes, named `name` in what is unread. `entries_as_mails`:
// the archive is a file of its own, each of its entries read as a mail of
// its own whose origin's folder is the entry's path (the name a vendor
// finds it by: "Maildir/cur/1719...:2,S").
void ReadArchive(std::string_view bytes, std::string_view name, ContainerOutput& output,
                 bool entries_as_mails = false);

// An archive saved as a file of its own, streamed: `pull` gives its bytes
// from the first (empty at its end), of which `start` are the first; each
// entry is read as a mail of its own, as ReadArchive's `entries_as_mails`.
void ReadArchiveFile(std::string_view start, const std::function<std::string_view()>& pull,
                     ContainerOutput& output);
