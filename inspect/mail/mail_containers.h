// The containers the mail reader knows, in the order it asks them: the one
// file that knows them all. Whoever builds a reader hands them to the MIME
// structure (MimeReading::containers), which knows only the interface
// (container.h).
#pragma once

#include <span>

#include "inspect/mail/container.h"

// The containers the reader knows, asked in this order.
std::span<const Container* const> MailContainers();
