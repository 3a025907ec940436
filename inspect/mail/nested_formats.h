// The formats that hold each other's files: an archive attached to an
// Outlook item, an Outlook item packed in an archive. Each container reads
// the other's files through this file, not through the other's header, so
// that the containers stand side by side and neither is built on the other.
// The nesting is the files' own; the depth limits and the file's work budget
// bound it (mail_limits.h, container.h).
#pragma once

#include <string_view>

#include "inspect/mail/container.h"

// Whether bytes start as an archive that ArchiveContainer reads: zip, gzip,
// bzip2, xz, compress (.Z), or a POSIX tar header (archive_container.cpp).
bool LooksLikeArchive(std::string_view start);

// An archive's bytes, named `name` in what is unread, read as
// ArchiveContainer reads a part's body (archive_container.cpp; the fuzz
// target and Outlook's attachments use it).
void ReadArchive(std::string_view bytes, std::string_view name, ContainerOutput& output);

// An Outlook item's bytes (a compound file or TNEF), read as a whole file of
// kind FileKind::kOutlookItem is (outlook_container.cpp).
void ReadOutlookItem(std::string_view bytes, ContainerOutput& output);
