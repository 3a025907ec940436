#include "inspect/mail/outlook_container.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "base/hex.h"
#include "inspect/mail/file_kind.h"
#include "inspect/mail/header_fields.h"
#include "inspect/mail/html_text.h"
#include "inspect/mail/mail_limits.h"
#include "inspect/mail/nested_formats.h"
#include "inspect/mail/part_kinds.h"
#include "inspect/outlook/cfb.h"
#include "inspect/outlook/msg.h"
#include "inspect/outlook/outlook_message.h"
#include "inspect/outlook/pst.h"
#include "inspect/outlook/tnef.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/charset.h"
#include "inspect/text/within.h"

// The outlook room keeps limits of its own, below this room and blind to
// it; where they are the mail room's, they must not drift apart: a message
// read from an Outlook item must be as whole as the item the mail room
// holds for it, and as deep and with as many recipients as a MIME mail.
static_assert(CompoundFile::kLargestFile == mail::kLargestOutlookItem);
static_assert(kLargestTnef == mail::kLargestOutlookItem);
static_assert(kMostPstMessageBytes == mail::kLargestOutlookItem);
static_assert(kMostOutlookDepth == mail::kMostMailDepth);
static_assert(kMostRecipients == mail::kMostRecipients);

UnreadReason UnreadReasonOf(OutlookUnread problem) {
  switch (problem) {
    case OutlookUnread::kTooLarge:
      return UnreadReason::kOverFormatLimit;
    case OutlookUnread::kTooDeep:
      return UnreadReason::kTooDeep;
    case OutlookUnread::kBadChecksum:
      return UnreadReason::kBadChecksum;
    case OutlookUnread::kUnsupportedCharset:
      return UnreadReason::kUnsupportedCharset;
    case OutlookUnread::kNotReadable:
    case OutlookUnread::kBrokenChain:
    case OutlookUnread::kBrokenDirectory:
    case OutlookUnread::kBadProperties:
    case OutlookUnread::kBrokenTree:
      break;
  }
  return UnreadReason::kUndecodable;
}

namespace {

// Where a problem stands: one without detail is all of `where`.
std::string ProblemAt(std::string_view where, std::string_view detail) {
  return detail.empty() ? std::string(where) : Within(where, detail);
}

// Whether two bodies' texts are the same but for their spaces and line
// ends: a plain body and the HTML or RTF it was made from.
bool SameButForSpace(std::string_view a, std::string_view b) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t i = 0, j = 0;
  while (true) {
    while (i < a.size() && space(a[i])) {
      ++i;
    }
    while (j < b.size() && space(b[j])) {
      ++j;
    }
    if (i == a.size() || j == b.size()) {
      return i == a.size() && j == b.size();
    }
    if (a[i++] != b[j++]) {
      return false;
    }
  }
}

class MessageReader {
 public:
  explicit MessageReader(ContainerOutput& output) : output_(output) {}

  // An Outlook item's bytes (a compound file, or TNEF) as a mail of its own.
  void Item(std::string_view bytes, std::string_view where) {
    if (Spent(where)) {
      return;
    }
    InMail([&](MailOrigin& origin) {
      WorkBudget& work = output_.budget();
      const OutlookMessage message =
          IsCompoundFileStart(bytes) ? ReadMsg(bytes, work) : ReadTnef(bytes, work);
      FillOrigin(message, origin);
      Contents(message, where);
    });
  }

  // Begins a mail, has `fill` fill it unless it is deeper than is read
  // (then BeginMail names it), and ends it either way: a refused mail gives
  // its level back, so that what follows it is read at its own depth.
  template <typename Fill>
  void InMail(Fill&& fill) {
    if (MailOrigin* origin = output_.BeginMail()) {
      fill(*origin);
    }
    output_.EndMail();
  }

  // An Outlook data file: each message a mail of its own, named by its
  // folder and number ("Inbox/Licences:#3"), in `where` when it is within
  // another file.
  void Pst(ByteSource& file, std::string_view where) {
    struct Visitor final : PstVisitor {
      MessageReader& reader;
      std::string_view where;
      Visitor(MessageReader& r, std::string_view w) : reader(r), where(w) {}

      std::string Place(std::string_view folder, std::size_t number) const {
        std::string place = std::string(folder);
        if (number > 0) {
          place += ":#" + std::to_string(number);
        }
        return Within(where, place);
      }

      void Message(std::string_view folder, std::size_t number, OutlookMessage&& message) override {
        reader.InMail([&](MailOrigin& origin) {
          FillOrigin(message, origin);
          origin.folder = std::string(folder);
          origin.folder_message = number;
          reader.Contents(message, Place(folder, number));
        });
      }

      // In a mail of its own, so that what follows is not read as within it.
      void Problem(std::string_view folder, const OutlookProblem& problem) override {
        reader.InMail([&](MailOrigin& origin) {
          origin.folder = std::string(folder);
          const std::string place = Place(folder, 0);
          reader.output_.Unread(
              UnreadReasonOf(problem.reason),
              ProblemAt(place.empty() ? "Outlook data file" : place, problem.detail));
        });
      }
    } visitor(*this, where);
    ReadPst(file, visitor, output_.budget());
  }

  // TNEF that carries the body and attachments of the mail it is in.
  void Tnef(std::string_view bytes, std::string_view where) {
    if (!Spent(where)) {
      Contents(ReadTnef(bytes, output_.budget()), where);
    }
  }

  // Whether the file's work is spent: then what is at `where`, and the rest
  // this reader would read, is named once and not read.
  bool Spent(std::string_view where) {
    if (!output_.budget().spent()) {
      return false;
    }
    if (!spent_named_) {
      spent_named_ = true;
      output_.Unread(UnreadReason::kOverFormatLimit,
                     Within(where, "and what follows it: " + std::string(WorkBudget::kSpent)));
    }
    return true;
  }

  // An attachment's bytes, read by what they are, as every part is: the
  // file's work is asked first, so that what is past it is named once.
  void Attached(std::string_view bytes, std::string_view media_type, std::string_view name,
                std::string_view where) {
    if (!Spent(where)) {
      ReadPart(bytes, {{media_type, name}, where, name, false, false}, output_);
    }
  }

 private:
  static void FillOrigin(const OutlookMessage& message, MailOrigin& origin) {
    origin.date = MailDateOf(message.sent_time.empty() ? message.delivery_time : message.sent_time);
    if (message.sender_address.empty()) {
      origin.from = message.sender_name;
    } else if (message.sender_name.empty() || message.sender_name == message.sender_address) {
      origin.from = "<" + message.sender_address + ">";
    } else {
      origin.from = message.sender_name + " <" + message.sender_address + ">";
    }
    origin.subject = message.subject;
    origin.message_id = std::string(TrimWhitespace(message.message_id));
    const std::vector<std::string> replied = MessageIds(message.in_reply_to);
    origin.in_reply_to =
        replied.empty() ? std::string(TrimWhitespace(message.in_reply_to)) : replied.front();
    origin.references = MessageIds(message.references);
    // As the header fields' are: in ASCII lower case, at most so many.
    for (const std::string& recipient : message.recipients) {
      if (origin.recipients.size() >= mail::kMostRecipients) {
        break;
      }
      origin.recipients.push_back(ascii::Lower(TrimWhitespace(recipient)));
    }
    // Outlook's own thread: the messages of one conversation share the
    // index's header block, whether or not they carry Internet ids.
    std::string key = ConversationKey(message.conversation_index);
    if (!key.empty()) {
      origin.references.push_back(std::move(key));
    }
  }

  void Contents(const OutlookMessage& message, std::string_view where) {
    for (const OutlookProblem& problem : message.problems) {
      output_.Unread(UnreadReasonOf(problem.reason), ProblemAt(where, problem.detail));
    }
    // The 8-bit bodies in a code page we do not decode came as they are.
    const std::string charset = message.unknown_code_page == 0
                                    ? std::string("utf-8")
                                    : "windows-" + std::to_string(message.unknown_code_page);
    // The body in each form it has, the one it was written in first (what
    // Outlook shows): a plain body of one line beside the HTML that holds
    // the report must not hide it. A form whose text is that of one read
    // already, but for spaces, is not read again (the same report in two
    // forms would be one all the same).
    const auto bytes = [](const std::optional<std::string>& body) {
      return body ? std::string_view(*body) : std::string_view();
    };
    const bool rtf_html = message.rtf_html.has_value();
    const ContainedText forms[] = {
        {bytes(message.body_text), charset, "text/plain", ""},
        {bytes(message.body_html), charset, "text/html", ""},
        {bytes(rtf_html ? message.rtf_html : message.rtf_text), "utf-8",
         rtf_html ? "text/html" : "text/plain", ""},
    };
    std::array<std::size_t, std::size(forms)> order = {0, 1, 2};
    const std::size_t native = message.native_body == mapi::kNativeHtml  ? 1
                               : message.native_body == mapi::kNativeRtf ? 2
                                                                         : 0;
    std::rotate(order.begin(), order.begin() + native, order.begin() + native + 1);
    std::vector<std::string> read;  // the text of each form read
    for (const std::size_t form : order) {
      const ContainedText& body = forms[form];
      if (body.bytes.empty()) {
        continue;
      }
      std::string text =
          body.media_type == "text/html" ? TextFromHtml(body.bytes) : std::string(body.bytes);
      const auto same = [&](const std::string& before) { return SameButForSpace(before, text); };
      if (std::none_of(read.begin(), read.end(), same)) {
        read.push_back(std::move(text));
        output_.Text(body);
      }
    }
    for (std::size_t i = 0; i < message.attachments.size(); ++i) {
      const OutlookAttachment& attachment = message.attachments[i];
      const std::string name =
          attachment.name.empty() ? "attachment " + std::to_string(i + 1) : attachment.name;
      const std::string inner = Within(where, name);
      if (attachment.message) {
        InMail([&](MailOrigin& origin) {
          FillOrigin(*attachment.message, origin);
          Contents(*attachment.message, inner);
        });
      } else if (!attachment.bytes.empty()) {
        Attached(attachment.bytes, ascii::Lower(attachment.mime_type), attachment.name, inner);
      }
    }
  }

  ContainerOutput& output_;
  bool spent_named_ = false;
};

}  // namespace

void ReadOutlookItem(std::string_view bytes, std::string_view where, ContainerOutput& output) {
  MessageReader(output).Item(bytes, where);
}

void ReadTnefOfMail(std::string_view bytes, std::string_view where, ContainerOutput& output) {
  MessageReader(output).Tnef(bytes, where);
}

void ReadPstBytes(std::string_view bytes, std::string_view where, ContainerOutput& output) {
  MessageReader reader(output);
  if (!reader.Spent(where)) {
    MemoryBytes file(bytes);
    reader.Pst(file, where);
  }
}

void ReadPstFile(ByteSource& file, ContainerOutput& output) {
  MessageReader(output).Pst(file, "");
}

std::string MailDateOf(std::string_view time) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char zone[4] = {};
  const std::string text(time);
  if (text.size() != 23 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %3s", &year, &month, &day, &hour, &minute,
                  &second, zone) != 7 ||
      std::string_view(zone) != "UTC" || month < 1 || month > 12 || day < 1 || day > 31) {
    return "";
  }
  // Days since 1970-01-01 of the civil date (the proleptic Gregorian
  // calendar), for the day of the week.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const long long days = static_cast<long long>(era) * 146097 + day_of_era - 719468;
  constexpr const char* kWeekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const long long weekday = ((days % 7) + 7) % 7;
  char out[40];
  std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d +0000", kWeekdays[weekday], day,
                kMonths[month - 1], year, hour, minute, second);
  return out;
}

std::string ConversationKey(std::string_view index) {
  constexpr std::size_t kHeaderBlock = 22;
  if (index.size() < kHeaderBlock) {
    return "";
  }
  const auto* block = reinterpret_cast<const std::uint8_t*>(index.data());
  // Appended in turn: GCC 12 at -O3 takes `"<" + std::string&&` for an
  // overlapping copy (-Wrestrict), which -Werror makes a failed build.
  std::string key = "<";
  key += HexUpper(std::span(block, kHeaderBlock));
  key += "@conversation-index>";
  return key;
}
