// Feeds arbitrary bytes to the archive reader as an attachment's body.
// Besides crashes and sanitizer findings, it traps when a text handed on is
// over the part size limit, a mail or entity is larger than an Outlook item
// may be, mails are ended that were not begun, or an unread part names
// nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inspect/mail/archive_container.h"
#include "inspect/mail/mail_reader.h"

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
    if (text.bytes.size() > FileTextReader::kLargestPart) {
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
  CheckedOutput output;
  ReadArchive(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.zip", output);
  return 0;
}
