// The MIME structure fed lines directly, and the containers it opens.
// Whole mails written by Python's email package: mail_fixtures_test.cpp.
#include "inspect/mail/mime_structure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/mail/container.h"
#include "inspect/mail/message_container.h"
#include "mail_reader_record.h"

namespace {

// One mail's lines, numbered from 1, through a fresh structure.
Recording Structure(const std::vector<std::string>& lines, std::size_t largest = 1000) {
  Recording recording;
  RecordingSink sink(recording);
  Base64Decoder base64;
  MimeStructure structure;
  structure.StartMail(0, MimeReading{sink, largest, base64, 0});
  std::size_t number = 0;
  for (const std::string& line : lines) {
    const MimeReading reading{sink, largest, base64, ++number};
    if (!structure.Delimiter(line, reading)) {
      structure.LineStart(line, true, reading);
    }
  }
  structure.EndMail(MimeReading{sink, largest, base64, number});
  return recording;
}

std::vector<std::string> Texts(const Recording& recording) {
  std::vector<std::string> texts;
  for (const RecordedText& text : recording.texts) {
    texts.push_back(text.text);
  }
  return texts;
}

TEST(MimeStructure, BoundariesMatchWholeInnermostFirst) {
  const Recording read = Structure({
      "Content-Type: multipart/mixed; boundary=b",
      "",
      "preamble, not read",
      "--b",
      "",
      "one",
      "--bb",   // begins with the boundary but is not it: text
      "--b  ",  // blanks after a boundary
      "Content-Type: multipart/alternative; boundary=\"b2\"",
      "",
      "--b2",
      "Content-Type: text/html",
      "",
      "<p>two</p>",
      "--b",  // the outer boundary ends the inner multipart too
      "Content-Type: image/png",
      "",
      "iVBORw0KGgo=",
      "--b--",
      "epilogue, not read",
  });
  EXPECT_EQ(Texts(read), (std::vector<std::string>{"one\n--bb", "two\n"}));
  EXPECT_EQ(read.texts[0].file_lines, (std::vector<std::size_t>{6, 7}));
  EXPECT_EQ(read.texts[1].media_type, "text/html");
  EXPECT_EQ(read.order, (std::vector<std::string>{"start", "text", "text", "end"}));
}

TEST(MimeStructure, DigestPartsAreMailsAndEndWithTheirPart) {
  const Recording read = Structure({
      "Subject: outer",
      "Content-Type: multipart/digest; boundary=d",
      "",
      "--d",
      "",  // a part without header fields: message/rfc822 in a digest
      "Subject: inner",
      "",
      "forwarded",
      "--d",
      "Content-Type: text/plain",
      "",
      "after",
      "--d--",
  });
  ASSERT_EQ(read.texts.size(), 2u);
  EXPECT_EQ(read.texts[0].text, "forwarded");
  EXPECT_EQ(read.texts[0].depth, 1u);
  EXPECT_EQ(read.texts[0].inner_subject, "inner");
  EXPECT_EQ(read.texts[1].text, "after");
  EXPECT_EQ(read.texts[1].depth, 0u);  // the forwarded mail ended with its part
  EXPECT_EQ(read.texts[1].inner_subject, "outer");
}

TEST(MimeStructure, DepthLimitsNameWhatIsNotRead) {
  std::vector<std::string> mails;
  for (std::size_t i = 0; i <= FileTextReader::kMostMailDepth; ++i) {
    mails.insert(mails.end(), {"Content-Type: message/rfc822", ""});
  }
  mails.insert(mails.end(), {"", "deepest"});
  const Recording too_deep = Structure(mails);
  EXPECT_TRUE(too_deep.texts.empty());
  ASSERT_EQ(too_deep.unread.size(), 1u);
  EXPECT_EQ(too_deep.unread[0], (RecordedUnread{UnreadReason::kTooDeep, "message/rfc822",
                                                2 * FileTextReader::kMostMailDepth + 1}));
  mails.erase(mails.begin(), mails.begin() + 2);
  EXPECT_EQ(Texts(Structure(mails)), (std::vector<std::string>{"deepest"}));

  std::vector<std::string> multiparts;
  for (std::size_t i = 0; i <= FileTextReader::kMostMultipartDepth; ++i) {
    const std::string boundary = "b" + std::to_string(i);
    multiparts.insert(multiparts.end(),
                      {"Content-Type: multipart/mixed; boundary=" + boundary, "", "--" + boundary});
  }
  multiparts.insert(multiparts.end(), {"", "deepest"});
  const Recording too_many = Structure(multiparts);
  EXPECT_TRUE(too_many.texts.empty());
  ASSERT_EQ(too_many.unread.size(), 1u);
  EXPECT_EQ(too_many.unread[0].why, UnreadReason::kTooDeep);
  EXPECT_EQ(too_many.unread[0].detail, "multipart/mixed");
}

TEST(MimeStructure, PartsThatCannotBeReadAreNamed) {
  const Recording read = Structure({
      "Content-Type: multipart/mixed; boundary=b",
      "",
      "--b",
      "Content-Type: text/plain; charset=utf-32",
      "",
      "x",
      "--b",
      "Content-Transfer-Encoding: base64",
      "Content-Disposition: attachment; filename=bad.txt",
      "",
      "Zm*v",
      "--b",
      "Content-Type: text/plain; charset=x-unknown",
      "",
      "read as it stands",
      "--b--",
  });
  EXPECT_EQ(read.unread, (std::vector<RecordedUnread>{
                             {UnreadReason::kUnsupportedCharset, "utf-32", 4},
                             {UnreadReason::kBadBase64, "bad.txt", 8},
                         }));
  ASSERT_EQ(read.texts.size(), 1u);
  EXPECT_EQ(read.texts[0].unknown_charset, "x-unknown");
}

struct HoldsCase {
  PartHead part;
  bool held;
};

TEST(MailContainers, MessageRfc822IsTheFirst) {
  const HoldsCase cases[] = {
      {{"message/rfc822", "", true}, true},
      {{"message/global", "", true}, true},
      {{"message/news", "", true}, true},
      {{"message/rfc822", "fwd.eml", true}, true},
      // Encoded, a forwarded mail is read as a text part.
      {{"message/rfc822", "", false}, false},
      {{"message/partial", "", true}, false},
      {{"text/plain", "", true}, false},
  };
  ASSERT_FALSE(MailContainers().empty());
  for (const HoldsCase& test : cases) {
    SCOPED_TRACE(test.part.media_type);
    bool held = false;
    for (const Container* container : MailContainers()) {
      held = held || container->Holds(test.part);
    }
    EXPECT_EQ(held, test.held);
    EXPECT_EQ(MessageContainer().Holds(test.part), test.held);
  }
}

}  // namespace
