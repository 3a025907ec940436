#include "inspect/mail/rtf_container.h"

#include <string>

#include "inspect/mail/nested_formats.h"
#include "inspect/mail/part_kinds.h"
#include "inspect/outlook/rtf_text.h"
#include "inspect/text/within.h"

namespace {

// RTF starts "{\rtf" (its header group); what a writer puts
// before it is at most blanks, which are no text of the document. Empty
// when `bytes` are no RTF.
std::string_view RtfFrom(std::string_view bytes) {
  const std::size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || !bytes.substr(start).starts_with("{\\rtf")) {
    return {};
  }
  return bytes.substr(start);
}

}  // namespace

void ReadRtfDocument(std::string_view bytes, std::string_view filename, std::string_view where,
                     ContainerOutput& output) {
  if (bytes.empty()) {
    return;
  }
  // One pass over its bytes.
  if (!output.budget().Spend(bytes.size())) {
    output.Unread(UnreadReason::kOverFormatLimit, Within(where, WorkBudget::kSpent));
    return;
  }
  const std::string_view rtf = RtfFrom(bytes);
  if (rtf.empty()) {
    if (LooksLikeText(bytes)) {
      output.Text({bytes, "", "text/plain", filename});
    } else {
      output.Unread(UnreadReason::kUndecodable, Within(where, "not RTF"));
    }
    return;
  }
  const RtfReading reading = ReadRtf(rtf);
  for (const OutlookProblem& problem : reading.problems) {
    output.Unread(UnreadReasonOf(problem.reason), Within(where, problem.detail));
  }
  const bool html = reading.kind == RtfReading::Kind::kHtml;
  output.Text({reading.content, "utf-8", html ? "text/html" : "text/plain", filename});
}
