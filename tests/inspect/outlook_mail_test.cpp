// The Outlook formats and S/MIME as the mail reader reads them, through the
// containers: files that Outlook and Exchange wrote (fixtures/outlook/, see
// NOTES) read as a mail with nothing unread, Outlook items and TNEF inside
// mails, and hostile items, each named unread with nothing else lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cfb_builder.h"
#include "inspect/mail/mail_reader.h"
#include "inspect/mail/outlook_container.h"
#include "mail_reader_record.h"
#include "tnef_builder.h"

namespace {

using tnef_test::Tnef;
using tnef_test::TnefChain;

const std::filesystem::path kRealFiles = HF_OUTLOOK_FIXTURE_DIR;

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A mail with a text part, then `bytes` attached in base64 as `type` named
// `name`.
std::string MailWith(std::string_view type, std::string_view name, std::string_view bytes) {
  return "From: Desk <desk@example.com>\r\nSubject: outer\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b\r\n"
         "Content-Type: " +
         std::string(type) + "; name=\"" + std::string(name) +
         "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(bytes, "\r\n") +
         "\r\n--b--\r\n";
}

std::vector<std::string> Texts(const Recording& read) {
  std::vector<std::string> texts;
  for (const RecordedText& text : read.texts) {
    texts.push_back(std::to_string(text.depth) + " " + text.inner_subject + ": " + text.text);
  }
  return texts;
}

struct RealCase {
  const char* file;
  const char* subject;
  std::vector<std::string> texts;  // each text's start, with its depth and mail
};

// Outlook's own files are read as one mail, with the bodies and text
// attachments msgconvert and tnef show, and nothing unread.
TEST(OutlookMail, OutlooksOwnFilesReadAsAMail) {
  const RealCase cases[] = {
      {"plain_uc_unsent.msg",
       "Test for MSGConvert -- plain text",
       {"0 Test for MSGConvert -- plain text: This is a test\nThe body is in plain text"}},
      {"plain_jpeg_attached.msg", "test", {"0 test: test"}},
      {"charset.msg",
       "PST Export - Embedded Email Test",
       {"0 PST Export - Embedded Email Test: This email contains an email\xE2\x80\xA6 "
        "Email-ception!!!"}},
      {"one-file.tnef",
       "one-file",
       {"0 one-file: \n                              Authors of tnef"}},
      {"rtf.tnef", "", {"0 : \naafgag'alga'kgk\n"}},
      {"long-filename.tnef",
       "RE: license file",
       {"0 RE: license file: I've attached a temp. license for QARun 4.7.",
        "0 RE: license file: \nFEATURE QARun_Developer compuware 4.70"}},
      {"multi-value-attribute.tnef",
       "",
       {"0 : You received a voice mail from Curie Conf Room at 208225.\n"}},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadBytes(kRealFiles / c.file);
    ASSERT_FALSE(bytes.empty());
    const Recording read = ReadFile(bytes);
    EXPECT_EQ(read.kind, FileKind::kOutlookItem);
    EXPECT_TRUE(read.unread.empty()) << read.unread.front().detail;
    ASSERT_EQ(read.mails.size(), 1u);
    EXPECT_EQ(read.mails[0].subject, c.subject);
    EXPECT_EQ(read.order.front(), "start");
    EXPECT_EQ(read.order.back(), "end");
    const std::vector<std::string> texts = Texts(read);
    ASSERT_EQ(texts.size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_TRUE(texts[i].starts_with(c.texts[i])) << texts[i];
    }
    // Fed a few bytes at a time, the same.
    EXPECT_EQ(ReadFile(bytes, 7), read);
  }
  const Recording jpeg = ReadFile(ReadBytes(kRealFiles / "plain_jpeg_attached.msg"));
  EXPECT_EQ(jpeg.mails[0].message_id, "<20070924132803.GB10141@matijs.net>");
  EXPECT_EQ(jpeg.mails[0].from.find("<Matijs.van.Zuijlen@xs4all.nl>") != std::string::npos, true)
      << jpeg.mails[0].from;
  EXPECT_EQ(jpeg.texts.size(), 1u);  // the JPEG is no text
  // The text attachment of the TNEF is read, by its content.
  const Recording authors = ReadFile(ReadBytes(kRealFiles / "one-file.tnef"));
  ASSERT_EQ(authors.texts.size(), 1u);
  EXPECT_EQ(authors.texts[0].filename, "AUTHORS");
}

TEST(OutlookMail, RfcDatesAndConversationKeys) {
  EXPECT_EQ(MailDateOf("2026-01-01 00:00:00 UTC"), "Thu, 01 Jan 2026 00:00:00 +0000");
  EXPECT_EQ(MailDateOf("2000-02-29 23:59:59 UTC"), "Tue, 29 Feb 2000 23:59:59 +0000");
  EXPECT_EQ(MailDateOf("1601-01-01 00:00:00 UTC"), "Mon, 01 Jan 1601 00:00:00 +0000");
  EXPECT_EQ(MailDateOf("2026-13-01 00:00:00 UTC"), "");
  EXPECT_EQ(MailDateOf(""), "");
  EXPECT_EQ(ConversationKey(std::string(21, '\x01')), "");
  EXPECT_EQ(ConversationKey(std::string(22, '\x01') + "\xAB\xCD\xEF\x01\x02"),
            "<01010101010101010101010101010101010101010101@conversation-index>");
}

// In a mail: a .msg attachment is a forwarded mail; winmail.dat carries the
// mail's own body and attachments.
TEST(OutlookMail, ItemsAndTnefInAMail) {
  const std::string msg = ReadBytes(kRealFiles / "plain_uc_unsent.msg");
  const Recording attached = ReadFile(MailWith("application/vnd.ms-outlook", "fwd.msg", msg));
  EXPECT_EQ(Texts(attached),
            (std::vector<std::string>{
                "0 outer: first",
                "1 Test for MSGConvert -- plain text: This is a test\nThe body is in plain text"}));
  EXPECT_TRUE(attached.unread.empty());
  EXPECT_EQ(attached.mails.size(), 1u);
  // By name alone, and as application/octet-stream.
  EXPECT_EQ(Texts(ReadFile(MailWith("application/octet-stream", "fwd.msg", msg))), Texts(attached));

  const std::string tnef = ReadBytes(kRealFiles / "long-filename.tnef");
  const Recording winmail = ReadFile(MailWith("application/ms-tnef", "winmail.dat", tnef));
  // The mail's text, the TNEF's RTF body, and its attachment (a licence
  // file, text by its content).
  ASSERT_EQ(winmail.texts.size(), 3u);
  EXPECT_EQ(winmail.texts[2].filename, "allproductsmar2000.dat");
  EXPECT_EQ(winmail.texts[1].depth, 0u);
  EXPECT_EQ(winmail.texts[1].inner_subject, "outer");
  EXPECT_NE(winmail.texts[1].text.find("I've attached a temp. license for QARun 4.7."),
            std::string::npos);
  EXPECT_TRUE(winmail.unread.empty());
  EXPECT_EQ(Texts(ReadFile(MailWith("application/octet-stream", "WINMAIL.DAT", tnef))),
            Texts(winmail));
}

struct HostileCase {
  const char* name;
  std::string bytes;
  std::vector<RecordedUnread> unread;
  std::size_t texts;
};

// Each hostile part is named unread, under its own reason, and what is
// beside it is read.
TEST(OutlookMail, HostileItemsAreNamed) {
  const std::string cfb = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  std::string tnef = ReadBytes(kRealFiles / "rtf.tnef");
  tnef[tnef.size() - 200] ^= 0x20;  // in attMAPIProps, which holds the RTF body
  const HostileCase cases[] = {
      {"a compound file's signature and nothing more",
       cfb,
       {{UnreadReason::kUndecodable, "Outlook item: no compound file header", 1}},
       0},
      {"TNEF whose attribute checksum fails, in a mail",
       MailWith("application/ms-tnef", "winmail.dat", tnef),
       {{UnreadReason::kBadChecksum, "winmail.dat: attMAPIProps", 10}},
       1},
      {"a .msg part that is no compound file",
       MailWith("application/vnd.ms-outlook", "x.msg", std::string("\x01\x02\x03\0\0", 5)),
       {{UnreadReason::kUndecodable, "x.msg: not a compound file", 10}},
       1},
      {"S/MIME that is no CMS",
       MailWith("application/pkcs7-mime", "smime.p7m", "not a CMS structure"),
       {{UnreadReason::kUndecodable, "S/MIME: no CMS structure", 10}},
       1},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Recording read = ReadFile(c.bytes);
    EXPECT_EQ(read.unread, c.unread);
    EXPECT_EQ(read.texts.size(), c.texts);
    EXPECT_EQ(read.mails.size(), 1u);
  }
}

// TNEF whose attachment by value is TNEF, twenty times over: each attached
// item is a mail against the depth limit, so the nesting ends, named.
TEST(OutlookMail, ItemsAttachedWithinItemsKeepTheDepthLimit) {
  const Recording read = ReadFile(TnefChain(20, "deepest text"));
  EXPECT_EQ(read.kind, FileKind::kOutlookItem);
  EXPECT_TRUE(read.texts.empty());
  ASSERT_EQ(read.unread.size(), 1u);
  EXPECT_EQ(read.unread[0].why, UnreadReason::kTooDeep);
  EXPECT_EQ(read.mails.size(), 1u);
}

// An item refused for its depth gives its level back: the items after it
// are read at their own depth, and each one refused is named.
TEST(OutlookMail, AnItemRefusedForItsDepthLeavesNoLevelOpen) {
  std::vector<std::string> attachments(12, TnefChain(12, "too deep"));
  attachments.push_back(TnefChain(1, "the report"));
  const Recording read = ReadFile(Tnef("top", attachments));
  EXPECT_EQ(Texts(read), (std::vector<std::string>{"0 : top", "2 : the report"}));
  EXPECT_EQ(read.unread.size(), 12u);
  for (const RecordedUnread& unread : read.unread) {
    EXPECT_EQ(unread.why, UnreadReason::kTooDeep);
  }
  EXPECT_EQ(read.mails.size(), 1u);
}

// An Outlook item's attachments: an RTF form is read for its text; a Word
// 97 document, a compound file like the item itself, is named as the
// document it is (this one is broken), not as an item that does not
// decode; a picture is passed over.
TEST(OutlookMail, AttachedDocumentsAreReadOrNamedByTheirNames) {
  const auto titled = [](std::string_view title, std::string_view bytes) {
    return std::pair<std::string, std::string>(std::string(title) + '\0', bytes);
  };
  const std::string compound_file =
      std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(504, '\0');
  const std::pair<std::string, std::string> attachments[] = {
      titled("form.rtf", "{\\rtf1\\ansi the report\\par}"),
      titled("request.doc", compound_file),
      titled("photo.jpg", "\xFF\xD8\xFF\xE0 not read"),
  };
  std::string tnef = tnef_test::TnefStart() + tnef_test::Attribute(1, 0x0002800C, "body");
  for (const auto& [title, bytes] : attachments) {
    tnef += tnef_test::Attribute(2, 0x00069002, std::string(14, '\0'));
    tnef += tnef_test::Attribute(2, 0x00018010, title);
    tnef += tnef_test::Attribute(2, 0x0006800F, bytes);
  }
  const Recording read = ReadFile(tnef);
  EXPECT_EQ(Texts(read), (std::vector<std::string>{"0 : body", "0 : the report\n"}));
  // A Word file is a compound file too, and no Outlook item: named as the
  // document it is (this one holds only a header).
  ASSERT_EQ(read.unread.size(), 1u);
  EXPECT_NE(read.unread[0].detail.find("request.doc"), std::string::npos) << read.unread[0].detail;
  EXPECT_EQ(read.unread[0].detail.find("without a message"), std::string::npos)
      << read.unread[0].detail;
}

// The body in each form it has, the one it was written in first: a plain
// body of one line does not hide the report in the HTML or RTF that
// Outlook shows; a form that repeats another is read once.
TEST(OutlookMail, EachFormOfTheBodyIsReadTheNativeOneFirst) {
  using tnef_test::Attribute;
  using tnef_test::MapiProperties;
  const auto native = [](std::uint32_t form) {
    std::string value(4, '\0');
    value[0] = static_cast<char>(form);
    return std::pair<std::uint32_t, std::string>{0x10160003, value};
  };
  // Compressed RTF stored as it is ("MELA"), without a CRC to check.
  const auto rtf = [](std::string_view text) {
    std::string value;
    for (const std::uint32_t word : {static_cast<std::uint32_t>(text.size() + 12),
                                     static_cast<std::uint32_t>(text.size()), 0x414C454Du, 0u}) {
      for (int i = 0; i < 4; ++i) {
        value.push_back(static_cast<char>(word >> (8 * i)));
      }
    }
    return std::pair<std::uint32_t, std::string>{0x10090102, value + std::string(text)};
  };
  const std::pair<std::uint32_t, std::string> plain{0x1000001E, "See below."};
  const std::pair<std::uint32_t, std::string> html{0x10130102, "<p>the report</p>"};
  const struct {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::string>> properties;
    std::vector<std::string> texts;
  } cases[] = {
      {"HTML written, a line of plain text beside it",
       {native(3), plain, html},
       {"0 : the report\n", "0 : See below."}},
      {"RTF written, a line of plain text beside it",
       {native(2), plain, rtf("{\\rtf1 the report\\par}")},
       {"0 : the report\n", "0 : See below."}},
      {"no form named: the plain text first, then the others",
       {plain, html},
       {"0 : See below.", "0 : the report\n"}},
      {"the same plain text twice, as the body and as RTF",
       {native(1), plain, rtf("See below.")},
       {"0 : See below."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Recording read =
        ReadFile(tnef_test::TnefStart() + Attribute(1, 0x00069003, MapiProperties(c.properties)));
    EXPECT_EQ(Texts(read), c.texts);
    EXPECT_TRUE(read.unread.empty());
  }
}

// A .msg (a version 3 compound file, every stream in regular sectors)
// whose `copies` attachments by value all point at the one chain of sectors
// that holds `attached`, as a hostile file may have them; `body` its
// PR_BODY_A when not empty.
std::string MsgSharingOneChain(std::size_t copies, const std::string& attached,
                               std::string_view body) {
  constexpr std::uint32_t kEnd = cfb_test::kEndOfChain, kNone = cfb_test::kNoStream;
  struct Entry {
    std::string name;
    std::uint8_t type;  // 1 storage, 2 stream, 5 root
    std::uint32_t right = kNone, child = kNone, start = kEnd, size = 0;
  };
  std::vector<Entry> entries{{"Root Entry", 5}};
  // Each storage's children hang off it as a chain of right siblings.
  const auto add = [&](Entry entry, std::vector<std::uint32_t>& siblings) {
    entries.push_back(std::move(entry));
    siblings.push_back(static_cast<std::uint32_t>(entries.size() - 1));
    return siblings.back();
  };
  const auto link = [&](std::uint32_t storage, const std::vector<std::uint32_t>& children) {
    for (std::size_t i = 0; i < children.size(); ++i) {
      (i == 0 ? entries[storage].child : entries[children[i - 1]].right) = children[i];
    }
  };
  const std::size_t directory_sectors = (1 + 2 + 3 * copies + 3) / 4;
  std::vector<std::string> sectors(1 + directory_sectors);  // the FAT, the directory
  std::vector<std::uint32_t> fat{0xFFFFFFFD};
  for (std::size_t i = 1; i <= directory_sectors; ++i) {
    fat.push_back(i < directory_sectors ? static_cast<std::uint32_t>(i + 1) : kEnd);
  }
  const auto chain = [&](const std::string& bytes) {
    const auto first = static_cast<std::uint32_t>(sectors.size());
    for (std::size_t at = 0; at < std::max<std::size_t>(bytes.size(), 1); at += 512) {
      std::string sector = bytes.substr(std::min(at, bytes.size()), 512);
      sector.resize(512, '\0');
      sectors.push_back(sector);
      fat.push_back(at + 512 < bytes.size() ? static_cast<std::uint32_t>(sectors.size()) : kEnd);
    }
    return first;
  };
  const std::uint32_t zeros = chain(std::string(32, '\0'));
  const std::uint32_t shared = chain(attached);
  std::vector<std::uint32_t> top;
  add({"__properties_version1.0", 2, kNone, kNone, zeros, 32}, top);
  if (!body.empty()) {
    add({"__substg1.0_1000001E", 2, kNone, kNone, chain(std::string(body)),
         static_cast<std::uint32_t>(body.size())},
        top);
  }
  for (std::size_t i = 0; i < copies; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "__attach_version1.0_#%08zX", i);
    const std::uint32_t storage = add({name, 1}, top);
    std::vector<std::uint32_t> children;
    add({"__properties_version1.0", 2, kNone, kNone, zeros, 8}, children);
    add({"__substg1.0_37010102", 2, kNone, kNone, shared,
         static_cast<std::uint32_t>(attached.size())},
        children);
    link(storage, children);
  }
  link(0, top);
  std::string directory;
  for (const Entry& e : entries) {
    directory += cfb_test::DirectoryEntry(e.name, e.type, kNone, e.right, e.child, e.start, e.size);
  }
  directory.resize(directory_sectors * 512, '\0');
  for (std::size_t i = 0; i < directory_sectors; ++i) {
    sectors[1 + i] = directory.substr(i * 512, 512);
  }
  for (std::size_t i = 0; i < 128; ++i) {
    tnef_test::Append32(sectors[0], i < fat.size() ? fat[i] : kNone);
  }
  const std::string header = cfb_test::Header();
  std::string file = header;
  for (const std::string& sector : sectors) {
    file += sector;
  }
  return file;
}

// Items within items whose attachments share one chain of sectors: each
// level reads its attachments four times over, 4,096 items from a file of
// a few kilobytes. Every item read takes from the one budget of the file
// (its floor made small here), so the reading ends at it and the rest is
// named; each item once had a budget of its own, and the time grew as
// four to the power of the levels.
TEST(OutlookMail, ItemsThatShareTheirChainsCostNoMoreThanTheFilesWork) {
  std::string item = MsgSharingOneChain(0, "", "deep text");
  ASSERT_EQ(ReadFile(item).texts.size(), 1u);
  for (int level = 0; level < 6; ++level) {
    item = MsgSharingOneChain(4, item, "");
  }
  ASSERT_LT(item.size(), std::size_t{64} << 10);
  Recording read;
  RecordingSink sink(read);
  FileTextReader reader(sink, FileTextReader::kLargestPart, std::uint64_t{1} << 20);
  reader.Feed(item);
  reader.End();
  EXPECT_GT(read.texts.size(), 0u);
  EXPECT_LT(read.texts.size(), 100u);
  ASSERT_FALSE(read.unread.empty());
  EXPECT_LE(read.unread.size(), 8u);
  for (const RecordedUnread& unread : read.unread) {
    EXPECT_EQ(unread.why, UnreadReason::kOverFormatLimit);
    EXPECT_NE(unread.detail.find(WorkBudget::kSpent), std::string::npos) << unread.detail;
  }
  // With the budget a file of its size has, all of it is read.
  EXPECT_EQ(ReadFile(MsgSharingOneChain(
                         4, MsgSharingOneChain(4, MsgSharingOneChain(0, "", "deep"), ""), ""))
                .texts.size(),
            16u);
}

// An item over the size the reader holds is named, without holding it.
TEST(OutlookMail, AnItemOverTheLimitIsNamed) {
  Recording recording;
  RecordingSink sink(recording);
  FileTextReader reader(sink);
  reader.Feed("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  const std::string mebibyte(std::size_t{1} << 20, '\0');
  for (std::size_t i = 0; i < (FileTextReader::kLargestOutlookItem >> 20); ++i) {
    reader.Feed(mebibyte);
  }
  reader.End();
  EXPECT_EQ(reader.kind(), FileKind::kOutlookItem);
  EXPECT_EQ(recording.unread, (std::vector<RecordedUnread>{{UnreadReason::kOverFormatLimit,
                                                            "Outlook item of 67108872 bytes", 1}}));
  EXPECT_EQ(recording.order, (std::vector<std::string>{"start", "unread", "end"}));
}

// One reader, file after file: an item leaves nothing behind for the next.
TEST(OutlookMail, NothingOfAnItemReachesTheNextFile) {
  const std::string msg = ReadBytes(kRealFiles / "plain_jpeg_attached.msg");
  const std::string mail = "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n";
  Recording first, second;
  RecordingSink first_sink(first), second_sink(second);
  FileTextReader reader(first_sink);
  reader.Feed(msg.substr(0, 3));  // cut within the signature: not yet decided
  reader.Start(second_sink);
  reader.Feed(mail);
  reader.End();
  second.kind = reader.kind();
  EXPECT_EQ(second, ReadFile(mail));
  EXPECT_TRUE(first.order.empty());
  // And a file cut within the signature is a plain text.
  EXPECT_EQ(ReadFile(msg.substr(0, 5)).kind, FileKind::kPlainText);
}

// Embedded messages deeper than the reader goes are named, the levels above
// read (make_outlook.py's too_deep.msg: ten levels).
TEST(OutlookMail, EmbeddedMessagesKeepTheDepthLimit) {
  const char* dir = std::getenv("HF_OUTLOOK_FIXTURES");
  if (dir == nullptr) {
    GTEST_SKIP() << "make_outlook.py has not written the planted files (HF_OUTLOOK_FIXTURES)";
  }
  const Recording read = ReadFile(ReadBytes(std::filesystem::path(dir) / "too_deep.msg"));
  ASSERT_EQ(read.texts.size(), FileTextReader::kMostMailDepth + 1);
  EXPECT_EQ(read.texts.back().depth, FileTextReader::kMostMailDepth);
  ASSERT_EQ(read.unread.size(), 1u);
  EXPECT_EQ(read.unread[0].why, UnreadReason::kTooDeep);
}

// A zip of one stored entry (APPNOTE 4.3.7, 4.3.12, 4.3.16): the least a
// zip writer writes. `unzip -t` reads it back where it is installed.
std::string StoredZip(std::string_view name, std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
  }
  crc = ~crc;
  const auto size = static_cast<std::uint32_t>(bytes.size());
  const auto name_size = static_cast<std::uint16_t>(name.size());
  std::string local = "PK\x03\x04";
  tnef_test::Append16(local, 10);  // version needed
  tnef_test::Append16(local, 0);   // flags
  tnef_test::Append16(local, 0);   // stored
  tnef_test::Append32(local, 0);   // time and date
  tnef_test::Append32(local, crc);
  tnef_test::Append32(local, size);
  tnef_test::Append32(local, size);
  tnef_test::Append16(local, name_size);
  tnef_test::Append16(local, 0);
  local += name;
  local += bytes;
  std::string central = "PK\x01\x02";
  tnef_test::Append16(central, 20);
  tnef_test::Append16(central, 10);
  tnef_test::Append16(central, 0);
  tnef_test::Append16(central, 0);
  tnef_test::Append32(central, 0);
  tnef_test::Append32(central, crc);
  tnef_test::Append32(central, size);
  tnef_test::Append32(central, size);
  tnef_test::Append16(central, name_size);
  for (int i = 0; i < 4; ++i) {
    tnef_test::Append16(central, 0);  // extra, comment, disk, internal attributes
  }
  tnef_test::Append32(central, 0);  // external attributes
  tnef_test::Append32(central, 0);  // the local header's offset
  central += name;
  std::string end = "PK\x05\x06";
  tnef_test::Append32(end, 0);
  tnef_test::Append16(end, 1);
  tnef_test::Append16(end, 1);
  tnef_test::Append32(end, static_cast<std::uint32_t>(central.size()));
  tnef_test::Append32(end, static_cast<std::uint32_t>(local.size()));
  tnef_test::Append16(end, 0);
  return local + central + end;
}

// What became of a content, wherever it came from: "read" (its words, or
// a report's MD5Check line, are in a text), "named REASON", or "passed
// over".
std::string Outcome(const Recording& read) {
  std::string outcome;
  for (const RecordedText& text : read.texts) {
    if (text.text.find("Licence words") != std::string::npos ||
        text.text.find("MD5Check: ") != std::string::npos) {
      outcome += "read;";
    }
  }
  for (const RecordedUnread& unread : read.unread) {
    outcome += "named " + ReasonName(unread.why) + ";";
  }
  return outcome.empty() ? "passed over" : outcome;
}

const std::filesystem::path kDocuments = HF_DOCUMENT_FIXTURES;

// The same bytes are the same kind whether they come as a file, a MIME
// part, an attachment of a saved TNEF or of a .msg, or an entry of a zip:
// one classifier decides, and one reader reads each kind. None of them
// is given a name or a type that says what it is.
TEST(OneClassifier, TheSameBytesAreReadTheSameWayWhereverTheyCome) {
  struct Content {
    const char* what;
    std::string bytes;
    const char* outcome;
  };
  const std::string png = "\x89PNG\r\n\x1A\n" + std::string("\0\0\0\rIHDR Licence words", 21);
  const Content contents[] = {
      {"text", "Licence words, as typed.\n", "read;"},
      {"an HTML page", "<!DOCTYPE html>\n<html><body><p>Licence words</p></body></html>\n",
       "read;"},
      {"a mail", "From: Licensee <it@example.org>\r\nSubject: licence\r\n\r\nLicence words\r\n",
       "read;"},
      {"RTF", "{\\rtf1\\ansi Licence words\\par}", "read;"},
      {"a picture", png, "passed over"},
      {"bytes of no known kind", std::string("\x01\x02\x03\x00Licence words", 17),
       "named not_read;"},
      {"zstd", std::string("\x28\xB5\x2F\xFD\x00Licence words", 18), "named undecodable;"},
      // Documents LibreOffice wrote, a report typed into each.
      {"a PDF", ReadBytes(kDocuments / "pdf_libreoffice.pdf"), "read;"},
      {"a .docx", ReadBytes(kDocuments / "licence-request-lo.docx"), "read;"},
      {"an .odt", ReadBytes(kDocuments / "licence-request-lo.odt"), "read;"},
      {"a Word 97 .doc", ReadBytes(kDocuments / "licence-request-lo.doc"), "read;"},
  };
  struct Producer {
    const char* what;
    std::string (*wrap)(const std::string&);
  };
  const Producer producers[] = {
      {"a file", [](const std::string& bytes) { return bytes; }},
      {"a MIME part",
       [](const std::string& bytes) { return MailWith("application/octet-stream", "", bytes); }},
      {"a TNEF attachment", [](const std::string& bytes) { return tnef_test::Tnef("", {bytes}); }},
      {"a .msg attachment",
       [](const std::string& bytes) { return MsgSharingOneChain(1, bytes, ""); }},
      {"a zip entry", [](const std::string& bytes) { return StoredZip("entry", bytes); }},
  };
  for (const Content& content : contents) {
    for (const Producer& producer : producers) {
      SCOPED_TRACE(std::string(content.what) + " as " + producer.what);
      const std::string bytes = producer.wrap(content.bytes);
      EXPECT_EQ(Outcome(ReadFile(bytes)), content.outcome);
      // The same in chunks, as a file is read: what a file's first bytes
      // decided holds for the rest of it.
      EXPECT_EQ(Outcome(ReadFile(bytes, 97)), content.outcome);
    }
  }
  // The zip is one an independent reader reads, where one is installed.
  if (std::system("unzip -v > /dev/null 2>&1") == 0) {
    const std::filesystem::path zip =
        std::filesystem::temp_directory_path() / "hf-one-classifier-test.zip";
    std::ofstream(zip, std::ios::binary) << StoredZip("entry", "Licence words\n");
    EXPECT_EQ(std::system(("unzip -tqq '" + zip.string() + "'").c_str()), 0);
    std::filesystem::remove(zip);
  }
}

}  // namespace
