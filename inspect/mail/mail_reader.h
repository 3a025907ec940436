// Reads a file the way its content says it should be read, and hands on the
// texts in which reports are looked for, each with where it came from:
// - an mbox (it starts with a "From " line followed by header fields, or
//   with an mbox writer's "From " line): mail by mail, mboxo and mboxrd
//   alike (">From " loses one '>'); after the first, a mail begins at a
//   writer's "From " line after an empty line (mbox_framing.h); and an MMDF
//   mailbox (a first line of four ^A), whose mails stand between such lines;
// - a mail (it starts with RFC 5322 header fields, among them one every mail
//   program writes, such as From, Date or Received): .eml and Maildir files,
//   files without a suffix, and Apple Mail's .emlx (a first line of the
//   mail's size, the mail, a property list that is not read);
// - anything else: a plain text (a saved report, a chat log), passed on whole
//   as it is, BOM and UTF-16 included, for the report parser to read.
//
// In a mail (MIME, RFC 2045-2049, parameters after RFC 2231) the reader
// passes on text/* parts, and attachments of any type whose file name ends
// in ".txt", after undoing their transfer encoding (7bit, 8bit, binary,
// quoted-printable, base64) and charset (inspect/text/charset.h); text/html
// comes as the text a mail program shows. Other parts (images, PDFs,
// archives) are skipped without being decoded. message/rfc822 parts are read
// as mails in their turn, to kMostMailDepth levels, and so are the formats
// the containers read (container.h): Outlook items (.msg) and TNEF
// (winmail.dat) attached to a mail, and S/MIME's signed content.
// - an Outlook item: a file that starts with the compound file's signature
//   (.msg) or TNEF's (a saved winmail.dat), whatever its name: read whole
//   (up to kLargestOutlookItem) as one mail;
// - an Outlook data file (.pst, .ost: "!BDN" and the client's magic),
//   whatever its name: read by offset through End(ByteSource&), folder by
//   folder, each message a mail (or, fed whole and ended with End(), from
//   the bytes held, up to kLargestOutlookItem).
//
// The file comes in chunks of any size; memory stays bounded whatever its
// size: the reader holds at most one decoded text part of `largest_part`
// bytes, one line (or 64 KiB of a longer one), and the header fields it uses.
// Lines end in LF or CR LF in the file, or in a lone CR where its first line
// ends so.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/text/byte_source.h"
#include "inspect/text/work_budget.h"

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
  // most kMostRecipients: to whom the mail went.
  std::vector<std::string> recipients;
  static constexpr std::size_t kMostRecipients = 64;
  std::size_t mbox_line =
      0;  // line of the mbox "From " line that starts this mail; 0 outside mboxes
  std::size_t first_line = 0;  // file line on which the mail's header fields start
  // A message of an Outlook data file: its folder ("Inbox/Licences", a '/'
  // within a name written %2F) and its number among the folder's messages,
  // counted from 1; empty and 0 elsewhere.
  std::string folder;
  std::size_t folder_message = 0;
};

struct TextPart {
  // UTF-8 with LF line ends for the parts of a mail; a plain text file's
  // bytes as they are. Valid during the call only.
  std::string_view text;
  // file_lines[i]: the file line on which line i + 1 of `text` starts. Exact
  // where the transfer encoding keeps lines (7bit, 8bit, binary,
  // quoted-printable); for base64 parts every entry is the part's first body
  // line. Empty for a plain text file, whose line i is file line i. Use
  // FileLineOf rather than reading it.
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
};

// Something that could hold a report and was not read.
enum class UnreadReason {
  kPartTooLarge,        // a decoded text part, or a plain text file, over the size limit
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
  // by design (images, audio, video, fonts, office and PDF documents,
  // detached signatures).
  kNotRead,
};
// How many reasons there are: a new one is added last, and named here, with
// its words in inspect/present/formatting.h (kUnreadWords), whose size the
// compiler checks against this.
inline constexpr std::size_t kUnreadReasons = static_cast<std::size_t>(UnreadReason::kNotRead) + 1;

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Text(const TextPart& part) = 0;
  // `mail`: as in TextPart (null for a plain text file). `detail`: the
  // charset's name for kUnsupportedCharset, else the part's file name or,
  // without one, its media type (empty for a plain text file); for a part of
  // an Outlook item, TNEF or S/MIME, what in it was not read. `line`: the file line on which the
  // part's header fields start (1 for a plain text file).
  virtual void Unread(UnreadReason why, const MailOrigin* mail, std::string_view detail,
                      std::size_t line) = 0;
  // Around each mail of the file, not around forwarded ones: to count mails,
  // or to forget reports seen within one mail.
  virtual void MailStart(const MailOrigin& /*mail*/) {}
  virtual void MailEnd(const MailOrigin& /*mail*/) {}
};

enum class FileKind { kUndecided, kPlainText, kMail, kMbox, kOutlookItem, kPst };

class FileTextReader {
  class Impl;

 public:
  static constexpr std::size_t kLargestPart = std::size_t{1} << 20;
  static constexpr std::size_t kMostMailDepth = 8;        // message/rfc822 within message/rfc822
  static constexpr std::size_t kMostMultipartDepth = 32;  // multiparts within multiparts
  // The most bytes of an Outlook item read (a .msg file, or one attached):
  // the formats cannot be read in pieces.
  static constexpr std::size_t kLargestOutlookItem = std::size_t{64} << 20;

  // `largest_part`: the most bytes of one text part, after its transfer
  // encoding is undone (and of a plain text file). A reader made without a
  // sink is started before it is fed. `least_work`: the floor of a file's
  // work budget (work_budget.h); the tests make it small.
  explicit FileTextReader(std::size_t largest_part = kLargestPart,
                          std::uint64_t least_work = WorkBudget::kLeast);
  // Made, then started on `sink`.
  FileTextReader(TextSink& sink, std::size_t largest_part = kLargestPart,
                 std::uint64_t least_work = WorkBudget::kLeast);
  ~FileTextReader();
  FileTextReader(const FileTextReader&) = delete;
  FileTextReader& operator=(const FileTextReader&) = delete;

  // Begins a new file, whose texts go to `sink`: everything of the file
  // before, read to its end or not, is forgotten, while the buffers keep
  // their storage. A walk reads thousands of small files one after another
  // with one reader a thread, started for each.
  void Start(TextSink& sink);

  // The sink's calls are made from within Feed and End.
  void Feed(std::string_view bytes);
  // The end of the file: hands on what is still held. Nothing may be fed
  // after it until the next Start.
  void End();
  // The same, where `file` holds all of the file's bytes, of which those fed
  // are the start: an Outlook data file (kPst) is then read from `file` by
  // offset, whatever its size, and what was fed of it is not used. The
  // caller need feed such a file no further than its kind shows.
  void End(ByteSource& file);

  // What the file turned out to be; kUndecided until enough has been fed.
  FileKind kind() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// The file line on which line `line` (counted from 1) of `part.text` starts.
std::size_t FileLineOf(const TextPart& part, std::size_t line);
