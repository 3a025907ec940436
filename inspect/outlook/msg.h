// Outlook's .msg files ([MS-OXMSG]): a message stored in a compound file,
// read into an OutlookMessage with its attachments and embedded messages.
#pragma once

#include <string_view>

#include "inspect/outlook/outlook_message.h"
#include "inspect/text/work_budget.h"

// The message `bytes` holds. A file that is not a compound file, or one
// without a message's property stream, comes back with nothing but its
// problem (kNotReadable); parts that cannot be
// read (a broken chain, a stream over the limits, embedded messages deeper
// than kMostOutlookDepth) are named in the problems of the message they are
// in, by their path of storages and streams. The file's bytes and the
// streams read are taken from `work`; what is past it is named (kTooLarge).
OutlookMessage ReadMsg(std::string_view bytes, WorkBudget& work);
// The same, with a budget of its own: the file's alone.
OutlookMessage ReadMsg(std::string_view bytes);
