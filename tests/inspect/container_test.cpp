// The containers that read a part's bytes, each through its Container
// interface alone: archives (zip, tar, gzip, bzip2, xz), S/MIME's opaque
// CMS, and which of Outlook's readers a body goes to. The archives and CMS
// structures come from real writers at test time
// (make_container_fixtures.py: Python's zipfile, tarfile, gzip, bz2, lzma,
// and openssl); the Outlook items are files Outlook and Exchange wrote
// (fixtures/outlook/). How the MIME structure plugs containers in and keeps
// their limits: mime_structure_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "inspect/mail/container.h"
#include "inspect/mail/content_container.h"
#include "inspect/mail/mail_containers.h"
#include "inspect/mail/message_container.h"
#include "inspect/mail/part_kinds.h"
#include "inspect/mail/smime_container.h"
#include "inspect/text/work_budget.h"
#include "mail_reader_record.h"

namespace {

// What a container produced, in order, each event a line: "mail", "end",
// "text MEDIA_TYPE NAME: BYTES", "entity BYTES" (a part of the mail),
// "mail-entity BYTES" (a mail of its own), "unread REASON: DETAIL" (ReasonName).
class Recorder final : public ContainerOutput {
 public:
  explicit Recorder(std::string_view part_name, WorkBudget budget = WorkBudget())
      : part_name_(part_name), budget_(budget) {}

  MailOrigin* BeginMail() override {
    events.push_back("mail");
    origins_.emplace_back();
    return &origins_.back();
  }
  void EndMail() override { events.push_back("end"); }
  void Text(const ContainedText& text) override {
    events.push_back("text " + std::string(text.media_type) + " " + std::string(text.filename) +
                     ": " + std::string(text.bytes));
  }
  void Entity(std::string_view bytes, bool own_mail) override {
    events.push_back((own_mail ? "mail-entity " : "entity ") + std::string(bytes));
  }
  void Unread(UnreadReason why, std::string_view detail) override {
    events.push_back("unread " + ReasonName(why) + ": " + std::string(detail));
  }
  std::string_view part_name() const override { return part_name_; }
  // Sent as bytes of no declared type: only its name is a hint.
  PartHead part_head() const override { return {"application/octet-stream", part_name_, false}; }
  WorkBudget& budget() override { return budget_; }

  std::vector<std::string> events;

 private:
  std::string part_name_;
  WorkBudget budget_;
  std::deque<MailOrigin> origins_;  // BeginMail hands out pointers: they stay
};

std::vector<std::string> Read(const Container& container, std::string_view body,
                              std::string_view part_name, WorkBudget budget = WorkBudget()) {
  Recorder recorder(part_name, budget);
  container.Read(body, recorder);
  return recorder.events;
}

// Each expected event is an event as Recorder writes it, or its start
// followed by "...": the words that libarchive, OpenSSL or a real Outlook
// item give are not this reader's to fix.
void ExpectEvents(const std::vector<std::string>& events,
                  const std::vector<std::string>& expected) {
  std::ostringstream all;
  for (const std::string& event : events) {
    all << "\n  " << event.substr(0, 120);
  }
  ASSERT_EQ(events.size(), expected.size()) << all.str();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string& want = expected[i];
    if (want.ends_with("...")) {
      EXPECT_TRUE(events[i].starts_with(want.substr(0, want.size() - 3)))
          << "event " << i << ": " << want << all.str();
    } else {
      EXPECT_EQ(events[i], want) << "event " << i << all.str();
    }
  }
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The files make_container_fixtures.py wrote (a fixture step of CTest);
// the tests that need them skip, saying why, where it has not run.
class ContainerFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("HF_CONTAINER_FIXTURES");
    if (dir == nullptr) {
      GTEST_SKIP() << "HF_CONTAINER_FIXTURES is not set: make_container_fixtures.py did not run "
                      "(CTest runs it on Linux)";
    }
    dir_ = dir;
    if (!std::filesystem::exists(dir_ / "texts.zip")) {
      GTEST_SKIP() << dir_ << " holds no fixtures: make_container_fixtures.py did not run";
    }
  }
  std::string Fixture(std::string_view name) const { return FileBytes(dir_ / name); }

 private:
  std::filesystem::path dir_;
};

struct ArchiveCase {
  const char* file;
  std::vector<std::string> events;
};

// Every entry read by its content; the texts carry the place they came
// from as their name; what is not read is named there.
TEST_F(ContainerFixtures, ArchivesAreReadEntryByEntry) {
  const ArchiveCase cases[] = {
      // Folders and empty files hold nothing; a picture is passed over by
      // its name; other bytes are named; a mail is a mail of its own; an
      // Outlook item is read as one.
      {"texts.zip",
       {"text text/plain texts.zip: folder/report.txt: zip text\n",
        "unread not_read: texts.zip: blob.bin", "mail-entity From: Licensee...", "mail",
        "text text/plain : ...", "end"}},
      {"texts.tgz", {"text text/plain texts.tgz: inner.txt: tar text\n"}},
      // An RTF form and a .docx are read for their text, the .docx not
      // opened as the zip it is; a PDF of random bytes is named.
      {"forms.zip",
       {"text text/plain forms.zip: form.rtf: rtf text\n",
        "text text/plain forms.zip: request.docx: report\n",
        "unread undecodable: forms.zip: scan.PDF: it has no catalog that can be found"}},
      // A compressed file is its one entry, named without the compression.
      {"note.txt.gz", {"text text/plain note.txt.gz: note.txt: gz text\n"}},
      {"note.txt.bz2", {"text text/plain note.txt.bz2: note.txt: bz2 text\n"}},
      {"note.txt.xz", {"text text/plain note.txt.xz: note.txt: xz text\n"}},
      // Three archives deep are read, the fourth is named.
      {"nested.zip",
       {"text text/plain nested.zip: t0.txt: text at 0\n",
        "text text/plain nested.zip: n1.zip: t1.txt: text at 1\n",
        "text text/plain nested.zip: n1.zip: n2.zip: t2.txt: text at 2\n",
        "unread too_deep: nested.zip: n1.zip: n2.zip: n3.zip"}},
      // An encrypted entry is named, and the next read.
      {"encrypted.zip",
       {"unread encrypted: encrypted.zip: secret.txt",
        "text text/plain encrypted.zip: plain.txt: plain text\n"}},
      // An entry of no text is passed over by its kind without being
      // inflated; past the expansion limit, the attachment is named once
      // and the rest of it not read.
      {"bomb.zip",
       {"unread not_read: bomb.zip: zeros.bin", "unread part_too_large: bomb.zip: spaces.txt",
        "unread over_format_limit: bomb.zip: expands to more than 256 MiB"}},
      // What reads before the break is kept; the break is named in
      // libarchive's words.
      {"corrupt.zip",
       {"text text/plain corrupt.zip: first.txt: first text\n",
        "unread undecodable: corrupt.zip: second.txt: ..."}},
  };
  const ContentContainer archive;
  for (const ArchiveCase& test : cases) {
    SCOPED_TRACE(test.file);
    const std::vector<std::string> events = Read(archive, Fixture(test.file), test.file);
    ExpectEvents(events, test.events);
  }
}

// What one file may cost is shared with what it holds: an archive read
// past its file's work stops and is named once.
TEST_F(ContainerFixtures, AnArchivePastTheFilesWorkIsNamedOnce) {
  const ContentContainer archive;
  const std::string spent = "unread over_format_limit: texts.zip: and what follows it: " +
                            std::string(WorkBudget::kSpent);
  // What was read within the work is kept.
  ExpectEvents(Read(archive, Fixture("texts.zip"), "texts.zip", WorkBudget(0, 100)),
               {"text text/plain texts.zip: folder/report.txt: zip text\n", spent});
  WorkBudget none(0, 0);
  none.Spend(1);
  ExpectEvents(Read(archive, Fixture("texts.zip"), "texts.zip", none),
               {"unread over_format_limit: texts.zip: " + std::string(WorkBudget::kSpent)});
}

struct SmimeCase {
  const char* file;
  std::vector<std::string> events;
};

TEST_F(ContainerFixtures, SmimeGivesTheSignedContentAndNamesTheRest) {
  const SmimeCase cases[] = {
      // Signed: the content as signed, a part of the mail, whether or not
      // the signature verifies (the signer is no one the tool knows).
      {"signed.p7m", {"entity Content-Type: text/plain\r\n\r\nsigned text\r\n"}},
      {"data.p7m", {"entity Content-Type: text/plain\r\n\r\nsigned text\r\n"}},
      // A detached signature carries no content: nothing to read or name.
      {"detached.p7s", {}},
      {"enveloped.p7m", {"unread encrypted: S/MIME enveloped-data"}},
      {"digested.p7m", {"unread undecodable: S/MIME: a CMS content type not read"}},
  };
  const SmimeContainer smime;
  for (const SmimeCase& test : cases) {
    SCOPED_TRACE(test.file);
    ExpectEvents(Read(smime, Fixture(test.file), test.file), test.events);
  }
  // Cut short anywhere, it is no CMS structure, and named so.
  const std::string signed_bytes = Fixture("signed.p7m");
  for (const std::size_t size : {std::size_t{1}, std::size_t{40}, signed_bytes.size() - 1}) {
    SCOPED_TRACE(size);
    ExpectEvents(Read(smime, signed_bytes.substr(0, size), "signed.p7m"),
                 {"unread undecodable: S/MIME: no CMS structure"});
  }
}

const std::string kMail = "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n";
const std::string kText = "Fingerprint text\n";
const std::string kBinary("\x00\x01\x02\x03\xFE\xFF\x00\x10", 8);

// Bytes that are no archive, in a part named one, are read as what they
// are: a mail, a text, else named.
TEST(ContentContainer, BytesThatAreNoArchiveAreReadAsWhatTheyAre) {
  const ContentContainer archive;
  ExpectEvents(Read(archive, kMail, "logs.zip"), {"mail-entity " + kMail});
  ExpectEvents(Read(archive, kText, "logs.zip"), {"text text/plain logs.zip: " + kText});
  ExpectEvents(Read(archive, kBinary, "logs.zip"),
               {"unread undecodable: logs.zip: not a zip, tar or compressed file"});
  ExpectEvents(Read(archive, "", "logs.zip"), {});
  // Judged by its first bytes, not held to its end: named at once, read as
  // a text part, or held for the archive reader.
  const PartHead zip{"application/zip", "logs.zip", false};
  EXPECT_EQ(archive.Look(kBinary, false, zip).verdict, Container::FirstLook::Verdict::kName);
  EXPECT_EQ(archive.Look(kText, false, zip).verdict, Container::FirstLook::Verdict::kText);
  EXPECT_EQ(archive.Look("PK\x03\x04", false, zip).verdict, Container::FirstLook::Verdict::kHold);
  EXPECT_EQ(archive.Look("\x89PNG\r\n\x1A\n", false, zip).verdict,
            Container::FirstLook::Verdict::kPassOver);
}

// Every part that is not a text, a multipart or a mail is read by its
// bytes; RTF sent as text/rtf is a document all the same.
TEST(ContentContainer, HoldsEveryPartThatIsNotText) {
  struct HoldsCase {
    PartHead part;
    bool held;
  };
  const HoldsCase cases[] = {
      {{"application/zip", "", false}, true},
      {{"application/octet-stream", "logs.ZIP", false}, true},
      {{"image/png", "", false}, true},
      {{"application/pdf", "form.pdf", false}, true},
      {{"text/rtf", "", true}, true},
      {{"application/octet-stream", "logs.txt", false}, false},
      {{"text/plain", "zip", true}, false},
      {{"text/html", "page.htm", true}, false},
      {{"multipart/mixed", "", true}, false},
      {{"message/rfc822", "forward.zip", false}, false},
  };
  const ContentContainer content;
  for (const HoldsCase& test : cases) {
    SCOPED_TRACE(std::string(test.part.media_type) + " " + std::string(test.part.filename));
    EXPECT_EQ(content.Holds(test.part), test.held);
  }
}

TEST(SmimeContainer, WhatIsNoCmsIsNamed) {
  const SmimeContainer smime;
  ExpectEvents(Read(smime, kText, "smime.p7m"), {"unread undecodable: S/MIME: no CMS structure"});
  ExpectEvents(Read(smime, "", "smime.p7m"), {});
  EXPECT_TRUE(smime.Holds({"application/pkcs7-mime", "", false}));
  EXPECT_TRUE(smime.Holds({"application/x-pkcs7-mime", "", false}));
  EXPECT_TRUE(smime.Holds({"application/octet-stream", "smime.P7M", false}));
  EXPECT_FALSE(smime.Holds({"application/pkcs7-signature", "smime.p7s", false}));
}

std::string OutlookFixture(std::string_view name) {
  return FileBytes(std::filesystem::path(HF_OUTLOOK_FIXTURE_DIR) / name);
}

// The events' kinds alone ("mail", "text", "unread ..."): the Outlook items'
// own texts are outlook_mail_test.cpp's.
std::vector<std::string> Kinds(const std::vector<std::string>& events) {
  std::vector<std::string> kinds;
  for (const std::string& event : events) {
    kinds.push_back(event.starts_with("unread") ? event : event.substr(0, event.find(' ')));
  }
  return kinds;
}

struct OutlookCase {
  const char* what;
  const char* name;
  std::string body;
  std::vector<std::string> kinds;
};

// Which reader a body goes to, by its bytes whatever its name: a compound
// file (.msg) and a saved TNEF are messages of their own; TNEF in a mail's
// part carries that mail's body; a data file is read for its messages;
// what is none of them is read as what it is, else named with what its
// name claimed.
TEST(ContentContainer, EachOutlookBodyGoesToTheReaderOfWhatItIs) {
  const ContentContainer content;
  const std::string msg = OutlookFixture("plain_uc_unsent.msg");
  const std::string saved_tnef = OutlookFixture("one-file.tnef");
  ASSERT_FALSE(msg.empty());
  ASSERT_FALSE(saved_tnef.empty());
  // A data file's header cut short: the data file reader names it, in a
  // mail of its own (a problem of the file, not of the mail it is in).
  const std::string pst_start = std::string("!BDN\0\0\0\0SM", 10) + std::string(60, '\0');
  const OutlookCase cases[] = {
      {"msg as item", "item.msg", msg, {"mail", "text", "end"}},
      {"mail as item", "item.msg", kMail, {"mail-entity"}},
      {"text as item", "item.msg", kText, {"text"}},
      {"bytes as item", "item.msg", kBinary, {"unread undecodable: item.msg: not a compound file"}},
      {"nothing as item", "item.msg", "", {}},
      // TNEF's body and attachments are the parts of the mail it is in,
      // whatever the part is called.
      {"tnef as tnef", "winmail.dat", saved_tnef, {"text"}},
      {"tnef as item", "item.msg", saved_tnef, {"text"}},
      {"msg as tnef", "winmail.dat", msg, {"mail", "text", "end"}},
      {"bytes as tnef", "winmail.dat", kBinary, {"unread undecodable: winmail.dat: not TNEF"}},
      {"data file",
       "mailbox.pst",
       pst_start,
       {"mail", "unread undecodable: mailbox.pst: ...", "end"}},
      {"msg as data file", "mailbox.pst", msg, {"mail", "text", "end"}},
      {"mail as data file", "mailbox.pst", kMail, {"mail-entity"}},
      {"text as data file", "mailbox.pst", kText, {"text"}},
      {"bytes as data file",
       "mailbox.pst",
       kBinary,
       {"unread undecodable: mailbox.pst: not an Outlook data file"}},
  };
  for (const OutlookCase& test : cases) {
    SCOPED_TRACE(test.what);
    ExpectEvents(Kinds(Read(content, test.body, test.name)), test.kinds);
  }
}

// The order of MailContainers() decides a part that more than one would
// hold: a message/rfc822 part is the message container's, whatever its
// name says; S/MIME's are its own; every other part that is no text is
// read by its bytes.
TEST(MailContainers, TheFirstThatHoldsAPartTakesIt) {
  struct OrderCase {
    PartHead part;
    const std::type_info* first;  // null: none holds it
    std::size_t holders;
  };
  const OrderCase cases[] = {
      {{"message/rfc822", "forward.zip", true}, &typeid(MessageContainer), 1},
      {{"message/global", "item.msg", true}, &typeid(MessageContainer), 1},
      {{"message/news", "", true}, &typeid(MessageContainer), 1},
      // Encoded, a forwarded mail is not read in the file's lines: the
      // structure decodes it and reads it as a mail.
      {{"message/rfc822", "forward.zip", false}, nullptr, 0},
      {{"message/partial", "", true}, nullptr, 0},
      {{"application/vnd.ms-outlook", "winmail.dat", false}, &typeid(ContentContainer), 1},
      {{"application/pkcs7-mime", "smime.zip", false}, &typeid(SmimeContainer), 2},
      {{"text/rtf", "", true}, &typeid(ContentContainer), 1},
      {{"application/octet-stream", "Form.RTF", false}, &typeid(ContentContainer), 1},
      {{"text/plain", "", true}, nullptr, 0},
  };
  for (const OrderCase& test : cases) {
    SCOPED_TRACE(std::string(test.part.media_type) + " " + std::string(test.part.filename));
    const Container* first = nullptr;
    std::size_t holders = 0;
    for (const Container* container : MailContainers()) {
      if (container->Holds(test.part)) {
        ++holders;
        first = first == nullptr ? container : first;
      }
    }
    EXPECT_EQ(holders, test.holders);
    if (test.first == nullptr) {
      EXPECT_EQ(first, nullptr);
    } else {
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(typeid(*first), *test.first);
    }
  }
}

// An RTF document is read for its text (or the HTML it encapsulates) by
// the outlook room's reader; what it could not read is named within the
// part, and a part so named that is no RTF is read as what it is.
TEST(ContentContainer, ReadsRtfForItsTextAndNamesWhatItCannot) {
  const ContentContainer rtf;
  std::string deep = "{\\rtf1 before\\par ";
  for (int i = 0; i < 80; ++i) {
    deep += "{";
  }
  deep += "hidden";
  for (int i = 0; i < 80; ++i) {
    deep += "}";
  }
  deep += "after}";
  struct RtfCase {
    const char* what;
    std::string body;
    std::vector<std::string> events;
  };
  const RtfCase cases[] = {
      {"text",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n    AbCd\\par\r\nMD5Check: 01\\par\r\n}",
       {"text text/plain form.rtf:     AbCd\nMD5Check: 01\n"}},
      {"blanks before it", "\r\n {\\rtf1 x\\par}", {"text text/plain form.rtf: x\n"}},
      {"encapsulated HTML",
       "{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag <p>}report{\\*\\htmltag </p>}}",
       {"text text/html form.rtf: <p>report</p>"}},
      {"too deep",
       deep,
       {"unread too_deep: form.rtf: RTF groups nested deeper than 64",
        "text text/plain form.rtf: before\nafter"}},
      {"no RTF but text", kText, {"text text/plain form.rtf: " + kText}},
      {"no RTF at all", kBinary, {"unread undecodable: form.rtf: not RTF"}},
      {"empty", "", {}},
  };
  for (const RtfCase& test : cases) {
    SCOPED_TRACE(test.what);
    ExpectEvents(Read(rtf, test.body, "form.rtf"), test.events);
  }
  // Its bytes are read once, from the file's budget.
  ExpectEvents(Read(rtf, "{\\rtf1 x}", "form.rtf", WorkBudget(0, 4)),
               {"unread over_format_limit: form.rtf: ..."});
}

// What a part that no container holds and that is not text is: passed
// over without a word (the closed list), a document named as not read yet,
// or RTF, which is read; by type or by name, whatever the name's case.
TEST(PartKinds, OnlyTheClosedListIsPassedOverAndDocumentsAreNamed) {
  enum Kind { kPassedOver, kDocument, kRtf, kOther };
  struct KindCase {
    const char* media_type;
    const char* filename;
    Kind kind;
  };
  const KindCase cases[] = {
      {"image/png", "", kPassedOver},
      {"application/octet-stream", "Screen.JPG", kPassedOver},
      {"audio/mpeg", "", kPassedOver},
      {"video/mp4", "", kPassedOver},
      {"font/woff2", "", kPassedOver},
      {"application/vnd.ms-fontobject", "", kPassedOver},
      {"application/pgp-signature", "signature.asc", kPassedOver},
      {"application/pkcs7-signature", "smime.p7s", kPassedOver},
      {"application/pgp-encrypted", "", kPassedOver},
      {"application/applefile", "", kPassedOver},
      {"application/pdf", "", kDocument},
      {"application/octet-stream", "request.PDF ", kDocument},
      {"application/msword", "", kDocument},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "", kDocument},
      {"application/vnd.ms-excel", "", kDocument},
      {"application/vnd.ms-excel.sheet.macroenabled.12", "", kDocument},
      {"application/vnd.ms-powerpoint", "", kDocument},
      {"application/vnd.oasis.opendocument.text", "", kDocument},
      {"application/vnd.visio", "", kDocument},
      {"application/octet-stream", "form.odt", kDocument},
      {"application/octet-stream", "form.docx", kDocument},
      {"application/octet-stream", "sheet.xlsx", kDocument},
      {"application/octet-stream", "plan.vsdx", kDocument},
      {"application/octet-stream", "form.pages", kDocument},
      {"application/vnd.apple.numbers", "", kDocument},
      {"application/rtf", "", kRtf},
      {"text/rtf", "", kRtf},
      {"application/octet-stream", "form.Rtf", kRtf},
      {"application/octet-stream", "hostfingerprint.log", kOther},
      {"application/octet-stream", "", kOther},
      {"application/x-custom", "data.bin", kOther},
      {"application/octet-stream", "pdf", kOther},
  };
  for (const KindCase& test : cases) {
    SCOPED_TRACE(std::string(test.media_type) + " " + test.filename);
    const bool skipped = SkippedByDesign(test.media_type, test.filename);
    const bool document = DocumentNotRead(test.media_type, test.filename);
    const bool rtf = IsRtfDocument(test.media_type, test.filename);
    EXPECT_EQ(skipped, test.kind == kPassedOver);
    EXPECT_EQ(document, test.kind == kDocument);
    EXPECT_EQ(rtf, test.kind == kRtf);
  }
}

}  // namespace
