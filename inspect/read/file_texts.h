// A file, or standard input, fed through the mail reader in chunks: what it
// is (plain text, mail, mbox) is decided by its content, and memory stays
// bounded whatever its size.
#pragma once

#include <istream>

#include "inspect/mail/mail_reader.h"
#include "inspect/read/input_file.h"

// Feeds `file` to `reader`, which the caller has started, and ends it.
// Throws ReadError when a read fails, as every read of an InputFile does.
void FeedFile(InputFile& file, FileTextReader& reader);

// The same for a stream; ReadError when it could not be read.
void FeedStream(std::istream& in, FileTextReader& reader);
