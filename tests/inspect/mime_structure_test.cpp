// The MIME structure fed lines directly, and the containers it opens.
// Whole mails written by Python's email package: mail_fixtures_test.cpp.
#include "inspect/mail/mime_structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "inspect/mail/container.h"
#include "inspect/mail/mail_containers.h"
#include "mail_reader_record.h"

namespace {

// One mail's lines, numbered from 1, through a fresh structure.
Recording Structure(const std::vector<std::string>& lines,
                    std::span<const Container* const> containers = MailContainers(),
                    std::size_t largest = 1000) {
  Recording recording;
  RecordingSink sink(recording);
  Base64Decoder base64;
  MimeStructure structure;
  structure.StartMail(0, MimeReading{sink, largest, base64, 0, containers});
  std::size_t number = 0;
  for (const std::string& line : lines) {
    const MimeReading reading{sink, largest, base64, ++number, containers};
    if (!structure.Delimiter(line, reading)) {
      structure.LineStart(line, true, reading);
    }
  }
  structure.EndMail(MimeReading{sink, largest, base64, number, containers});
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
      "Content-Transfer-Encoding: base64",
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

// A piece of a split mail (message/partial) is named with the id, number
// and total that find its fellows, whether it is the mail or a part of
// one; its text, cut where the sender's program cut it, is not read.
TEST(MimeStructure, APieceOfASplitMailIsNamedNotRead) {
  struct PartialCase {
    const char* what;
    std::vector<std::string> lines;
    std::string detail;
    std::size_t line;
  };
  const std::string tail = "; the pieces are not joined";
  const PartialCase cases[] = {
      {"the mail, the first piece",
       {"Subject: s", "Content-Type: message/partial; id=\"abc@example.org\"; number=1; total=2",
        "", "Subject: inner", "", "The current host fingerprint is as follows:"},
       "message/partial: id abc@example.org, number 1 of 2" + tail,
       1},
      {"a part, without a total",
       {"Subject: s", "Content-Type: multipart/mixed; boundary=b", "", "--b", "", "first", "--b",
        "Content-Type: message/partial; number=2; id=x", "", "    MD5Check: 0123", "--b--"},
       "message/partial: id x, number 2 of a total not given" + tail,
       8},
  };
  for (const PartialCase& test : cases) {
    SCOPED_TRACE(test.what);
    const Recording read = Structure(test.lines);
    for (const RecordedText& text : read.texts) {
      EXPECT_EQ(text.text.find("fingerprint"), std::string::npos) << text.text;
      EXPECT_EQ(text.text.find("MD5Check"), std::string::npos) << text.text;
    }
    EXPECT_EQ(read.unread,
              (std::vector<RecordedUnread>{{UnreadReason::kNotRead, test.detail, test.line}}));
  }
}

// A part whose type and name do not say text is judged by its first
// bytes, whatever way its body is sent, and the same wherever its lines are
// cut: a character cut by the end of the first 4 KiB is text all the same,
// and so is text in an 8-bit charset. Bytes that are no text are named; an
// empty part holds nothing to name.
TEST(MimeStructure, APartIsReadByItsBytesWhenTheyAreText) {
  enum Outcome { kText, kNamed, kNothing };
  struct BytesCase {
    const char* what;
    std::vector<std::string> body;  // after the part's header fields
    const char* encoding;
    Outcome outcome;
  };
  const std::string kilobytes(4095, 'a');
  const BytesCase cases[] = {
      {"plain lines", {"2024-05-06 started", "MD5Check: 0123"}, "8bit", kText},
      {"a character cut at 4 KiB by a soft line break",
       {kilobytes + "=C3=", "=A9 and more"},
       "quoted-printable",
       kText},
      {"a control character", {"started\x01", "more"}, "8bit", kNamed},
      {"bytes that are not UTF-8, judged before the body's end",
       {"a=C3=28" + kilobytes, "more"},
       "quoted-printable",
       kText},
      {"NUL bytes, judged before the body's end",
       {"a=00" + kilobytes, "more"},
       "quoted-printable",
       kNamed},
      {"empty", {}, "8bit", kNothing},
  };
  for (const BytesCase& test : cases) {
    SCOPED_TRACE(test.what);
    std::vector<std::string> lines = {"Subject: s", "Content-Type: application/octet-stream",
                                      "Content-Disposition: attachment; filename=app.log",
                                      std::string("Content-Transfer-Encoding: ") + test.encoding,
                                      ""};
    lines.insert(lines.end(), test.body.begin(), test.body.end());
    const Recording read = Structure(lines, MailContainers(), 1 << 20);
    EXPECT_EQ(read.texts.size(), test.outcome == kText ? 1u : 0u);
    std::vector<RecordedUnread> unread;
    if (test.outcome == kNamed) {
      unread.push_back({UnreadReason::kNotRead, "app.log", 1});
    }
    EXPECT_EQ(read.unread, unread);
  }
}

// A page saved as HTML and sent under any type is read as the text a
// browser shows, each line on the file line it starts on.
TEST(MimeStructure, APartReadByItsBytesIsReadAsHtmlWhenItIsAPage) {
  const Recording read = Structure({"Subject: s", "Content-Type: application/octet-stream",
                                    "Content-Disposition: attachment; filename=form.dat", "",
                                    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">",
                                    "<body><p class=MsoNormal>Hostname: desk</p>",
                                    "<p class=MsoNormal>MD5Check: 0123</p></body></html>"},
                                   MailContainers(), 1 << 20);
  ASSERT_EQ(read.texts.size(), 1u);
  EXPECT_EQ(read.texts[0].text, "Hostname: desk\nMD5Check: 0123\n");
  EXPECT_EQ(read.texts[0].file_lines, (std::vector<std::size_t>{6, 7, 7}));
  EXPECT_TRUE(read.unread.empty());
}

// A container of a made-up format, as a format of its own plugs in: its
// part's bytes are items, one a line: "mail SUBJECT", "end", "text WORDS",
// "html WORDS", "latin1 WORDS", "utf32 WORDS", "unread NAME", "big", and
// "entity LINES" or "mail-entity LINES": a MIME entity whose lines are
// separated by '|', a part of the mail or a mail of its own.
class ListContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override {
    return part.media_type == "application/x-list";
  }
  void Open(const PartHead& /*part*/, ContainerEvents& events) const override {
    events.BodyBytes();
  }
  void Read(std::string_view body, ContainerOutput& output) const override {
    while (!body.empty()) {
      const std::size_t end = std::min(body.find('\n'), body.size());
      const std::string_view item = body.substr(0, end);
      body.remove_prefix(std::min(end + 1, body.size()));
      const std::size_t space = std::min(item.find(' '), item.size());
      const std::string_view what = item.substr(0, space);
      const std::string_view words = item.substr(std::min(space + 1, item.size()));
      if (what == "mail") {
        if (MailOrigin* mail = output.BeginMail()) {
          mail->subject = words;
        }
      } else if (what == "end") {
        output.EndMail();
      } else if (what == "text") {
        output.Text({words, "", "text/plain", ""});
      } else if (what == "html") {
        output.Text({words, "utf-8", "text/html", "page.html"});
      } else if (what == "latin1") {
        output.Text({words, "iso-8859-1", "text/plain", ""});
      } else if (what == "utf32") {
        output.Text({words, "utf-32", "text/plain", ""});
      } else if (what == "unread") {
        output.Unread(UnreadReason::kBadBase64, words);
      } else if (what == "entity" || what == "mail-entity") {
        std::string lines(words);
        std::replace(lines.begin(), lines.end(), '|', '\n');
        output.Entity(lines, what == "mail-entity");
      } else if (what == "big") {
        static const std::string big(1001, 'x');  // more than the part size limit
        output.Text({big, "", "text/plain", ""});
      }
    }
  }
};

// A mail whose second part is the list `items` in base64, then a text part.
std::vector<std::string> MailWithList(std::string_view items) {
  const std::string encoded = Base64(items);
  return {"Subject: outer",
          "Content-Type: multipart/mixed; boundary=b",
          "",
          "--b",
          "",
          "first",
          "--b",
          "Content-Type: application/x-list",
          "Content-Transfer-Encoding: base64",
          "",
          encoded,
          "--b",
          "",
          "last",
          "--b--"};
}

TEST(MailContainers, AContainerOfBytesProducesMailsAndTexts) {
  const ListContainer list;
  const Container* const containers[] = {&list, MailContainers().front()};
  const Recording read = Structure(
      MailWithList("text one\nmail inner\nhtml <p>two</p>\nlatin1 caf\xE9\nend\ntext three\n"
                   "mail left open\ntext four"),
      containers);
  std::vector<std::string> texts;
  for (const RecordedText& text : read.texts) {
    texts.push_back(text.text + " " + std::to_string(text.depth) + " " + text.inner_subject);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first 0 outer", "one 0 outer", "two\n 1 inner",
                                             "caf\xC3\xA9 1 inner", "three 0 outer",
                                             "four 1 left open", "last 0 outer"}));
  EXPECT_EQ(read.texts[2].filename, "page.html");
  EXPECT_EQ(read.texts[2].file_lines, (std::vector<std::size_t>{11, 11}));
  EXPECT_TRUE(read.unread.empty());
  // Without the container, the part is read by its bytes: as the text
  // they are, else named.
  const Recording alone = Structure(MailWithList("text one"));
  ASSERT_EQ(alone.texts.size(), 3u);
  EXPECT_EQ(alone.texts[1].text, "text one");
  EXPECT_EQ(alone.texts[1].media_type, "application/x-list");
  const Recording binary = Structure(MailWithList(std::string("text\0one", 8)));
  EXPECT_EQ(binary.texts.size(), 2u);
  EXPECT_EQ(binary.unread,
            (std::vector<RecordedUnread>{{UnreadReason::kNotRead, "application/x-list", 8}}));
}

TEST(MailContainers, AContainerOfBytesKeepsTheLimits) {
  const ListContainer list;
  const Container* const containers[] = {&list};
  std::string deep;
  for (std::size_t i = 0; i < FileTextReader::kMostMailDepth + 2; ++i) {
    deep += "mail m" + std::to_string(i) + "\n";
  }
  deep += "text too deep\nend\nend\ntext deepest read\nutf32 x\nunread thing.bin\nbig";
  const Recording read = Structure(MailWithList(deep), containers);
  std::vector<std::string> texts;
  for (const RecordedText& text : read.texts) {
    texts.push_back(text.text + " " + std::to_string(text.depth));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first 0", "deepest read 8", "last 0"}));
  EXPECT_EQ(read.unread, (std::vector<RecordedUnread>{
                             {UnreadReason::kTooDeep, "application/x-list", 8},
                             {UnreadReason::kUnsupportedCharset, "utf-32", 8},
                             {UnreadReason::kBadBase64, "thing.bin", 8},
                             {UnreadReason::kPartTooLarge, "text/plain", 8},
                         }));
  // The body itself over the limit is not handed to the container.
  const Recording large = Structure(MailWithList(std::string(1001, 'x')), containers);
  EXPECT_EQ(large.unread,
            (std::vector<RecordedUnread>{{UnreadReason::kPartTooLarge, "application/x-list", 8}}));
  // Nor over the limit a container sets for its format, which names it so.
  class LargerList final : public Container {
   public:
    bool Holds(const PartHead& part) const override { return list_.Holds(part); }
    void Open(const PartHead& part, ContainerEvents& events) const override {
      list_.Open(part, events);
    }
    void Read(std::string_view body, ContainerOutput& output) const override {
      list_.Read(body, output);
    }
    std::size_t largest_body() const override { return 2000; }

   private:
    ListContainer list_;
  };
  const LargerList larger;
  const Container* const larger_containers[] = {&larger};
  EXPECT_EQ(Structure(MailWithList("text " + std::string(1500, 'y')), larger_containers).unread,
            (std::vector<RecordedUnread>{{UnreadReason::kPartTooLarge, "text/plain", 8}}));
  EXPECT_EQ(
      Structure(MailWithList(std::string(2001, 'x')), larger_containers).unread,
      (std::vector<RecordedUnread>{{UnreadReason::kOverFormatLimit, "application/x-list", 8}}));
}

// A mail forwarded within an entity counts the mails the entity is in,
// whether its lines are plain or in base64.
TEST(MailContainers, AMailInAnEntityCountsTheMailsAroundIt) {
  const ListContainer list;
  const Container* const containers[] = {&list, MailContainers().front()};
  std::string deepest;
  for (std::size_t i = 0; i < FileTextReader::kMostMailDepth; ++i) {
    deepest += "mail m" + std::to_string(i) + "\n";
  }
  struct Case {
    const char* what;
    std::string entity;
  } cases[] = {
      {"plain", "entity Content-Type: message/rfc822||Subject: beyond||too deep"},
      {"base64", "entity Content-Type: message/rfc822|Content-Transfer-Encoding: base64||" +
                     Base64("Subject: beyond\n\ntoo deep\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Recording read =
        Structure(MailWithList(deepest + "text deepest\n" + c.entity), containers);
    std::vector<std::string> texts;
    for (const RecordedText& text : read.texts) {
      texts.push_back(text.text + " " + std::to_string(text.depth));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"first 0", "deepest 8", "last 0"}));
    ASSERT_EQ(read.unread.size(), 1u);
    EXPECT_EQ(read.unread[0].why, UnreadReason::kTooDeep);
  }
}

// An entity in a container's bytes is read as the structure reads a part:
// its header fields, its multiparts, its containers (a list within the
// entity's list), inside the mail the container is in or as one of its own.
TEST(MailContainers, AnEntityInTheBytesIsReadAsAPart) {
  const ListContainer list;
  const Container* const containers[] = {&list, MailContainers().front()};
  const std::string inner_list = Base64("text innermost");
  const Recording read = Structure(
      MailWithList("entity Content-Type: text/html||<b>bold</b>\n"
                   "mail-entity Subject: attached|Content-Type: multipart/mixed; boundary=c||--c||"
                   "in attached|--c|Content-Type: application/x-list|"
                   "Content-Transfer-Encoding: base64||" +
                   inner_list + "|--c--\ntext after"),
      containers);
  std::vector<std::string> texts;
  for (const RecordedText& text : read.texts) {
    texts.push_back(text.text + " " + std::to_string(text.depth) + " " + text.inner_subject + " " +
                    text.media_type);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "first 0 outer text/plain", "bold 0 outer text/html",
                       "in attached 1 attached text/plain", "innermost 1 attached text/plain",
                       "after 0 outer text/plain", "last 0 outer text/plain"}));
  EXPECT_TRUE(read.unread.empty());
  EXPECT_EQ(read.order.front(), "start");
  EXPECT_EQ(std::count(read.order.begin(), read.order.end(), "start"), 1);
  EXPECT_EQ(read.mails.size(), 1u);
}

// An attached .eml saved with a UTF-8 byte-order mark, as a zip entry or an
// Outlook attachment gives it: its header fields are read all the same.
TEST(MailContainers, AnEntityAfterAByteOrderMarkIsAMail) {
  const ListContainer list;
  const Container* const containers[] = {&list};
  const Recording read = Structure(
      MailWithList("mail-entity \xEF\xBB\xBFSubject: saved|Content-Type: text/html||<b>in</b>"),
      containers);
  ASSERT_EQ(read.texts.size(), 3u);
  EXPECT_EQ(read.texts[1].text, "in");
  EXPECT_EQ(read.texts[1].inner_subject, "saved");
  EXPECT_EQ(read.texts[1].media_type, "text/html");
}

// Entities within entities are bounded even where none is a mail of its
// own (a signed content signed again and again).
TEST(MailContainers, EntitiesWithinEntitiesKeepTheLimit) {
  const ListContainer list;
  const Container* const containers[] = {&list};
  std::string items = "text deepest";
  for (std::size_t i = 0; i < FileTextReader::kMostMailDepth + 1; ++i) {
    items = "entity Content-Type: application/x-list|Content-Transfer-Encoding: base64||" +
            Base64(items);
  }
  const Recording read = Structure(MailWithList(items), containers, std::size_t{1} << 20);
  std::vector<std::string> texts;
  for (const RecordedText& text : read.texts) {
    texts.push_back(text.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "last"}));
  ASSERT_EQ(read.unread.size(), 1u);
  EXPECT_EQ(read.unread[0].why, UnreadReason::kTooDeep);
}

}  // namespace
