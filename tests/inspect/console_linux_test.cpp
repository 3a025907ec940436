// The tool's own standard streams, as a shell gives them: a run whose output
// or error stream cannot be written fails (2), whatever its result was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "inspect/cli/cli.h"
#include "inspect_run.h"
#include "report_fixtures.h"

namespace {

using fixtures::kUuid;
using fixtures::Plain;
using inspect_run::Inspect;
using inspect_run::KeyInEnvironment;
using inspect_run::Result;
using inspect_run::TempDir;

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// `fingerprint-inspect ARGUMENTS` in a child process whose standard output
// and error are the files `out` and `err` (such as /dev/full), with the key
// in the environment: its exit status, or -1 when the child did not exit.
int RunWithStreams(const std::vector<std::string>& arguments, const std::string& out,
                   const std::string& err) {
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = fork();
  if (child == 0) {
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out_fd < 0 || err_fd < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
        dup2(err_fd, STDERR_FILENO) < 0) {
      _exit(100);
    }
    const auto key = KeyInEnvironment();
    const int status = RunInspect(
        arguments, std::cin, std::cout, std::cerr,
        [&](const char* name) -> std::optional<std::string> {
          const auto found = key.find(name);
          return found == key.end() ? std::nullopt : std::optional<std::string>(found->second);
        });
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreams, AFailedWriteOfEitherStreamFailsTheRun) {
  if (access("/dev/full", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/full here";
  }
  const TempDir dir;
  dir.Write("archive/a.txt", fixtures::Report(Plain(kUuid, {"0242AC110002"})));
  dir.Write("archive/b.txt", fixtures::Report(Plain(kUuid, {"0242AC110002", "525400ABCDEF"})));
  const std::vector<std::string> group = {"group", dir.Path("archive")};
  // In-process, the run that succeeds (0) with a result on both streams.
  const Result whole = Inspect(group, KeyInEnvironment());
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_NE(whole.out, "");
  ASSERT_NE(whole.err, "");
  const std::string out = dir.Path("out");
  const std::string err = dir.Path("err");

  // 2>/dev/full: the matches reached standard output, the summary was lost.
  EXPECT_EQ(RunWithStreams(group, out, "/dev/full"), 2);
  EXPECT_EQ(Contents(out), whole.out);

  // >/dev/full: named on standard error.
  EXPECT_EQ(RunWithStreams(group, "/dev/full", err), 2);
  EXPECT_EQ(Contents(err), whole.err + "fingerprint-inspect: cannot write to standard output\n");

  // Both; and runs that write nothing on standard error lose nothing there.
  EXPECT_EQ(RunWithStreams(group, "/dev/full", "/dev/full"), 2);
  EXPECT_EQ(RunWithStreams(std::vector<std::string>{"--help"}, out, "/dev/full"), 0);
  EXPECT_EQ(RunWithStreams({"compare", dir.Path("archive/a.txt"), dir.Path("archive/b.txt")}, out,
                           "/dev/full"),
            0);
}

}  // namespace
