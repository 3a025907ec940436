// The limits of the mail room, each named once: what one file may make the
// readers hold, and how deep what it holds may nest. Every file of mail/ may
// include this one; it includes nothing of mail/.
//
// A limit that belongs to one file's job alone stays with that job: a long
// line's pieces (LineSplitter::kLinePiece), one header field
// (HeaderFields::kLongestField), the first bytes a container is shown
// (Container::kFirstBytes), the parameters of one field and the length of an
// encoded word (header_fields.cpp).
#pragma once

#include <cstddef>

namespace mail {

// The most bytes of one text part after its transfer encoding is undone, and
// of a plain text file: the reader's default (FileTextReader::kLargestPart).
inline constexpr std::size_t kLargestPart = std::size_t{1} << 20;

// message/rfc822 within message/rfc822, every mail a container opens and
// every entity read within another counted as a level (mime_structure.h).
inline constexpr std::size_t kMostMailDepth = 8;
// Multiparts within multiparts.
inline constexpr std::size_t kMostMultipartDepth = 32;

// The addresses of To and Cc kept of one mail: enough for any thread's
// replies.
inline constexpr std::size_t kMostRecipients = 64;

// The most bytes of an Outlook item read (a .msg or TNEF file, or one
// attached, and an Outlook data file attached or fed whole): the formats
// cannot be read in pieces.
inline constexpr std::size_t kLargestOutlookItem = std::size_t{64} << 20;
// The most bytes of an opaque S/MIME structure: a signed mail carries its
// attachments inside it, so it is not cut at the size of a text part.
inline constexpr std::size_t kLargestSignedBody = std::size_t{64} << 20;
// The most bytes of an attached RTF document, read whole from memory: its
// pictures are written in it as hexadecimal.
inline constexpr std::size_t kLargestRtfDocument = std::size_t{64} << 20;
// The most bytes of a document (PDF, OOXML, OpenDocument, Word) read whole
// from memory for its text.
inline constexpr std::size_t kLargestDocument = std::size_t{64} << 20;
// The most bytes of an attached archive, read whole from memory.
inline constexpr std::size_t kLargestArchive = std::size_t{64} << 20;
// The most bytes of a mail held from an archive's entry: its attachments are
// in it.
inline constexpr std::size_t kLargestArchivedMail = std::size_t{64} << 20;
// The most bytes expanded from one attached archive, all levels together: a
// zip bomb is named, not inflated.
inline constexpr std::size_t kLargestExpansion = std::size_t{256} << 20;
// An archive within an archive within an archive, and no deeper.
inline constexpr std::size_t kMostArchiveDepth = 3;

}  // namespace mail
