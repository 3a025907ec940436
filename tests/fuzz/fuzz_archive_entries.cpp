// Feeds arbitrary bytes to the one dispatch (ReadPart) as a part's body,
// under a name and type the first byte chooses (a zip's, a document's, an
// Outlook item's, none), so that the classifier and every reader it
// dispatches to (archives and their entries, Outlook items, documents, RTF)
// are fuzzed from one entry. Besides crashes and sanitizer findings, it
// traps when a text handed on is over what a document's text may be, a
// mail or entity is larger than an Outlook item may be, mails are ended
// that were not begun, or an unread part names nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inspect/mail/mail_limits.h"
#include "inspect/mail/mail_reader.h"
#include "inspect/mail/nested_formats.h"

namespace {

class CheckedOutput final : public ContainerOutput {
 public:
  MailOrigin* BeginMail() override {
    ++open_;
    return &origin_;
  }
  void EndMail() override {
    if (open_ == 0) {
      std::abort();
    }
    --open_;
  }
  void Text(const ContainedText& text) override {
    if (text.bytes.size() > std::max(mail::kLargestPart, mail::kLargestDocument)) {
      std::abort();
    }
  }
  void Entity(std::string_view bytes, bool /*own_mail*/) override {
    if (bytes.size() > FileTextReader::kLargestOutlookItem) {
      std::abort();
    }
  }
  void Unread(UnreadReason /*why*/, std::string_view detail) override {
    if (detail.empty()) {
      std::abort();
    }
  }
  std::string_view part_name() const override { return "fuzz.zip"; }
  PartHead part_head() const override { return {"application/zip", "fuzz.zip", false}; }
  WorkBudget& budget() override { return budget_; }

 private:
  WorkBudget budget_;
  MailOrigin origin_;
  std::size_t open_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr ContentHints kHints[] = {
      {"application/zip", "fuzz.zip"},
      {"", "form.docx"},
      {"application/pdf", "form.pdf"},
      {"", "form.doc"},
      {"", "item.msg"},
      {"application/octet-stream", ""},
      {"", "winmail.dat"},
      {"", "report.txt"},
  };
  CheckedOutput output;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A first byte 'P' (a zip's) chooses the zip's hints and is read with
  // the rest, so that the zip seeds stay zips; any other is the choice
  // alone.
  const std::size_t choice = size == 0 ? 0 : data[0] % std::size(kHints);
  const ContentHints& hints = kHints[choice];
  // Named as the MIME structure names a part: by its file name, else its
  // type.
  const std::string_view where = hints.filename.empty() ? hints.media_type : hints.filename;
  ReadPart(choice == 0 ? bytes : bytes.substr(1), {hints, where, where, false, false}, output);
  return 0;
}
