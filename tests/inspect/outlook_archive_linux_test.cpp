// Outlook's ways of sending a report, end to end: .msg files and a
// winmail.dat that make_outlook.py writes with the program's own report
// planted (each read by msgconvert or tnef first), and S/MIME mails that
// openssl makes at test time, run through match, group and show in-process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "inspect_run.h"
#include "planted_files.h"
#include "report_fixtures.h"

namespace {

using inspect_run::Inspect;
using inspect_run::KeyInEnvironment;
using inspect_run::Result;
using inspect_run::TempDir;
using planted::MachineReport;
using planted::Occurrences;
using planted::Replaced;

// The archive is written once for the suite: msgconvert takes seconds a file.
class OutlookArchive : public planted::PlantedFiles<OutlookArchive> {
 public:
  // PlantedFiles takes this class as its template argument, so the base can read these constants
  // by name at compile time; the tests below never use them directly.
  static constexpr const char* kScript = "make_outlook.py";
  // The && makes the command fail when either tool is absent, and its output is discarded, so the
  // exit status alone carries the answer.
  static constexpr const char* kReaders =
      "command -v msgconvert >/dev/null && command -v tnef >/dev/null";
  // Both tools are named because the single exit status of kReaders cannot tell which one is
  // absent.
  static constexpr const char* kReadersMissing =
      "msgconvert or tnef, which read the fixtures first, is not installed";
};

TEST_F(OutlookArchive, MatchFindsTheReportInEveryFile) {
  // Each entry pairs a file name with the number of reports expected in it; zero marks a file from
  // which none can be read.
  for (const auto& [file, planted] : planted_) {
    SCOPED_TRACE(file);
    const Result result = Inspect({"--json", "match", report_, Out(file)}, KeyInEnvironment());
    // A file without a report gives 1 here, "no match", although show ends with 2 for the same
    // file.
    EXPECT_EQ(result.status, planted == 0 ? 1 : 0) << result.err;
    // Matches are counted by this exact run of JSON text, not by parsing, so the check depends on
    // "command" and "source" staying adjacent, in this order and without spaces.
    EXPECT_EQ(Occurrences(result.out, R"("command":"match","source")"), planted) << result.out;
  }
}

// Ten reports: the thread of two (a report, and the reply that quotes it
// from an address the report went to, linked by Outlook's conversation index
// alone) is one application. The
// cut-short item and the RTF whose CRC fails are named, and the plain body
// beside that RTF is read all the same.
TEST_F(OutlookArchive, GroupCountsTheThreadOnceAndNamesWhatWasNotRead) {
  // The empty name stands for the archive folder itself: one run has to see all the files, or the
  // two mails of the thread could not be joined.
  const Result result = Inspect({"--verbose", "group", Out("")}, KeyInEnvironment());
  // Parts that could not be read do not make group fail as long as it has reports to show.
  EXPECT_EQ(result.status, 0) << result.err;
  // The nine .msg files share this date, so the prefix serves them all; the two winmail mails
  // carry their own dates and are spelled out below.
  const std::string mail = "; mail: of Thu, 01 Jan 2026 00:00:00 +0000, from ";
  const std::string kim = mail + "Kim Licensee <kim@example.org>, ";
  // The whole text is compared, so order and column widths count too. Nine .msg files and two
  // winmail mails give 11 reports, and the thread's two count once, which leaves 10 applications.
  // Files come in byte order of their paths: winmail-zip.eml precedes winmail.eml because '-'
  // sorts before '.'.
  EXPECT_EQ(
      Anonymous(result.out),
      "Machine        1, in 11 reports of 10 applications (a thread of mail is one)\n"
      "Product UUID   4C4C4544-0037-3010-8052-B4C04F564433\n"
      "CPU signature  BFEBFBFF000906EA\n"
      "Addresses      02:42:AC:11:00:02\n"
      "               52:54:00:AB:CD:EF\n"
      "Reports        ARCHIVE/attachment.msg:1" +
          kim + "\"Report attached\", <attached@example.org>\n" +
          "               ARCHIVE/bad-crc.msg:1" + kim + "\"Bad CRC\", <crc@example.org>\n" +
          "               ARCHIVE/body.msg:1" + kim + "\"Licence report\", <body@example.org>\n" +
          "               ARCHIVE/embedded.msg:1" + mail +
          "Desk <desk@example.com>, \"Fwd: Licence report\", <outer@example.org>\n" +
          "               ARCHIVE/eml-attached.msg:1" + kim +
          "\"Fwd: Licence report\", <eml-outer@example.org>\n" +
          "               ARCHIVE/html-only.msg:1" + kim + "\"HTML only\", <html@example.org>\n" +
          "               ARCHIVE/rtf-only.msg:1" + kim + "\"RTF only\", <rtf@example.org>\n" +
          "               ARCHIVE/thread-1.msg:1" + kim + "\"Licence report\"\n" +
          "               ARCHIVE/thread-2.msg:1" + mail +
          "Desk <desk@example.com>, \"RE: Licence report\"\n" +
          "               ARCHIVE/winmail-zip.eml:21; mail: of Mon, 06 May 2024 11:00:00 +0200, "
          "from Kim Licensee <kim@example.org>, \"Logs\", <winmail-zip@example.org>\n" +
          "               ARCHIVE/winmail.eml:21; mail: of Mon, 06 May 2024 10:00:00 +0200, "
          "from Kim Licensee <kim@example.org>, \"Licence report\", "
          "<winmail@example.org>\n");
  // Three lines of the expected output share this beginning: the one cut-short file is named once
  // for each structure that fails, with a different detail in the last bracket.
  const std::string undecodable =
      "fingerprint-inspect: not read: ARCHIVE/cut-short.msg:1: an Outlook item, TNEF, S/MIME "
      "structure, archive or document that does not decode (Outlook item: ";
  // The sums must agree with the lines above them: 11 files with a report and 2 without make 13,
  // and the three failures of cut-short.msg plus the one bad CRC make four "not read" lines.
  // bad-crc.msg counts on both sides, as a decoded report and as a failed checksum.
  EXPECT_EQ(Anonymous(result.err),
            undecodable + "FAT sector beyond the file)\n" + undecodable +
                "directory sector beyond the file)\n" + undecodable + "no root storage)\n" +
                "fingerprint-inspect: not read: ARCHIVE/bad-crc.msg:1: compressed RTF whose CRC "
                "fails, or a TNEF attribute whose checksum does (Outlook item: compressed RTF), "
                "in the mail <crc@example.org>\n"
                "fingerprint-inspect: 13 files read (12 mails), 11 reports decoded, 1 machine in "
                "several applications; skipped: 2 files without a report, 0 files over 1 MiB, 0 "
                "special files (FIFOs, sockets, devices), 0 reports whose MD5Check does not match, "
                "0 reports that do not decode with the "
                "key, 0 malformed reports, 3 mail parts that do not decode, 1 mail part whose "
                "checksum fails; 0 files or folders unreadable\n");
}

TEST_F(OutlookArchive, ShowDecodesTheReportOfEachFile) {
  for (const auto& [file, planted] : planted_) {
    SCOPED_TRACE(file);
    const Result result = Inspect({"show", Out(file)}, KeyInEnvironment());
    if (planted == 0) {
      EXPECT_EQ(result.status, 2);
      // The 3 is the number of failures group names for cut-short.msg, so another file planted
      // with zero reports would have to fail in three parts as well to pass here.
      EXPECT_NE(result.err.find("no report found in the mail; 3 of its parts could not be read"),
                std::string::npos)
          << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.err;
    // The product UUID alone is checked for each file, since every planted report describes the
    // same machine.
    EXPECT_NE(result.out.find("Product UUID   4C4C4544-0037-3010-8052-B4C04F564433\n"),
              std::string::npos)
        << result.out;
  }
  const Result body = Inspect({"show", Out("body.msg")}, KeyInEnvironment());
  // The signature is two 32-bit halves, features first and version last. In 000906EA the last
  // digit A is stepping 10, the family digit is 6, and the extended model 9 placed before the
  // model digit E gives 0x9E, or 158. In BFEBFBFF bits 10, 18, 20 and 30 are clear, so 28 feature
  // names are listed.
  EXPECT_EQ(Anonymous(body.out),
            "Report         ARCHIVE/body.msg\n"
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
            "Mail           Date:       Thu, 01 Jan 2026 00:00:00 +0000\n"
            "               From:       Kim Licensee <kim@example.org>\n"
            "               Subject:    Licence report\n"
            "               Message-ID: <body@example.org>\n");
}

// Opaque S/MIME as openssl writes it: signed content is read whether or
// not its signature verifies (the signer's certificate is self-made, trusted
// by nobody); encrypted content is named and counted, not read.
TEST(Smime, SignedIsReadAndEncryptedIsNamed) {
  if (std::system("command -v openssl >/dev/null") != 0) {
    GTEST_SKIP() << "openssl is not installed";
  }
  TempDir dir;
  const std::string report = dir.Write("report.txt", MachineReport());
  // The content is a MIME entity of its own, with a header, an empty line and a body, because that
  // is what the reader finds once the S/MIME layer is taken off. The greeting keeps the report
  // from being the first thing in the body.
  dir.Write("content.txt", "Content-Type: text/plain; charset=us-ascii\r\n\r\nHello,\r\n\r\n" +
                               Replaced(MachineReport(), "\n", "\r\n"));
  // Every command starts in the temporary folder, so the file names in it can be relative; &&
  // keeps openssl from writing elsewhere if the cd fails.
  const std::string in = "cd '" + dir.Path() + "' && ";
  // These become the headers of the outer mail, outside the signed or encrypted content. No date
  // or Message-ID is among them, which is why the match line expected below shows only sender and
  // subject.
  const std::string headers =
      " -from 'Kim Licensee <kim@example.org>' -to licences@example.com -subject 'Licence "
      "report'";
  // The order matters: the first command makes the key and certificate that the others need, the
  // certificate serving as signer in the second and as recipient in the third. -nodes leaves the
  // key without a passphrase, so nothing waits for input, and -nodetach puts the content inside
  // the signature structure instead of beside it as readable text.
  for (const std::string& command : {
           in + "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 "
                "-subj '/CN=Kim Licensee' 2>/dev/null",
           in + "openssl cms -sign -nodetach -in content.txt -signer cert.pem -inkey key.pem" +
               headers + " -out signed.eml",
           in + "openssl cms -encrypt -aes256 -in content.txt" + headers +
               " -out encrypted.eml cert.pem",
       }) {
    // A failed step ends the test here, since everything after it reads the files these commands
    // write.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const Result signed_match =
      Inspect({"match", report, dir.Path("signed.eml")}, KeyInEnvironment());
  EXPECT_EQ(signed_match.status, 0) << signed_match.err;
  // The folder's name differs from run to run, so it is replaced before comparing.
  EXPECT_EQ(Replaced(signed_match.out, dir.Path(), "DIR"),
            "DIR/signed.eml:1: the same 2 addresses; mail: from Kim Licensee <kim@example.org>, "
            "\"Licence report\"\n");
  const Result shown = Inspect({"show", dir.Path("signed.eml")}, KeyInEnvironment());
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("Subject:    Licence report\n"), std::string::npos) << shown.out;

  // Both outputs are wanted from one run: the counts as JSON on standard output and the named part
  // on standard error. The private key lies in the same folder, but the program is given only the
  // mail's path.
  const Result encrypted = Inspect(
      {"--verbose", "--json", "match", report, dir.Path("encrypted.eml")}, KeyInEnvironment());
  // An encrypted part is no error: the status is the same 1 as for a mail that simply holds no
  // matching report.
  EXPECT_EQ(encrypted.status, 1) << encrypted.err;
  // All the counters are spelled out, so the test also shows that the part was counted under no
  // second reason.
  EXPECT_NE(
      encrypted.out.find(R"("unread_parts":{"too_large":0,"bad_base64":0,)"
                         R"("unsupported_charset":0,"too_deep":0,"undecodable":0,)"
                         R"("over_format_limit":0,"bad_checksum":0,"encrypted":1,"not_read":0,)"
                         R"("document_not_read":0})"),
      std::string::npos)
      << encrypted.out;
  // Reasons for unread mail parts appear in the summary only when they occurred, here the
  // encrypted one alone, while the counts of skipped files and reports are printed even at 0.
  EXPECT_EQ(Replaced(encrypted.err, dir.Path(), "DIR"),
            "fingerprint-inspect: not read: DIR/encrypted.eml:1: encrypted (S/MIME without the "
            "recipient's key, or an archive's entry) (S/MIME enveloped-data)\n"
            "fingerprint-inspect: 1 file read (1 mail), 0 reports decoded, 0 matches; skipped: 1 "
            "file without a report, 0 files over 1 MiB, 0 special files (FIFOs, sockets, devices), "
            "0 reports whose MD5Check does not match, "
            "0 reports that do not decode with the key, 0 malformed reports, 1 encrypted mail "
            "part; 0 files or folders unreadable\n");
}

}  // namespace
