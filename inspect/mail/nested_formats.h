// The seam through which the formats that hold other files hand them on:
// an archive's entries, an Outlook item's attachments, a .pst's. A reader
// of a container format never reads what it holds itself, nor calls
// another format's reader: it hands each file it holds to ReadPart, whose
// one classifier (content_kind.h) says what it is and whose one dispatch
// (content_container.cpp) reads it. The nesting is the files' own; the
// depth limits and the file's work budget bound it (mail_limits.h,
// container.h).
#pragma once

#include <string_view>

#include "inspect/mail/container.h"
#include "inspect/mail/content_kind.h"
#include "inspect/outlook/outlook_problem.h"

// Where a part stands, and what it says of itself.
struct PartPlace {
  ContentHints hints;
  // What it is named in what is unread: "forms.zip: request.docx".
  std::string_view where;
  // What its texts are named.
  std::string_view text_name;
  // TNEF as a MIME part carries the body and attachments of the mail it is
  // in; anywhere else it is a message of its own.
  bool tnef_of_mail = false;
  // A file of its own, not a part of one: an archive's entries are then
  // each a mail of its own, named by its path.
  bool whole_file = false;
};

// A part's bytes, all of them, read by what they are: a text, a mail, an
// archive, an Outlook item, a document; or passed over, or named.
void ReadPart(std::string_view bytes, const PartPlace& place, ContainerOutput& output);

// A part of `kind` that is not read, named with its reason (the table of
// kinds says which), as ReadPart names it.
void NamePart(ContentKind kind, const PartPlace& place, ContainerOutput& output);

// What the mail room calls a problem the outlook room's decoders name
// (outlook_container.cpp).
UnreadReason UnreadReasonOf(OutlookUnread problem);
