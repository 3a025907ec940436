// What a FileTextReader hands on, written down, so that tests compare runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "inspect/mail/mail_reader.h"

// Writes down what a FileTextReader hands to its sink, so that two runs can be compared with ==.
// ReadFile sets up a RecordingSink and a reader, feeds the bytes, ends the file and only then asks
// for the kind; the sink copies each call's data into the Recording. Calls of different sorts go
// into separate lists, and "order" keeps how they followed each other. The functions at the end
// build UTF-16 and base64 input and give reasons the names used in expectations.
struct RecordedText {
  std::string text;
  std::vector<std::size_t> file_lines;
  std::size_t depth = 0;
  bool in_mail = false;
  std::string inner_subject;  // of part.inner_mail
  std::string media_type;
  std::string filename;
  std::string unknown_charset;
  // True when more pieces of the same part follow; the last piece has false.
  bool continued = false;

  // Defaulted, so a field added above is compared without further work.
  bool operator==(const RecordedText&) const = default;
};

// RecordingSink fills this by position in braces, so the order of the fields matters.
struct RecordedUnread {
  UnreadReason why;
  std::string detail;
  std::size_t line = 0;

  bool operator==(const RecordedUnread&) const = default;
};

struct Recording {
  FileKind kind = FileKind::kUndecided;
  std::vector<RecordedText> texts;
  std::vector<RecordedUnread> unread;
  std::vector<MailOrigin> mails;   // at MailEnd
  std::vector<std::string> order;  // "start", "text", "unread", "end", as they came

  // Written out because mails are compared field by field: a field added to MailOrigin counts only
  // once it is named in the lambda.
  bool operator==(const Recording& other) const {
    const auto same_mail = [](const MailOrigin& a, const MailOrigin& b) {
      return a.date == b.date && a.from == b.from && a.subject == b.subject &&
             a.message_id == b.message_id && a.in_reply_to == b.in_reply_to &&
             a.references == b.references && a.mbox_line == b.mbox_line &&
             a.first_line == b.first_line;
    };
    // The sizes are compared first, as std::equal with three iterators reads as many elements of
    // the other list as this one has.
    return kind == other.kind && texts == other.texts && unread == other.unread &&
           order == other.order && mails.size() == other.mails.size() &&
           std::equal(mails.begin(), mails.end(), other.mails.begin(), same_mail);
  }
};

// Holds a reference, so the Recording must outlive the sink.
class RecordingSink : public TextSink {
 public:
  explicit RecordingSink(Recording& recording) : recording_(recording) {}

  void Text(const TextPart& part) override {
    RecordedText text;
    text.text = part.text;
    text.file_lines.assign(part.file_lines.begin(), part.file_lines.end());
    text.depth = part.depth;
    text.in_mail = part.mail != nullptr;
    // No inner mail and an inner mail without a subject are recorded alike.
    text.inner_subject = part.inner_mail != nullptr ? part.inner_mail->subject : "";
    text.media_type = part.media_type;
    text.filename = part.filename;
    text.unknown_charset = part.unknown_charset;
    text.continued = part.continued;
    recording_.texts.push_back(std::move(text));
    recording_.order.push_back("text");
  }
  // The mail is not recorded, so a difference in it alone goes unnoticed.
  void Unread(UnreadReason why, const MailOrigin* /*mail*/, std::string_view detail,
              std::size_t line) override {
    recording_.unread.push_back({why, std::string(detail), line});
    recording_.order.push_back("unread");
  }
  // Recorded as a part too large on the file's first line, with no detail.
  void PlainTextTooLarge() override {
    recording_.unread.push_back({UnreadReason::kPartTooLarge, "", 1});
    recording_.order.push_back("unread");
  }
  void MailStart(const MailOrigin& /*mail*/) override { recording_.order.push_back("start"); }
  // Mails are listed in the order they end; one that started but did not end shows only as a
  // "start" in the order.
  void MailEnd(const MailOrigin& mail) override {
    recording_.mails.push_back(mail);
    recording_.order.push_back("end");
  }

 private:
  Recording& recording_;
};

// Reads `bytes` fed in chunks of `chunk` bytes (all at once when 0).
inline Recording ReadFile(std::string_view bytes, std::size_t chunk = 0,
                          std::size_t largest_part = FileTextReader::kLargestPart) {
  Recording recording;
  RecordingSink sink(recording);
  FileTextReader reader(sink, largest_part);
  if (chunk == 0) {
    reader.Feed(bytes);
  } else {
    // substr shortens the last chunk: 10 bytes in chunks of 4 are fed as 4, 4 and 2. With no
    // bytes, Feed is not called at all.
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
      reader.Feed(bytes.substr(at, chunk));
    }
  }
  // Must come before kind(): a short file can stay undecided until its end.
  reader.End();
  recording.kind = reader.kind();
  return recording;
}

// `text` in UTF-16 after its byte-order mark, as Notepad saves it.
inline std::string Utf16(std::u16string_view text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  // A character beyond 16 bits is already two units in the view, so each unit is written by
  // itself: 0x00E9 becomes E9 00, or 00 E9 in big-endian.
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// `bytes` in base64, as a mail program writes a part's body; with a
// `line_end`, in lines of 76 characters, as RFC 2045 has them.
inline std::string Base64(std::string_view bytes, std::string_view line_end = "") {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // Bytes past the end count as 0. The cast keeps a byte over 0x7F from being sign-extended
      // into the rest of the group.
      group = group << 8 | (at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // With one byte left, two digits and "==" are written; with two, three digits and "=". So
      // "M" (0x4D) gives 19 and 16, which is "TQ==".
      out.push_back(i <= bytes.size() - at ? kDigits[group >> (18 - 6 * i) & 63] : '=');
    }
    // A line is 19 groups of 4 characters, or 57 bytes; a shorter last line gets no line end.
    if (!line_end.empty() && (at / 3) % 19 == 18) {
      out += line_end;
    }
  }
  return out;
}

// A reason as the tests' expectations name it.
inline std::string ReasonName(UnreadReason why) {
  // These names are compared with the words after "unread" in the ".expect" files, so both must
  // change together.
  switch (why) {
    case UnreadReason::kPartTooLarge:
      return "part_too_large";
    case UnreadReason::kBadBase64:
      return "bad_base64";
    case UnreadReason::kUnsupportedCharset:
      return "unsupported_charset";
    case UnreadReason::kTooDeep:
      return "too_deep";
    case UnreadReason::kUndecodable:
      return "undecodable";
    case UnreadReason::kOverFormatLimit:
      return "over_format_limit";
    case UnreadReason::kBadChecksum:
      return "bad_checksum";
    case UnreadReason::kEncrypted:
      return "encrypted";
    case UnreadReason::kNotRead:
      return "not_read";
    case UnreadReason::kDocumentNotRead:
      return "document_not_read";
  }
  return "?";
}
