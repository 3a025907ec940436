// What every Outlook fuzz target checks of a message it read, whatever the
// format: it traps when a problem names nothing, embedded messages go deeper
// than the limit, or an attachment is larger than the input it came from
// (nothing of a stream is invented).
#pragma once

#include <cstddef>

#include "inspect/outlook/outlook_message.h"

inline void Require(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

inline void CheckOutlookMessage(const OutlookMessage& message, std::size_t depth,
                                std::size_t input_size) {
  Require(depth <= kMostOutlookDepth);
  for (const OutlookProblem& problem : message.problems) {
    Require(!problem.detail.empty());
  }
  for (const OutlookAttachment& attachment : message.attachments) {
    Require(attachment.bytes.size() <= input_size);
    if (attachment.message) {
      CheckOutlookMessage(*attachment.message, depth + 1, input_size);
    }
  }
}
