// The reader on files that are not mails, and the edges of its contract.
// Mails themselves come from Python's email package: mail_fixtures_test.cpp.
#include "inspect/read/mail_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "mail_reader_record.h"

namespace {

TEST(FileTextReader, PlainTextIsPassedOnAsItIs) {
  const std::string texts[] = {
      "The current host fingerprint is as follows:\r\n\r\n    AbCd\r\n",
      std::string("\xFF\xFE"
                  "T\0h\0e\0",
                  8),  // UTF-16 with its mark: for the report parser
      "no line end at all",
      "Bob: a line that looks like a header field\nand one that does not\n",
      "Note: a header field alone, but no mail's\n\nbody\n",
      "From someone who writes prose\nand no header fields\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Recording read = ReadFile(text);
    EXPECT_EQ(read.kind, FileKind::kPlainText);
    ASSERT_EQ(read.texts.size(), 1u);
    EXPECT_EQ(read.texts[0].text, text);
    EXPECT_FALSE(read.texts[0].in_mail);
    EXPECT_TRUE(read.texts[0].file_lines.empty());
    EXPECT_TRUE(read.unread.empty());
    EXPECT_EQ(ReadFile(text, 1), read);
  }
}

TEST(FileTextReader, EmptyFileIsAnEmptyPlainText) {
  const Recording read = ReadFile("");
  EXPECT_EQ(read.kind, FileKind::kPlainText);
  ASSERT_EQ(read.texts.size(), 1u);
  EXPECT_EQ(read.texts[0].text, "");
}

TEST(FileTextReader, PlainTextOverTheLimitIsNamedNotHeld) {
  const std::string text(5000, 'x');
  for (const std::size_t chunk : {0, 1, 999}) {
    const Recording read = ReadFile(text, chunk, 4096);
    EXPECT_EQ(read.kind, FileKind::kPlainText);
    EXPECT_TRUE(read.texts.empty());
    ASSERT_EQ(read.unread.size(), 1u);
    EXPECT_EQ(read.unread[0].why, UnreadReason::kPartTooLarge);
    EXPECT_EQ(read.unread[0].line, 1u);
  }
  // At the limit it is still read.
  EXPECT_EQ(ReadFile(std::string(4096, 'x'), 0, 4096).texts.size(), 1u);
}

TEST(FileTextReader, KindIsKnownOnceTheFirstLinesAre) {
  Recording recording;
  RecordingSink sink(recording);
  FileTextReader reader(sink);
  reader.Feed("just text");
  EXPECT_EQ(reader.kind(), FileKind::kUndecided);
  reader.Feed(", and more\n");
  EXPECT_EQ(reader.kind(), FileKind::kPlainText);
  reader.End();
}

TEST(FileTextReader, FileLineOf) {
  TextPart plain;
  EXPECT_EQ(FileLineOf(plain, 7), 7u);  // a plain text: its own lines
  const std::size_t lines[] = {10, 12, 12};
  TextPart part;
  part.file_lines = lines;
  EXPECT_EQ(FileLineOf(part, 1), 10u);
  EXPECT_EQ(FileLineOf(part, 3), 12u);
  EXPECT_EQ(FileLineOf(part, 9), 12u);  // beyond the text: its last line
  EXPECT_EQ(FileLineOf(part, 0), 0u);
}

}  // namespace
