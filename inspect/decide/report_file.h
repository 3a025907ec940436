// The one report a file holds, as show and compare read their operands and
// match its REPORT: a saved report, a mail with it (in its text, its HTML,
// an attachment, a forwarded mail), or standard input holding either.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "inspect/decide/inspection.h"
#include "inspect/read/file_texts.h"

// The report in the file `path`, decoded with `key`. A plain text is read as
// ParseReport reads it. In a mail or an mbox, every text part is searched;
// the same report found more than once (text and HTML, quoted again) is one.
// Throws InspectError, naming `path` as its source and the line of the file,
// when there is no report, or more than one, or it does not read or decode.
// `progress`, if any, is told how much of the file has been read as it goes.
NamedInspection InspectFile(const std::string& path, std::string_view key,
                            const BytesReadSoFar& progress = {});

// The same for standard input, named "standard input".
NamedInspection InspectStandardInput(std::istream& in, std::string_view key);
