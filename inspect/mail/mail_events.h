// The mail room's events: where a text came from (MailOrigin), the text
// handed on (TextPart), what could hold a report and was not read
// (UnreadReason), and the sink that takes them (TextSink). Every reader of
// the room produces them and the rooms above consume them; this file
// includes nothing of mail/.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where a text came from inside a file: the mail a vendor looks up in their
// mail program.
struct MailOrigin {
  // Header values, unfolded and trimmed; RFC 2047 encoded words of Subject
  // and From decoded to UTF-8 where their charset is one of ours.
  std::string date, from, subject, message_id;
  std::string in_reply_to;  // the first message id in In-Reply-To
  // The message ids in References, in order; for an Outlook item, its
  // references and the key of its conversation (outlook_container.h).
  std::vector<std::string> references;
  // The addresses in To and Cc (every such field), in ASCII lower case, at
  // most mail::kMostRecipients: to whom the mail went.
  std::vector<std::string> recipients;
  std::size_t mbox_line =
      0;  // line of the mbox "From " line that starts this mail; 0 outside mboxes
  std::size_t first_line = 0;  // file line on which the mail's header fields start
  // An entry of an archive saved on its own: its path there, and no number.
  // A message of an Outlook data file: its folder ("Inbox/Licences", a '/'
  // within a name written %2F) and its number among the folder's messages,
  // counted from 1; empty and 0 elsewhere.
  std::string folder;
  std::size_t folder_message = 0;
};

struct TextPart {
  // UTF-8 with LF line ends for the parts of a mail; a plain text file's
  // bytes as they are, but for an HTML page's, which come as the text a
  // browser shows. Valid during the call only.
  std::string_view text;
  // file_lines[i]: the file line on which line i + 1 of `text` starts. Exact
  // where the transfer encoding keeps lines (7bit, 8bit, binary,
  // quoted-printable); for base64 parts every entry is the part's first body
  // line. Empty for a plain text file, whose line i is file line i (but for
  // an HTML page's). Use FileLineOf rather than reading it.
  std::span<const std::size_t> file_lines;
  // The mail as it stands in the file (in an mbox, the one its "From " line
  // starts): what the vendor finds in their mail program. Null for a plain
  // text file.
  const MailOrigin* mail = nullptr;
  // The innermost mail holding the part: `mail` itself, or the forwarded
  // mail (message/rfc822) the part is in, whose origin names the licensee
  // who first wrote it.
  const MailOrigin* inner_mail = nullptr;
  std::size_t depth = 0;        // message/rfc822 levels between `mail` and the part
  std::string_view media_type;  // lower case, e.g. "text/plain"; empty for a plain text file
  std::string_view filename;    // the attachment's name (UTF-8), if it has one
  // The part's charset name when it is not one the reader decodes; its bytes
  // were then passed on as they are, ASCII letters and digits being the same
  // in nearly every charset mail programs use.
  std::string_view unknown_charset;
  // The part goes on in the next text: a text part too long to be held
  // whole comes in pieces, each cut just after a line end, the next
  // starting on the line that follows; its last piece, which may be empty,
  // has this false. Nothing else comes between the pieces of a part, so a
  // sink reads them as one text (a report may stand across a cut).
  bool continued = false;
};

// Something that could hold a report and was not read.
enum class UnreadReason {
  // A decoded part over the size limit that is not read in pieces (HTML, a
  // line longer than the limit, a text held by a container), or a plain
  // text file over it.
  kPartTooLarge,
  kBadBase64,           // a base64 text part that does not decode
  kUnsupportedCharset,  // a text part in a charset that cannot be read as ASCII (UTF-32, EBCDIC)
  kTooDeep,             // message/rfc822 or multipart nested deeper than the reader goes
  // An Outlook item (.msg), TNEF, S/MIME structure or archive, or a part of one (a
  // stream, an attachment, a property), that does not decode.
  kUndecodable,
  // A part of those formats over the size limit of its format: an Outlook
  // item over 64 MiB, a stream or a decompressed RTF body over theirs.
  kOverFormatLimit,
  // Compressed RTF whose CRC fails, or a TNEF attribute whose checksum does.
  kBadChecksum,
  // S/MIME enveloped-data: it cannot be read without the recipient's key;
  // an encrypted entry of an archive.
  kEncrypted,
  // A part, or an archive's entry, of a kind that is not read: no text, no
  // mail, no container holds it, and it is not one of the kinds passed over
  // by design (images, audio, video, fonts, detached signatures).
  kNotRead,
  // A document of a kind the tool does not read (Excel 97, PowerPoint 97,
  // Visio, Apple's), known by its bytes or, where they say nothing, its
  // type or name: content_kind.h.
  kDocumentNotRead,
};
// How many reasons there are: a new one is added last, and named here, with
// its words in inspect/present/formatting.h (kUnreadWords), whose size the
// compiler checks against this.
inline constexpr std::size_t kUnreadReasons =
    static_cast<std::size_t>(UnreadReason::kDocumentNotRead) + 1;

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Text(const TextPart& part) = 0;
  // A part not read. `mail`: as in TextPart. `detail`: the charset's name
  // for kUnsupportedCharset, else the part's file name or, without one, its
  // media type; for a part of an Outlook item, TNEF or S/MIME, what in it
  // was not read. `line`: the file line on which the part's header fields
  // start.
  virtual void Unread(UnreadReason why, const MailOrigin* mail, std::string_view detail,
                      std::size_t line) = 0;
  // A plain text file over the reader's limit: nothing of it is read, and
  // nothing more is told of it.
  virtual void PlainTextTooLarge() = 0;
  // The file was not read to its end, and what was not is named (a
  // compressed file that does not undo, or undoes past the file's work):
  // however little was found, it is no file without a report.
  virtual void NotWhole() {}
  // Around each mail of the file, not around forwarded ones: to count mails,
  // or to forget reports seen within one mail.
  virtual void MailStart(const MailOrigin& /*mail*/) {}
  virtual void MailEnd(const MailOrigin& /*mail*/) {}
};

// The file line on which line `line` (counted from 1) of `part.text` starts.
inline std::size_t FileLineOf(const TextPart& part, std::size_t line) {
  if (part.file_lines.empty() || line == 0) {
    return line;
  }
  return part.file_lines[std::min(line, part.file_lines.size()) - 1];
}
