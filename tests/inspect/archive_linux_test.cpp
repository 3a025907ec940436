// The walk over folders that cannot all be read. Root reads every file
// whatever its permissions, so as root the command runs in a child process
// that has become user nobody.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inspect/decide/archive_reports.h"
#include "inspect/mail/mail_reader.h"
#include "inspect/read/file_texts.h"
#include "inspect/read/input_file.h"
#include "inspect_run.h"
#include "report_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::kUuid;
using fixtures::Plain;
using inspect_run::Inspect;
using inspect_run::KeyInEnvironment;
using inspect_run::Result;
using inspect_run::TempDir;

constexpr int kNobody = 65534;
constexpr int kCannotDrop = 77;

// `group ARCHIVE` run in a child process, as nobody when run as root: its
// status, standard output and error stream. The status is -2 when the child
// could not become nobody, -1 when it failed otherwise.
Result GroupAsNobody(const std::string& archive) {
  int fds[2];
  if (pipe(fds) != 0) {
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(kCannotDrop);
    }
    const Result result = Inspect({"group", archive}, KeyInEnvironment());
    const std::string message =
        std::to_string(result.status) + "\n" + result.out + '\0' + result.err;
    std::size_t written = 0;
    while (written < message.size()) {
      const ssize_t now = write(fds[1], message.data() + written, message.size() - written);
      if (now <= 0) {
        _exit(1);
      }
      written += static_cast<std::size_t>(now);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string message;
  char buffer[4096];
  for (ssize_t now; (now = read(fds[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(now));
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Result result;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.status = WIFEXITED(status) && WEXITSTATUS(status) == kCannotDrop ? -2 : -1;
    return result;
  }
  const std::size_t status_end = message.find('\n');
  const std::size_t out_end = message.find('\0', status_end);
  result.status = std::stoi(message.substr(0, status_end));
  result.out = message.substr(status_end + 1, out_end - status_end - 1);
  result.err = message.substr(out_end + 1);
  return result;
}

TEST(ArchiveWalk, NamesWhatCannotBeReadAndGoesOn) {
  const TempDir dir;
  const std::string archive = dir.Path("archive");
  dir.Write("archive/a.txt", fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  dir.Write("archive/b.txt", fixtures::Report(Plain(kUuid, {"0242AC110002", "525400ABCDEF"})));
  const std::string locked =
      dir.Write("archive/locked.txt", fixtures::Report(Plain(kUuid, {"525400ABCDEF"})));
  dir.Write("archive/closed/c.txt", fixtures::Report(Plain(kUuid, {"525400ABCDEF"})));
  fs::permissions(locked, fs::perms::none);
  fs::permissions(dir.Path("archive/closed"), fs::perms::none);
  fs::permissions(dir.Path(), fs::perms::all);  // nobody must get in

  const Result result = GroupAsNobody(archive);
  if (result.status == -2) {
    GTEST_SKIP() << "cannot become user nobody (65534) here";
  }
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Machine        1, in 2 reports\n"), std::string::npos) << result.out;
  // The two named in the order the folder lists them, then the summary.
  const std::string locked_line =
      "fingerprint-inspect: cannot read " + locked + ": Permission denied\n";
  const std::string closed_line =
      "fingerprint-inspect: cannot read " + archive + "/closed: Permission denied\n";
  const std::string summary =
      "fingerprint-inspect: 2 files read, 2 reports decoded, 1 machine in several "
      "applications; skipped: 0 files without a report, 0 files over 1 MiB, 0 special files "
      "(FIFOs, sockets, devices), 0 reports whose "
      "MD5Check does not match, 0 reports that do not decode with the key, 0 malformed "
      "reports; 2 files or folders unreadable\n";
  EXPECT_TRUE(result.err == locked_line + closed_line + summary ||
              result.err == closed_line + locked_line + summary)
      << result.err;
  fs::permissions(dir.Path("archive/closed"), fs::perms::owner_all);
}

// A file that opens but whose read fails: /proc/self/mem holds nothing
// mapped at offset 0, so read(2) there fails with EIO. Named as an ARCHIVE,
// it makes the run fail (2), not "no match" (1): what was asked for was not
// all read.
TEST(ArchiveWalk, NamesAFileWhoseReadFailsAndGoesOn) {
  const TempDir dir;
  const std::string report =
      dir.Write("report.txt", fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  const Result result =
      Inspect({"match", report, "/proc/self/mem", dir.Path()}, KeyInEnvironment());
  EXPECT_EQ(result.status, 2) << result.err;
  // Counted as unreadable, not as read too; the report searched for is left
  // out of its folder.
  EXPECT_EQ(result.err,
            "fingerprint-inspect: cannot read /proc/self/mem: Input/output error\n"
            "fingerprint-inspect: 0 files read, 0 reports decoded, 0 matches; skipped: 0 files "
            "without a report, 0 files over 1 MiB, 0 special files (FIFOs, sockets, devices), 0 "
            "reports whose MD5Check does not match, 0 "
            "reports that do not decode with the key, 0 malformed reports; 1 file or folder "
            "unreadable\n");
}

// Names hold any byte but "/" and NUL. In the text output none may end a line
// or reach the terminal as a control character; in JSON two different names
// stay two.
TEST(HostileArchive, NamesCannotForgeLinesOrControlTheTerminal) {
  const TempDir dir;
  const std::string machine = fixtures::Report(Plain(kUuid, {"0242AC110002"}));
  const std::string report = dir.Write("report.txt", machine);
  dir.Write("archive/forged\nfake.txt:3: the same 1 address", machine);
  dir.Write("archive/\x1B]0;owned\x07\x1B[2J.txt", machine);
  dir.Write("archive/latin-\xE9.txt", machine);
  dir.Write("archive/latin-\xE8.txt", machine);
  dir.Write("archive/line\nfeed.txt", machine);
  dir.Write("archive/line\\nfeed.txt", machine);
  dir.Write("archive/\xE2\x80\xAEtxt.exe", machine);

  const Result text = Inspect({"match", report, dir.Path("archive")}, KeyInEnvironment());
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 7) << "one line a match";
  EXPECT_NE(text.out.find("/forged\\nfake.txt:3: the same 1 address:3: "), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("/\\033]0;owned\\a\\033[2J.txt:3: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("/latin-\\351.txt:3: "), std::string::npos) << text.out;
  // A backslash in a Linux name is written "\\", so the two names stay two.
  EXPECT_NE(text.out.find("/line\\nfeed.txt:3: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("/line\\\\nfeed.txt:3: "), std::string::npos) << text.out;
  // A right-to-left override cannot turn the rest of the line around.
  EXPECT_NE(text.out.find("/\\342\\200\\256txt.exe:3: "), std::string::npos) << text.out;
  for (const std::string& stream : {text.out, text.err}) {
    EXPECT_EQ(stream.find('\x1B'), std::string::npos);
    EXPECT_EQ(stream.find('\x07'), std::string::npos);
  }

  const Result json = Inspect({"--json", "match", report, dir.Path("archive")}, KeyInEnvironment());
  EXPECT_NE(json.out.find(R"(\nfake.txt)"), std::string::npos) << json.out;
  std::vector<std::string> encoded;
  for (std::size_t at = 0; (at = json.out.find("\"source_base64\":\"", at)) != std::string::npos;) {
    at += 17;
    encoded.push_back(json.out.substr(at, json.out.find('"', at) - at));
  }
  ASSERT_EQ(encoded.size(), 2u) << "only the names that are not UTF-8 carry their bytes";
  EXPECT_NE(encoded[0], encoded[1]);
}

// The same file reached twice is one application, however it is reached.
TEST(HostileArchive, ReadsAFileReachedTwiceOnce) {
  const TempDir dir;
  const std::string a =
      dir.Write("archive/a.txt", fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  dir.Write("archive/b.txt", fixtures::Report(Plain(kUuid, {"0242AC110002", "525400ABCDEF"})));
  fs::create_hard_link(a, dir.Path("archive/hard-link.txt"));
  const std::string folder = dir.Path("archive");
  const Result result = Inspect({"group", folder, folder, a, folder + "/."}, KeyInEnvironment());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Machine        1, in 2 reports\n"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(": 2 files read, 2 reports decoded"), std::string::npos) << result.err;
}

// Whatever stands where a file was expected, the run neither hangs nor
// follows a link out of the archive, and an ARCHIVE it cannot read at all
// makes it fail (2) rather than say "no match" (1).
TEST(HostileArchive, RefusesWhatIsNotAFileWithoutBlocking) {
  const TempDir dir;
  const std::string report =
      dir.Write("report.txt", fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dir.Write("archive/real.txt", fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  fs::create_symlink(dir.Path("report.txt"), dir.Path("archive/link.txt"));
  ASSERT_EQ(mkfifo(dir.Path("archive/fifo.txt").c_str(), 0600), 0);

  const Result named = Inspect({"match", report, fifo}, KeyInEnvironment());
  EXPECT_EQ(named.status, 2) << named.err;
  EXPECT_NE(named.err.find("cannot read " + fifo + ": not a regular file"), std::string::npos)
      << named.err;

  // In a folder, a FIFO and a socket are named and counted as skipped,
  // never opened.
  const std::string socket_path = dir.Path("archive/socket");
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const Result walked = Inspect({"match", report, dir.Path("archive")}, KeyInEnvironment());
  close(listening);
  EXPECT_EQ(walked.status, 0) << walked.err;
  const std::string fifo_line = "fingerprint-inspect: skipped " + dir.Path("archive/fifo.txt") +
                                ": not a regular file (a FIFO)\n";
  const std::string socket_line =
      "fingerprint-inspect: skipped " + socket_path + ": not a regular file (a socket)\n";
  const std::string summary =
      "fingerprint-inspect: 1 file read, 1 report decoded, 1 match; skipped: 0 files without a "
      "report, 0 files over 1 MiB, 2 special files (FIFOs, sockets, devices), 0 reports whose "
      "MD5Check does not match, 0 reports that do not decode with the key, 0 malformed reports; "
      "0 files or folders unreadable\n";
  EXPECT_TRUE(walked.err == fifo_line + socket_line + summary ||
              walked.err == socket_line + fifo_line + summary)
      << walked.err;

  EXPECT_THROW(InputFile(dir.Path("archive/link.txt"), FollowLinks::kNo), ReadError);
  EXPECT_THROW(InputFile(dir.Path("archive/fifo.txt"), FollowLinks::kNo), ReadError);
  EXPECT_NO_THROW(InputFile(dir.Path("archive/link.txt"), FollowLinks::kYes));
}

// A sink that only counts the plain texts the reader names too large.
class TooLargeCount final : public TextSink {
 public:
  void Text(const TextPart&) override {}
  void Unread(UnreadReason, const MailOrigin*, std::string_view, std::size_t) override {}
  void PlainTextTooLarge() override { ++count; }
  int count = 0;
};

// A plain file over the limit is read only until the reader has named it too
// large, however large it is: an 8 GiB sparse file, or a file of /proc whose
// size the system does not tell (pagemap holds 8 bytes a page of the address
// space, terabytes).
TEST(HostileArchive, StopsReadingAPlainFileOverTheLimit) {
  const TempDir dir;
  const std::string report =
      dir.Write("report.txt", fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  const std::string sparse = dir.Write("archive/sparse.txt", "");
  fs::resize_file(sparse, std::uintmax_t{8} << 30);
  constexpr std::uint64_t kMostRead = FileTextReader::kLargestPart + (std::uint64_t{256} << 10);
  for (const std::string& path : {sparse, std::string("/proc/self/pagemap")}) {
    SCOPED_TRACE(path);
    InputFile file(path, FollowLinks::kYes);
    TooLargeCount sink;
    FileTextReader reader(sink);
    EXPECT_LE(FeedFile(file, reader), kMostRead);
    EXPECT_EQ(sink.count, 1);
  }

  const Result result = Inspect({"match", report, dir.Path("archive")}, KeyInEnvironment());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "fingerprint-inspect: 1 file read, 0 reports decoded, 0 matches; skipped: 0 files "
            "without a report, 1 file over 1 MiB, 0 special files (FIFOs, sockets, devices), 0 "
            "reports whose MD5Check does not match, 0 "
            "reports that do not decode with the key, 0 malformed reports; 0 files or folders "
            "unreadable\n");
}

// A file the walk listed and that is something else when it is opened (put
// in the file's place meanwhile) is named and counted, on the calling thread
// and on the workers alike: as skipped when it is a FIFO, as unreadable when
// it is gone.
TEST(HostileArchive, NamesAFileReplacedWhileItsFolderIsRead) {
  const TempDir dir;
  const std::string real =
      dir.Write("archive/real.txt", fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  const std::string fifo = dir.Path("archive/was-a-file.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string gone = dir.Path("archive/gone.txt");
  class Named final : public ArchiveSink {
   public:
    void ReportInOrder(ArchivedReport&& report) override {
      events.push_back("report " + report.source);
    }
    void UnreadableInOrder(const std::string& path, const std::string& reason) override {
      events.push_back("unreadable " + path + ": " + reason);
    }
    void SkippedInOrder(const std::string& path, const std::string& reason) override {
      events.push_back("skipped " + path + ": " + reason);
    }
    std::vector<std::string> events;
  };
  for (const std::size_t threads : {0, 2}) {
    SCOPED_TRACE(threads);
    Named sink;
    ArchivedFileReader reader(fixtures::kTestKey, sink, threads);
    for (const std::string& path : {fifo, gone, real}) {
      reader.File({path, FollowLinks::kNo, false});  // as the walk lists a regular file
    }
    const ArchiveCounts counts = reader.Finish();
    EXPECT_EQ(sink.events, (std::vector<std::string>{
                               "skipped " + fifo + ": not a regular file (a FIFO)",
                               "unreadable " + gone + ": No such file or directory",
                               "report " + real,
                           }));
    EXPECT_EQ(counts.walk.files_read, 1u);
    EXPECT_EQ(counts.walk.unreadable, 1u);
    EXPECT_EQ(counts.reports.files_skipped[FileSkip::kNotAFile], 1u);
  }
}

}  // namespace
