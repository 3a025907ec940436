// The formats that hold each other's files: an archive attached to an
// Outlook item, an Outlook item packed in an archive, an RTF document in
// either. Each container reads the other's files through this file, not
// through the other's header, so that the containers stand side by side and
// neither is built on the other.
// The nesting is the files' own; the depth limits and the file's work budget
// bound it (mail_limits.h, container.h).
#pragma once

#include <string_view>

#include "inspect/mail/container.h"
#include "inspect/outlook/outlook_problem.h"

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

// An RTF document's bytes read for its text through the outlook room's RTF
// reader, as RtfContainer reads a part's body (rtf_container.cpp): its text
// handed on named `filename`, its problems named within `where`. Bytes that
// are no RTF are read as the text they are, else named undecodable.
void ReadRtfDocument(std::string_view bytes, std::string_view filename, std::string_view where,
                     ContainerOutput& output);

// What the mail room calls a problem the outlook room's decoders name
// (outlook_container.cpp).
UnreadReason UnreadReasonOf(OutlookUnread problem);
