// RTF documents attached to a mail (application/rtf, text/rtf, a name
// ending in .rtf): a licensee may type a report into a request form saved
// as RTF. The body is read for what a word processor shows, through the
// outlook room's RTF reader (rtf_text.h), which reads Outlook's RTF bodies
// too: its text, or the HTML it encapsulates, is handed on as a text of
// the part. Groups nested too deep and bytes in a code page that cannot be
// read as ASCII are named. A part so named that is no RTF is read as the
// text it is, else named undecodable.
#pragma once

#include <cstddef>

#include "inspect/mail/container.h"
#include "inspect/mail/mail_limits.h"

// An RTF document's bytes read for its text through the outlook room's RTF
// reader: its text handed on named `filename`, its problems named within
// `where`. Bytes that are no RTF are read as the text they are, else named
// undecodable.
void ReadRtfDocument(std::string_view bytes, std::string_view filename, std::string_view where,
                     ContainerOutput& output);
