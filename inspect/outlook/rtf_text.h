// RTF as Outlook stores a message's body, read for what its reader sees:
// the text, or, where the RTF encapsulates HTML ([MS-OXRTFEX], \fromhtml1),
// that HTML given back for the mail reader's HTML-to-text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "inspect/outlook/outlook_problem.h"

struct RtfReading {
  enum class Kind { kText, kHtml };
  Kind kind = Kind::kText;
  // UTF-8. For kText, lines end with LF (\par, \line); for kHtml, the HTML
  // as the RTF encapsulates it.
  std::string content;
  // Groups nested deeper than kMostRtfDepth: their content is not read;
  // bytes (\'hh) in a code page that cannot be read as ASCII (EBCDIC).
  OutlookProblems problems;
};

inline constexpr std::size_t kMostRtfDepth = 64;

// One pass over `rtf`, in time linear in its size: destinations that are no
// text (font, colour and style tables, pictures, objects, field instructions,
// those starting \*) are skipped; RTF's own characters are ASCII, whatever
// the code page; \'hh is read in the code page of \ansicpg (windows-1252
// by default); \uN is read, and the \ucN characters
// after it skipped. With \fromhtml1, the HTML is the text outside
// \htmlrtf ... \htmlrtf0 together with the \*\htmltag groups.
RtfReading ReadRtf(std::string_view rtf);
