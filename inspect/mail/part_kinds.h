// What a part that is not text is, by its media type and file name: kinds
// passed over by design, documents, RTF, and the names of archives.
#pragma once

#include <string_view>

// The closed list of kinds passed over without a word: images, audio,
// video, fonts, and the parts that hold no text by their nature (detached
// signatures, PGP/MIME's version part, a Mac file's resource fork). No
// typed report is in them. Any other part that is not read is named.
// `media_type` in lower case; `filename` UTF-8, empty without one.
bool SkippedByDesign(std::string_view media_type, std::string_view filename);

// The types of the parts that hold no text by their nature (a signature,
// PGP/MIME's version part, a resource fork): passed over even where their
// bytes are text, as an armoured signature's are.
bool HoldsNoTextByNature(std::string_view media_type);

// PDF, Word, Excel, PowerPoint, OOXML, OpenDocument, Visio and Apple's
// documents, by type or name: a hint the classifier asks where the bytes
// say nothing (content_kind.h), and such bytes are named as a document
// (UnreadReason::kDocumentNotRead). RTF is not among them (IsRtfDocument).
bool DocumentNotRead(std::string_view media_type, std::string_view filename);

// An RTF document by its type (application/rtf, text/rtf) or name (.rtf):
// read for its text through the outlook room's RTF reader.
bool IsRtfDocument(std::string_view media_type, std::string_view filename);

// A file name of an archive the archive container reads (.zip, .tar, .gz,
// .tgz, .tar.bz2, ...), in any case.
bool NamedLikeArchive(std::string_view filename);

// Whether bytes that neither their name nor their type call text are text
// all the same: a byte-order mark, or UTF-8 without control characters
// other than those of text, as far as the first kilobytes show.
bool LooksLikeText(std::string_view bytes);
