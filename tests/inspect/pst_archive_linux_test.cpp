// Outlook's personal folders end to end: the .pst and .ost files that
// make_pst.py writes with the program's own report planted (each read by
// readpst and pffexport first), run through match, group and show
// in-process: each find named by its file, folder and message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "inspect_run.h"
#include "planted_files.h"
#include "report_fixtures.h"

namespace {

using inspect_run::Inspect;
using inspect_run::KeyInEnvironment;
using inspect_run::Result;
using planted::Occurrences;

// The files are written once for the suite: the two readers take seconds.
class PstArchive : public planted::PlantedFiles<PstArchive> {
 public:
  static constexpr const char* kScript = "make_pst.py";
  static constexpr const char* kReaders =
      "command -v readpst >/dev/null && command -v pffexport >/dev/null";
  static constexpr const char* kReadersMissing =
      "readpst or pffexport, which read the fixtures first, is not installed";
};

TEST_F(PstArchive, MatchFindsEveryPlantedReportInEveryFile) {
  for (const auto& [file, planted] : planted_) {
    SCOPED_TRACE(file);
    const Result result = Inspect({"--json", "match", report_, Out(file)}, KeyInEnvironment());
    EXPECT_EQ(result.status, planted == 0 ? 1 : 0) << result.err;
    EXPECT_EQ(Occurrences(result.out, R"("command":"match","source")"), planted) << result.out;
    if (planted > 0) {
      EXPECT_NE(result.out.find(R"("folder":"Inbox/Licences","message_number":4})"),
                std::string::npos)
          << result.out;
    }
  }
}

TEST_F(PstArchive, MatchNamesTheFolderAndTheMessage) {
  const Result result = Inspect({"match", report_, Out("planted.pst")}, KeyInEnvironment());
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string same = ": the same 2 addresses; mail: of Mon, 06 May 2024 ";
  const std::string kim = " +0000, from Kim Licensee <kim@example.org>, ";
  EXPECT_EQ(Anonymous(result.out),
            "ARCHIVE/planted.pst:Inbox:#1" + same + "08:00:00" + kim +
                "\"Licence report\", <body@example.org>\n"
                "ARCHIVE/planted.pst:Inbox:#2" +
                same +
                "08:04:00 +0000, from Licence Desk <desk@example.com>, \"Fwd: Licence report\", "
                "<outer@example.com>\n"
                "ARCHIVE/planted.pst:Inbox:#3" +
                same + "08:06:00" + kim +
                "\"Long letter\", <long@example.org>\n"
                "ARCHIVE/planted.pst:Inbox/Licences:#1" +
                same + "08:01:00" + kim +
                "\"HTML only\", <html@example.org>\n"
                "ARCHIVE/planted.pst:Inbox/Licences:#2" +
                same + "08:02:00" + kim +
                "\"RTF only\", <rtf@example.org>\n"
                "ARCHIVE/planted.pst:Inbox/Licences:#3" +
                same + "08:03:00" + kim +
                "\"Report attached\", <attached@example.org>\n"
                "ARCHIVE/planted.pst:Inbox/Licences:#4" +
                same +
                "08:05:00 +0000, from Lee Buyer <lee@example.net>, \"Lizenz f\xC3\xBCr "
                "M\xC3\xBCller\", <repeat@example.net>\n");
}

// The seven reports are seven applications of one machine (the reply in
// Sent Items holds none); the file cut short before its B-trees is named,
// where its folders and messages could not be read.
TEST_F(PstArchive, GroupCountsTheRepeatAndNamesTheCutShortFile) {
  const Result result =
      Inspect({"--verbose", "group", Out("planted.pst"), Out("cut-short.pst")}, KeyInEnvironment());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Anonymous(result.out).substr(0, 31), "Machine        1, in 7 reports\n");
  EXPECT_EQ(Occurrences(result.out, "ARCHIVE"), 0u);
  EXPECT_EQ(Occurrences(Anonymous(result.out), "ARCHIVE/planted.pst:Inbox/Licences:#"), 4u);
  const std::string undecodable =
      "fingerprint-inspect: not read: ARCHIVE/cut-short.pst:1: an Outlook item, TNEF, S/MIME "
      "structure, archive or document that does not decode (Outlook data file: ";
  const std::string beyond =
      ": node B-tree page 0x10 at 0x1FA00: offset 0x1FA00 beyond the end "
      "of the file)\n";
  EXPECT_EQ(Anonymous(result.err),
            undecodable + "its message list" + beyond + undecodable + "its folder list" + beyond +
                "fingerprint-inspect: 2 files read (11 mails), 7 reports decoded, 1 machine in "
                "several applications; skipped: 1 file without a report, 0 files over 1 MiB, 0 "
                "special files (FIFOs, sockets, devices), 0 reports whose MD5Check does not "
                "match, 0 reports that do not decode with the key, 0 malformed reports, 2 mail "
                "parts that do not decode; 0 files or folders unreadable\n");
}

TEST_F(PstArchive, ShowDecodesTheReportOfAFile) {
  const Result result = Inspect({"show", Out("planted-ansi.pst")}, KeyInEnvironment());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Anonymous(result.out),
            "Report         ARCHIVE/planted-ansi.pst\n"
            "Fingerprint    72 characters on line 1\n"
            "MD5Check       matches (line 1)\n"
            "Product UUID   4C4C4544-0037-3010-8052-B4C04F564433\n"
            "Addresses      02:42:AC:11:00:02\n"
            "               52:54:00:AB:CD:EF\n"
            "CPU signature  BFEBFBFF000906EA\n"
            "  version      000906EA: family 6 (0x6), model 158 (0x9E), stepping 10\n"
            "  features     BFEBFBFF: fpu vme de pse tsc msr pae mce cx8 apic sep mtrr pge\n"
            "                         mca cmov pat pse36 clfsh ds acpi mmx fxsr sse sse2 ss\n"
            "                         htt tm pbe\n"
            "Mail           Date:       Mon, 06 May 2024 08:00:00 +0000\n"
            "               From:       Kim Licensee <kim@example.org>\n"
            "               Subject:    Licence report\n"
            "               Message-ID: <body@example.org>\n"
            "               Folder:     Inbox, message 1\n");
}

// The benchmark's file in a small form: an attachment over an XXBLOCK, 400
// attachments over an SIBLOCK, contents tables over more than one leaf.
// Every report is found and nothing is left unread.
TEST_F(PstArchive, TheBenchmarksFileIsReadWhole) {
  const char* support = std::getenv("HF_SUPPORT_ARCHIVE_SCRIPT");
  const std::string script =
      (std::filesystem::path(support).parent_path() / "make_pst.py").string();
  const std::string file = dir_->Path("bench.pst");
  const std::string command = "python3 '" + script + "' --bench '" + file +
                              "' --size 12M --reports '" + dir_->Path("in") + "' > '" +
                              dir_->Path("bench.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream said(dir_->Path("bench.txt"));
  const std::string line((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
  const std::size_t reports_at = line.find(" reports,");
  ASSERT_NE(reports_at, std::string::npos) << line;
  const std::string reports = line.substr(line.rfind(' ', reports_at - 1) + 1,
                                          reports_at - line.rfind(' ', reports_at - 1) - 1);
  const Result result = Inspect({"--verbose", "group", file}, KeyInEnvironment());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("not read:"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(", " + reports + " reports decoded, 1 machine in several"),
            std::string::npos)
      << line << result.err;
}

}  // namespace
