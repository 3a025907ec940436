// Archives attached to a mail, read with libarchive: zip, tar, and a file
// or a tar compressed with gzip, bzip2 or xz.
// A part is held by its media type or file name, and confirmed by its
// content: bytes that are no archive are read as what they are (a mail, a
// text), else named unread.
//
// Entries are read by their content as files are: a text (at most the part
// size limit, 1 MiB), a mail (.eml), an Outlook item (.msg), or an archive
// in its turn, read from the entry as it comes (nested at most
// mail::kMostArchiveDepth deep), an RTF document for its text. Images,
// media and fonts are passed over (part_kinds.h); documents not read yet
// and every other entry that is not read are named.
// What is expanded from one attachment, every level counted, stops at
// mail::kLargestExpansion: a zip bomb is named, not inflated. An encrypted entry,
// a corrupt archive and a compression the build cannot undo are named too.
// Memory stays bounded: an entry is held only as far as its kind is read
// (a text to the part size limit, a mail or Outlook item to its format's).
#pragma once

#include <cstddef>

#include "inspect/mail/container.h"
#include "inspect/mail/mail_limits.h"

class ArchiveContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override;
  void Open(const PartHead& part, ContainerEvents& events) const override;
  void Read(std::string_view body, ContainerOutput& output) const override;
  // Bytes that are neither an archive nor text (which Read reads as what it
  // is) are refused at once, not held.
  std::string_view Refuses(std::string_view start) const override;
  // A compressed attachment is read whole from memory, as an Outlook item is.
  std::size_t largest_body() const override { return mail::kLargestArchive; }
};
