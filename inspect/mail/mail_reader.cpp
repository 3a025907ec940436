#include "inspect/mail/mail_reader.h"

#include <algorithm>
#include <span>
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
  explicit Impl(std::size_t largest_part) : largest_(largest_part), containers_(MailContainers()) {}

  void Start(TextSink& sink) {
    sink_ = &sink;
    state_ = State();
  }

  FileKind kind() const { return state_.kind; }

  void Feed(std::string_view bytes) {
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
    state_.lines.End(*this);
    state_.mime.EndMail(Reading());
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
    MimeStructure mime;
  };

  TextSink& Sink() const { return *sink_; }

  MimeReading Reading() {
    return MimeReading{Sink(), largest_, base64_, state_.lines.line_number()};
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
        state_.mime.StartMail(0, Reading());
        break;
      case FileKind::kMbox:
        break;
      case FileKind::kOutlookItem:
        // The held bytes are the item's start (its signature decided).
        state_.item_size = state_.pending->size();
        return;
    }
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

  // The start of a line (all of it when `whole`): mbox separators and
  // boundaries first, then whatever the MIME structure makes of it.
  void LineStart(std::string_view line, bool whole) {
    MimeStructure& mime = state_.mime;
    // Most lines of a mail file are those of attachments that are not read:
    // they matter only as boundaries or mbox separators.
    if (mime.skipping() && (line.empty() || (line[0] != '-' && line[0] != 'F'))) {
      return;
    }
    state_.rest_ignored = true;
    const MimeReading reading = Reading();
    if (state_.kind == FileKind::kMbox) {
      if (IsMboxSeparator(line)) {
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

  void LineRest(std::string_view piece, bool last) {
    if (state_.mime.skipping() || state_.rest_ignored) {
      return;
    }
    state_.mime.LineRest(piece, last, Reading());
  }

  TextSink* sink_ = nullptr;
  std::size_t largest_;
  std::span<const Container* const> containers_;
  // Not of a file: reset at the start of each base64 part, and made once, as
  // it holds an OpenSSL context.
  Base64Decoder base64_;
  State state_;
};

FileTextReader::FileTextReader(std::size_t largest_part)
    : impl_(std::make_unique<Impl>(largest_part)) {}

FileTextReader::FileTextReader(TextSink& sink, std::size_t largest_part)
    : FileTextReader(largest_part) {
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

FileKind FileTextReader::kind() const {
  return impl_->kind();
}

std::size_t FileLineOf(const TextPart& part, std::size_t line) {
  if (part.file_lines.empty() || line == 0) {
    return line;
  }
  return part.file_lines[std::min(line, part.file_lines.size()) - 1];
}
