#include "inspect/mail/mail_reader.h"

#include <algorithm>
#include <string>

#include "inspect/mail/container.h"
#include "inspect/mail/file_kind.h"
#include "inspect/mail/kept.h"
#include "inspect/mail/line_splitter.h"
#include "inspect/mail/mbox_framing.h"
#include "inspect/mail/mime_structure.h"
#include "inspect/mail/outlook_container.h"
#include "inspect/mail/transfer_decoding.h"

// The conductor: what the file is decides how its bytes go on, a plain text
// whole to the sink, a mail or an mbox line by line through the mbox framing
// into the MIME structure.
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
    switch (state_.kind) {
      case FileKind::kUndecided:
        state_.pending->append(bytes);
        Become(state_.sniffer.Look(*state_.pending, false, largest_));
        return;
      case FileKind::kPlainText:
        KeepPlain(bytes);
        return;
      case FileKind::kMail:
      case FileKind::kMbox:
        state_.lines.Feed(bytes, *this);
        return;
      case FileKind::kOutlookItem:
      case FileKind::kPst:
        KeepItem(bytes);
        return;
    }
  }

  void End() {
    if (state_.kind == FileKind::kUndecided) {
      Become(state_.sniffer.Look(*state_.pending, true, largest_));
    }
    if (state_.kind == FileKind::kPlainText) {
      if (!state_.plain_too_large) {
        TextPart part;
        part.text = *state_.pending;
        Sink().Text(part);
      }
      state_.pending->clear();
      return;
    }
    if (state_.kind == FileKind::kOutlookItem) {
      ReadItem();
      return;
    }
    if (state_.kind == FileKind::kPst) {
      ReadHeldPst();
      return;
    }
    state_.lines.End(*this);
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
  friend class LineSplitter;  // hands on the lines: LineStart, LineRest

  // All that one file leaves behind: Start assigns a fresh value, so nothing
  // of one file reaches the next, while the buffers (Kept) keep their
  // storage for it.
  struct State {
    FileKind kind = FileKind::kUndecided;
    FileKindSniffer sniffer;
    // Before the kind is known, and for a plain text: the file's bytes.
    Kept<std::string> pending;
    bool plain_too_large = false;
    bool item_too_large = false;  // an Outlook item over kLargestOutlookItem
    std::size_t item_size = 0;    // the bytes of the item, held or not
    LineSplitter lines;
    bool rest_ignored = false;  // the line's start was a separator: its other pieces are not read
    bool after_empty = true;    // the line before was empty (or there was none)
    // An MMDF mailbox: a line of four ^A opens a mail or closes the open one.
    bool mmdf = false;
    bool mmdf_open = false;
    bool mmdf_from_line = false;  // the next line may be the From line Python's MMDF writes
    // An .emlx: the mail's bytes still to come after its size line; what
    // comes after them is Apple's property list, not the mail.
    bool emlx = false;
    std::size_t emlx_left = 0;
    MimeStructure mime;
    // The work the file may cost: what it holds, at every level, shares it.
    WorkBudget budget;
  };

  TextSink& Sink() const { return *sink_; }

  MimeReading Reading() {
    return MimeReading{Sink(),           largest_,      base64_, state_.lines.line_number(),
                       MailContainers(), &state_.budget};
  }

  void Become(FileKind kind) {
    state_.kind = kind;
    switch (kind) {
      case FileKind::kUndecided:
        return;
      case FileKind::kPlainText:
        if (state_.pending->size() > largest_) {
          PlainTooLarge();
        }
        return;
      case FileKind::kMail:
        state_.emlx = state_.sniffer.emlx();
        state_.emlx_left = state_.sniffer.emlx_size();
        if (!state_.emlx) {
          state_.mime.StartMail(0, Reading());
        }
        break;
      case FileKind::kMbox:
        state_.mmdf = state_.sniffer.mmdf();
        break;
      case FileKind::kOutlookItem:
      case FileKind::kPst:
        // The held bytes are the item's start (its signature decided).
        state_.item_size = state_.pending->size();
        return;
    }
    state_.lines.SetLineEnd(state_.sniffer.line_end());
    // The lines are read from the held bytes, whose storage then serves the
    // next file.
    state_.lines.Feed(*state_.pending, *this);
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
    Sink().Unread(UnreadReason::kPartTooLarge, nullptr, {}, 1);
  }

  // An Outlook item is read whole at the end: its bytes are held, up to the
  // limit; past it, none are.
  void KeepItem(std::string_view bytes) {
    state_.item_size += bytes.size();
    if (state_.item_too_large) {
      return;
    }
    if (state_.item_size > kLargestOutlookItem) {
      state_.item_too_large = true;
      state_.pending->clear();
      state_.pending->shrink_to_fit();
      return;
    }
    state_.pending->append(bytes);
  }

  void ReadItem() {
    MimeReading reading = Reading();
    reading.line = 1;  // a binary file has no lines: everything in it is on its first
    if (state_.item_too_large) {
      state_.mime.UnreadItem(UnreadReason::kOverFormatLimit,
                             "Outlook item of " + std::to_string(state_.item_size) + " bytes",
                             reading);
    } else {
      state_.mime.ReadItem(OutlookFileContainer(), *state_.pending, "Outlook item", reading);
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

  // The start of a line (all of it when `whole`): mbox separators and
  // boundaries first, then whatever the MIME structure makes of it.
  void LineStart(std::string_view line, bool whole) {
    MimeStructure& mime = state_.mime;
    if (state_.emlx && !EmlxLine(line)) {
      state_.rest_ignored = true;
      return;
    }
    const bool after_empty = state_.after_empty;
    state_.after_empty = line.empty();
    // Most lines of a mail file are those of attachments that are not read:
    // they matter only as boundaries or mbox separators.
    if (mime.skipping() &&
        (line.empty() || (line[0] != '-' && line[0] != 'F' && line[0] != '\x01'))) {
      return;
    }
    state_.rest_ignored = true;
    const MimeReading reading = Reading();
    if (state_.mmdf) {
      if (MmdfLine(line, reading)) {
        return;
      }
    } else if (state_.kind == FileKind::kMbox) {
      // The file's first line is its first mail's; after it, only an mbox
      // writer's "From " line after an empty one begins a mail.
      if (reading.line == 1 ? IsMboxSeparator(line)
                            : after_empty && line.starts_with("From ") && IsMboxPostmark(line)) {
        mime.EndMail(reading);
        mime.StartMail(reading.line, reading);
        return;
      }
      line = MboxUnquoted(line);
    }
    if (mime.Delimiter(line, reading)) {
      return;
    }
    state_.rest_ignored = false;
    mime.LineStart(line, whole, reading);
  }

  // An .emlx's line: its size line begins the mail, and the lines after
  // the mail's bytes are not read. Apple Mail writes LF line ends, one byte
  // each. Returns whether the line is the mail's.
  bool EmlxLine(std::string_view line) {
    if (state_.lines.line_number() == 1) {
      state_.mime.StartMail(0, Reading());
      return false;
    }
    if (state_.emlx_left == 0) {
      return false;
    }
    state_.emlx_left -= std::min(state_.emlx_left, line.size() + 1);
    return true;
  }

  // An MMDF mailbox's line: returns true when it was framing (a separator,
  // or the From line after an opening one), which is then not the mail's.
  bool MmdfLine(std::string_view& line, const MimeReading& reading) {
    MimeStructure& mime = state_.mime;
    if (line == kMmdfSeparator) {
      if (state_.mmdf_open) {
        mime.EndMail(reading);
      } else {
        mime.StartMail(reading.line, reading);
        state_.mmdf_from_line = true;
      }
      state_.mmdf_open = !state_.mmdf_open;
      return true;
    }
    const bool from_line = state_.mmdf_from_line;
    state_.mmdf_from_line = false;
    if (!state_.mmdf_open) {
      return true;  // between mails
    }
    if (from_line && IsMboxSeparator(line)) {
      mime.SkipMailLine(reading);
      return true;
    }
    line = MboxUnquoted(line);
    return false;
  }

  void LineRest(std::string_view piece, bool last) {
    if (state_.mime.skipping() || state_.rest_ignored) {
      return;
    }
    state_.mime.LineRest(piece, last, Reading());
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

void FileTextReader::End(ByteSource& file) {
  impl_->End(file);
}

FileKind FileTextReader::kind() const {
  return impl_->kind();
}

std::size_t FileLineOf(const TextPart& part, std::size_t line) {
  if (part.file_lines.empty() || line == 0) {
    return line;
  }
  return part.file_lines[std::min(line, part.file_lines.size()) - 1];
}
