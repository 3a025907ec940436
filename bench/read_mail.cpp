// Reads files through the mail reader alone, as fast as it goes, and prints
// what it handed on and how fast: a measure of the reader's own share of a
// walk over a big mbox.
//
//   hf_read_mail FILE...
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "inspect/mail/mail_reader.h"

namespace {

class CountingSink : public TextSink {
 public:
  void Text(const TextPart& part) override {
    ++texts;
    text_bytes += part.text.size();
  }
  void Unread(UnreadReason, const MailOrigin*, std::string_view, std::size_t) override { ++unread; }
  void PlainTextTooLarge() override { ++unread; }
  void MailStart(const MailOrigin&) override { ++mails; }

  std::size_t texts = 0, text_bytes = 0, unread = 0, mails = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char> buffer(std::size_t{256} << 10);
  for (int i = 1; i < argc; ++i) {
    const int fd = open(argv[i], O_RDONLY);
    if (fd < 0) {
      std::perror(argv[i]);
      return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    CountingSink sink;
    FileTextReader reader(sink);
    std::size_t total = 0;
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) {
      reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      total += static_cast<std::size_t>(got);
    }
    reader.End();
    close(fd);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "%s: %.1f MiB in %.3f s, %.0f MiB/s; %zu mails, %zu texts (%zu bytes), %zu unread\n",
        argv[i], total / 1048576.0, seconds, total / 1048576.0 / seconds, sink.mails, sink.texts,
        sink.text_bytes, sink.unread);
  }
  return 0;
}
