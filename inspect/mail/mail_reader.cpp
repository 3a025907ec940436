#include "inspect/mail/mail_reader.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "inspect/mail/archive_container.h"
#include "inspect/mail/content.h"
#include "inspect/mail/content_kind.h"
#include "inspect/mail/file_kind.h"
#include "inspect/mail/html_text.h"
#include "inspect/mail/kept.h"
#include "inspect/mail/line_splitter.h"
#include "inspect/mail/mail_containers.h"
#include "inspect/mail/mailbox_framing.h"
#include "inspect/mail/mime_structure.h"
#include "inspect/mail/nested_formats.h"
#include "inspect/mail/outlook_container.h"
#include "inspect/mail/transfer_decoding.h"
#include "inspect/text/charset.h"
#include "inspect/text/encoding.h"

// The conductor: what the file is decides how its bytes go on, a plain text
// whole to the sink, a mail or an mbox line by line (MailLines) through its
// mailbox framing into the MIME structure.
class FileTextReader::Impl final {
 public:
  Impl(std::size_t largest_part, std::uint64_t least_work)
      : largest_(largest_part), least_work_(least_work) {}

  void Start(TextSink& sink) {
    sink_ = &sink;
    state_ = State();
    state_.budget = WorkBudget(0, least_work_);
  }

  FileKind kind() const { return state_.kind; }

  void Feed(std::string_view bytes) {
    state_.budget.AddInput(bytes.size());
    Take(bytes);
  }

  void ReadCompressed(Compression compression, const CompressedPull& pull) {
    std::uint64_t undone = 0;
    std::size_t line = 1;  // of the bytes undone, where the undoing stopped
    bool spent = false;
    const std::string problem = Uncompress(
        compression,
        [&] {
          const std::string_view bytes = pull();
          state_.budget.AddInput(bytes.size());
          return bytes;
        },
        [&](std::string_view bytes) {
          if (!state_.budget.Spend(bytes.size())) {
            spent = true;
            return false;
          }
          Take(bytes);
          undone += bytes.size();
          line += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
          // Past the limit a plain text is named too large whatever follows;
          // what is passed over or named is not undone further.
          return (state_.kind != FileKind::kPlainText || undone <= largest_) &&
                 state_.kind != FileKind::kPassedOver && state_.kind != FileKind::kNamed;
        });
    End();
    if (spent || !problem.empty()) {
      Sink().Unread(spent ? UnreadReason::kOverFormatLimit : UnreadReason::kUndecodable, nullptr,
                    spent ? "what it undoes into past " + std::to_string(undone) +
                                " bytes: " + std::string(WorkBudget::kSpent)
                          : problem,
                    line);
      Sink().NotWhole();
    }
  }

  void ReadArchiveFile(std::string_view first, const CompressedPull& more) {
    state_.kind = FileKind::kArchive;
    state_.content = MagicKindOf(first);
    state_.budget.AddInput(first.size());
    bool given = false;
    const CompressedPull pull = [&]() -> std::string_view {
      if (!given) {
        given = true;
        return first;
      }
      const std::string_view bytes = more();
      state_.budget.AddInput(bytes.size());
      return bytes;
    };
    MimeReading reading = Reading();
    reading.line = 1;  // a binary file has no lines: everything in it is on its first
    state_.mime.ReadProduced(RowOf(state_.content).name, reading, [&](ContainerOutput& output) {
      ::ReadArchiveFile(first, pull, output);
    });
  }

  // The file's bytes, or those undone from it, as they come. A mail or a
  // mailbox saved in UTF-16 (FileKindSniffer::is_utf16) is read as the
  // UTF-8 it stands for, its lines counted by UTF-16's line ends, as they
  // are in the file; a plain text goes on as its bytes are (the report
  // parser reads UTF-16).
  void Take(std::string_view bytes) {
    if (state_.utf16) {
      state_.utf8->clear();
      state_.utf16_stream.Append(*state_.utf8, bytes);
      FeedLines(*state_.utf8);
      return;
    }
    switch (state_.kind) {
      case FileKind::kUndecided:
        state_.pending->append(bytes);
        // A format's magic number decides before the lines are looked at.
        if (const ContentKind magic = MagicKindOf(*state_.pending);
            magic != ContentKind::kText && magic != ContentKind::kEmpty) {
          BecomeContent(magic);
          return;
        }
        if (state_.pending->size() >= kMagicBytes) {
          Become(state_.sniffer.Look(*state_.pending, false, largest_));
        }
        return;
      case FileKind::kPassedOver:
      case FileKind::kNamed:
        return;
      case FileKind::kPlainText:
        KeepPlain(bytes);
        return;
      case FileKind::kMail:
      case FileKind::kMbox:
        FeedLines(bytes);
        return;
      case FileKind::kOutlookItem:
      case FileKind::kPst:
      case FileKind::kArchive:
      case FileKind::kDocument:
        KeepItem(bytes);
        return;
    }
  }

  void End() {
    if (state_.kind == FileKind::kUndecided) {
      Become(state_.sniffer.Look(*state_.pending, true, largest_));
    }
    if (state_.utf16) {
      state_.utf8->clear();
      state_.utf16_stream.End(*state_.utf8);
      FeedLines(*state_.utf8);
    }
    if (state_.kind == FileKind::kPassedOver || state_.kind == FileKind::kNamed) {
      return;
    }
    if (state_.kind == FileKind::kPlainText) {
      if (!state_.plain_too_large) {
        HandOnPlain();
      }
      state_.pending->clear();
      return;
    }
    if (state_.kind == FileKind::kOutlookItem || state_.kind == FileKind::kArchive ||
        state_.kind == FileKind::kDocument) {
      ReadItem();
      return;
    }
    if (state_.kind == FileKind::kPst) {
      ReadHeldPst();
      return;
    }
    EndLines();
    state_.mime.EndMail(Reading());
  }

  void End(ByteSource& file) {
    if (state_.kind != FileKind::kPst) {
      End();
      return;
    }
    state_.pending->clear();
    state_.budget.Input(file.size());
    ReadPst(file);
  }

 private:
  // All that one file leaves behind: Start assigns a fresh value, so nothing
  // of one file reaches the next, while the buffers (Kept) keep their
  // storage for it.
  struct State {
    FileKind kind = FileKind::kUndecided;
    // A mail or a mailbox in UTF-16: the rest of its bytes go on as UTF-8,
    // a chunk at a time.
    bool utf16 = false;
    Utf16Stream utf16_stream;
    Kept<std::string> utf8;
    FileKindSniffer sniffer;
    // Before the kind is known, and for a plain text: the file's bytes.
    Kept<std::string> pending;
    bool plain_too_large = false;
    // A file read whole by what it is (an Outlook item, an archive, a
    // document): its kind, the most of it held, and whether it is over.
    ContentKind content = ContentKind::kText;
    std::size_t item_largest = 0;
    bool item_too_large = false;
    std::size_t item_size = 0;  // the bytes of the item, held or not
    LineSplitter lines;
    // The mailbox framing of a mail or an mbox, and the line begun.
    MailLines::Routing routing;
    MimeStructure mime;
    // The work the file may cost: what it holds, at every level, shares it.
    WorkBudget budget;
    // A plain text that is an HTML page: its text, and the file line of
    // each of its lines.
    ContentText html;
    Kept<std::vector<std::size_t>> html_lines;
  };

  TextSink& Sink() const { return *sink_; }

  // A plain text goes to the sink as it is; one that starts as an HTML
  // document (a page a mail program saved, whatever its name) as the text a
  // browser shows, each line with the file line it starts on: read with its
  // tags, a report in it would look malformed.
  void HandOnPlain() {
    TextPart part;
    const std::string_view bytes = *state_.pending;
    // Bytes whose lines said nothing and that are no text either (a
    // binary of no known start) are read by what they are: named.
    if (const ContentKind kind = ClassifyContent(bytes, true, {});
        !bytes.empty() && RowOf(kind).handling() != ContentHandling::kRead) {
      ReadWhole(kind, bytes);
      return;
    }
    if (!StartsAsHtml(bytes)) {
      part.text = bytes;
      Sink().Text(part);
      return;
    }
    const std::string_view html = WithoutUtf8ByteOrderMark(bytes);
    std::vector<std::size_t>& lines = *state_.html_lines;
    lines.resize(static_cast<std::size_t>(std::count(html.begin(), html.end(), '\n')) + 1);
    std::iota(lines.begin(), lines.end(), std::size_t{1});
    state_.html.Make(html, IsUtf8(html) ? Charset::kUtf8 : Charset::kWindows1252, true, lines, 1);
    part.text = state_.html.text();
    part.file_lines = state_.html.file_lines();
    Sink().Text(part);
  }

  MimeReading Reading() {
    return MimeReading{Sink(),           largest_,      base64_, state_.lines.line_number(),
                       MailContainers(), &state_.budget};
  }

  // A file known by its magic number: passed over, named at once, or held
  // to be read whole (an Outlook data file is read by offset).
  void BecomeContent(ContentKind kind) {
    state_.content = kind;
    switch (RowOf(kind).handling()) {
      case ContentHandling::kPassOver:
        state_.kind = FileKind::kPassedOver;
        state_.pending->clear();
        return;
      case ContentHandling::kName:
        state_.kind = FileKind::kNamed;
        ReadWhole(kind, *state_.pending);
        state_.pending->clear();
        return;
      case ContentHandling::kRead:
        break;
    }
    if (kind == ContentKind::kPst) {
      Become(FileKind::kPst);
      return;
    }
    state_.item_largest = LargestHeld(kind, largest_);
    Become(kind == ContentKind::kCompoundFile || kind == ContentKind::kTnef ? FileKind::kOutlookItem
           : RowOf(kind).reader == ContentReader::kArchive                  ? FileKind::kArchive
                                                                            : FileKind::kDocument);
  }

  // A whole file's bytes read by the one dispatch, as a part's are; a
  // binary file has no lines: everything in it is on its first. What is
  // not read is named after the file alone, and the file counts as named,
  // not as a file without a report. An Outlook item's problems are named
  // within "Outlook item", the rest's within the file alone.
  void ReadWhole(ContentKind kind, std::string_view bytes) {
    if (kind == ContentKind::kCompoundFile) {
      kind = ClassifyContent(bytes, true, {});
    }
    const ContentKindRow& row = RowOf(kind);
    if (row.handling() == ContentHandling::kPassOver) {
      return;
    }
    if (row.handling() == ContentHandling::kName) {
      Sink().Unread(row.reason, nullptr, row.name, 1);
      Sink().NotWhole();
      return;
    }
    MimeReading reading = Reading();
    reading.line = 1;
    const std::string_view where =
        kind == ContentKind::kOutlookItem || kind == ContentKind::kTnef ? "Outlook item" : "";
    state_.mime.ReadProduced(where.empty() ? row.name : where, reading,
                             [&](ContainerOutput& output) {
                               ReadPart(bytes, {{}, where, where, false, true}, output);
                             });
  }

  void Become(FileKind kind) {
    state_.kind = kind;
    switch (kind) {
      case FileKind::kUndecided:
      case FileKind::kPassedOver:
      case FileKind::kNamed:
        return;
      case FileKind::kPlainText:
        if (state_.pending->size() > largest_) {
          PlainTooLarge();
        }
        return;
      case FileKind::kMail:
        if (state_.sniffer.emlx()) {
          // The size line begins the mail, and the property list after its
          // bytes is not read.
          state_.routing.framing =
              MailboxFraming(MailboxFraming::Format::kEmlx, state_.sniffer.emlx_size());
        } else {
          state_.mime.StartMail(0, Reading());  // a mail alone: from the file's first line
        }
        break;
      case FileKind::kMbox:
        state_.routing.framing =
            MailboxFraming(state_.sniffer.mmdf()    ? MailboxFraming::Format::kMmdf
                           : state_.sniffer.babyl() ? MailboxFraming::Format::kBabyl
                                                    : MailboxFraming::Format::kMbox);
        break;
      case FileKind::kOutlookItem:
      case FileKind::kPst:
      case FileKind::kArchive:
      case FileKind::kDocument:
        // The held bytes are the item's start (its signature decided).
        state_.item_size = state_.pending->size();
        if (state_.item_largest == 0) {
          state_.item_largest = kLargestOutlookItem;
        }
        return;
    }
    state_.lines.SetLineEnd(state_.sniffer.line_end());
    // The lines are read from the held bytes (after a byte-order mark),
    // whose storage then serves the next file.
    if (state_.sniffer.is_utf16()) {
      state_.utf16 = true;
      state_.utf16_stream = state_.sniffer.utf16();
      FeedLines(state_.sniffer.utf8().substr(state_.sniffer.before_lines()));
    } else {
      FeedLines(std::string_view(*state_.pending).substr(state_.sniffer.before_lines()));
    }
    state_.pending->clear();
  }

  void KeepPlain(std::string_view bytes) {
    if (state_.plain_too_large) {
      return;
    }
    if (bytes.size() > largest_ - std::min(largest_, state_.pending->size())) {
      PlainTooLarge();
      return;
    }
    state_.pending->append(bytes);
  }

  void PlainTooLarge() {
    state_.plain_too_large = true;
    state_.pending->clear();
    state_.pending->shrink_to_fit();
    Sink().PlainTextTooLarge();
  }

  // An Outlook item is read whole at the end: its bytes are held, up to the
  // limit; past it, none are.
  void KeepItem(std::string_view bytes) {
    state_.item_size += bytes.size();
    if (state_.item_too_large) {
      return;
    }
    if (state_.item_size > state_.item_largest) {
      state_.item_too_large = true;
      state_.pending->clear();
      state_.pending->shrink_to_fit();
      return;
    }
    state_.pending->append(bytes);
  }

  void ReadItem() {
    if (state_.item_too_large) {
      MimeReading reading = Reading();
      reading.line = 1;  // a binary file has no lines: everything in it is on its first
      const std::string_view kind = state_.kind == FileKind::kOutlookItem
                                        ? std::string_view("Outlook item")
                                        : RowOf(state_.content).name;
      state_.mime.UnreadItem(
          UnreadReason::kOverFormatLimit,
          std::string(kind) + " of " + std::to_string(state_.item_size) + " bytes", reading);
    } else {
      ReadWhole(state_.content, *state_.pending);
    }
    state_.pending->clear();
  }

  // An Outlook data file fed whole (standard input, a small file read at
  // once): read from the bytes held, when they are all there.
  void ReadHeldPst() {
    if (state_.item_too_large) {
      MimeReading reading = Reading();
      reading.line = 1;
      state_.mime.UnreadItem(UnreadReason::kOverFormatLimit,
                             "Outlook data file of " + std::to_string(state_.item_size) +
                                 " bytes, not read from a file",
                             reading);
    } else {
      MemoryBytes bytes(*state_.pending);
      ReadPst(bytes);
    }
    state_.pending->clear();
  }

  void ReadPst(ByteSource& file) {
    MimeReading reading = Reading();
    reading.line = 1;  // a binary file has no lines: everything in it is on its first
    state_.mime.ReadProduced("Outlook data file", reading,
                             [&](ContainerOutput& output) { ReadPstFile(file, output); });
  }

  // A mail's or an mbox's bytes, cut into lines that go through the mailbox
  // framing into the MIME structure.
  void FeedLines(std::string_view bytes) {
    MimeReading reading = Reading();
    MailLines lines(state_.mime, state_.routing, reading, true);
    state_.lines.Feed(bytes, lines);
  }

  // The file's last line, if it has no line end, and a line the framing
  // still held.
  void EndLines() {
    MimeReading reading = Reading();
    MailLines lines(state_.mime, state_.routing, reading, true);
    state_.lines.End(lines);
    lines.End();
  }

  TextSink* sink_ = nullptr;
  std::size_t largest_;
  std::uint64_t least_work_;
  // Not of a file: reset at the start of each base64 part, and made once, as
  // it holds an OpenSSL context.
  Base64Decoder base64_;
  State state_;
};

FileTextReader::FileTextReader(std::size_t largest_part, std::uint64_t least_work)
    : impl_(std::make_unique<Impl>(largest_part, least_work)) {}

FileTextReader::FileTextReader(TextSink& sink, std::size_t largest_part, std::uint64_t least_work)
    : FileTextReader(largest_part, least_work) {
  Start(sink);
}

FileTextReader::~FileTextReader() = default;

void FileTextReader::Start(TextSink& sink) {
  impl_->Start(sink);
}

void FileTextReader::Feed(std::string_view bytes) {
  impl_->Feed(bytes);
}

void FileTextReader::End() {
  impl_->End();
}

void FileTextReader::ReadCompressed(Compression compression, const CompressedPull& pull) {
  impl_->ReadCompressed(compression, pull);
}

void FileTextReader::ReadArchiveFile(std::string_view first, const CompressedPull& more) {
  impl_->ReadArchiveFile(first, more);
}

void FileTextReader::End(ByteSource& file) {
  impl_->End(file);
}

FileKind FileTextReader::kind() const {
  return impl_->kind();
}
