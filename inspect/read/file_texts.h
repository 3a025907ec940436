// A file, or standard input, read through the mail reader in chunks: what it
// is (plain text, mail, mbox) is decided by its content, and memory stays
// bounded whatever its size.
#pragma once

#include <istream>

#include "inspect/mail/mail_reader.h"
#include "inspect/read/input_file.h"

// Hands the texts of `file` to `sink`. Throws ReadError when a read fails.
void ReadTexts(InputFile& file, TextSink& sink);

// The same for a stream. Returns false when the stream could not be read.
bool ReadTexts(std::istream& in, TextSink& sink);
