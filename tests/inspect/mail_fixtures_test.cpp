// The mail reader over mails written by Python's email and mailbox packages
// (tests/inspect/make_mails.py, run by CTest before this test): each file
// comes with what should be found in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mail_reader_record.h"

namespace {

// Checks the mail reader against a directory of fixture files: SetUp takes the case names from the
// file "cases", and for each name the first test reads the file itself and the ".expect" file
// beside it. ReadExpected turns that into an Expected, whose entries are compared in order with
// the Recording that ReadFile returns. The second test needs no expectations: it holds the reading
// of the whole file against readings in chunks. Texts, file names, details and mail fields are
// written in hex, so that blanks and line breaks in them do not split a line of the expectations.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  // Two digits make one byte: "4a0" gives the single byte 0x4A, since an odd last digit is left
  // out. std::stoi throws on a pair that does not start with a hex digit.
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
  }
  return bytes;
}

// Binary mode keeps CR LF as it stands on every platform. A file that cannot be opened gives an
// empty string, so a lost ".expect" shows up as an empty kind, which KindName never returns.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Splits at any run of whitespace, so no word is ever empty and a CR at the end of the line is
// dropped.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

// One "text" line of the expectations; a flag that is not given keeps its default here.
struct ExpectedText {
  std::string text;
  bool html = false;
  std::size_t depth = 0;
  std::string filename;
  // Tells "the name must be empty" from "the name is not checked". The charset has no such flag:
  // left out, it must be empty.
  bool has_filename = false;
  std::string unknown_charset;
  // Set for a text whose lines stand in the file just as they are read, so that each can be looked
  // up there by its number.
  bool exact_lines = false;
};

struct Expected {
  std::string kind;
  std::vector<ExpectedText> texts;
  std::vector<std::pair<std::string, std::string>> unread;  // reason, detail
  std::size_t mails = 0;
  // The number of mails is compared only when a "mails" line gave one.
  bool has_mails = false;
  // Keyed by the mail's index, from 0, and the field's name; fields not listed are not checked.
  std::map<std::pair<std::size_t, std::string>, std::string> mail_fields;
};

// The order of "text" and "unread" lines counts, as they are compared by index. A missing word
// that must be there makes at() throw, which fails the test; lines starting with an unknown word
// are passed over.
Expected ReadExpected(const std::string& path) {
  Expected expected;
  std::istringstream in(ReadBytes(path));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) {
      continue;
    }
    if (words[0] == "kind") {
      expected.kind = words.at(1);
    } else if (words[0] == "text") {
      ExpectedText text;
      text.text = FromHex(words.at(1));
      for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "html") {
          text.html = true;
        } else if (word == "exact_lines") {
          text.exact_lines = true;
        } else if (word.starts_with("depth=")) {
          text.depth = std::stoul(word.substr(6));
        } else if (word.starts_with("filename=")) {
          // The 9 is the length of "filename="; with nothing after it, the name is expected to be
          // empty.
          text.filename = FromHex(word.substr(9));
          text.has_filename = true;
        } else if (word.starts_with("unknown_charset=")) {
          text.unknown_charset = word.substr(16);
        }
      }
      expected.texts.push_back(text);
    } else if (words[0] == "unread") {
      // An empty detail is written as no word at all, since Words could not return an empty one.
      expected.unread.emplace_back(words.at(1), words.size() > 2 ? FromHex(words[2]) : "");
    } else if (words[0] == "mails") {
      expected.mails = std::stoul(words.at(1));
      expected.has_mails = true;
    } else if (words[0] == "mail") {
      // "mail 0 subject" without a third value expects the first mail to have an empty subject.
      expected.mail_fields[{std::stoul(words.at(1)), words.at(2)}] =
          words.size() > 3 ? FromHex(words[3]) : "";
    }
  }
  return expected;
}

std::string KindName(FileKind kind) {
  // There is no default case, so that a compiler can warn of a kind not handled here.
  switch (kind) {
    case FileKind::kUndecided:
      return "undecided";
    case FileKind::kPlainText:
      return "plain";
    case FileKind::kMail:
      return "mail";
    case FileKind::kMbox:
      return "mbox";
    case FileKind::kOutlookItem:
      return "outlook";
    case FileKind::kPst:
      return "pst";
    case FileKind::kArchive:
      return "archive";
    case FileKind::kDocument:
      return "document";
    case FileKind::kPassedOver:
      return "passed over";
    case FileKind::kNamed:
      return "named";
  }
  return "?";
}

// Line ends at the end of a text do not count in the comparison; blanks before them do.
std::string WithoutTrailingLineEnds(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// The lines of a text with blanks and no-break spaces trimmed, without the
// empty lines at either end: how an HTML part compares with the text it
// shows.
std::vector<std::string> TrimmedLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With <= the piece after the last LF is a line too, even an empty one: "a\n" gives "a" and "",
  // and the loops below drop the second.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(start, end - start);
    // Repeats until a pass removes nothing, as the blanks may be mixed: for a no-break space
    // followed by a space, the first pass takes the former and the second the latter. The no-break
    // space is two bytes in UTF-8, hence strings and not characters.
    for (bool trimmed = true; trimmed;) {
      trimmed = false;
      for (const std::string_view blank : {" ", "\t", "\r", "\xC2\xA0"}) {
        if (line.starts_with(blank)) {
          line.remove_prefix(blank.size());
          trimmed = true;
        }
        if (line.ends_with(blank)) {
          line.remove_suffix(blank.size());
          trimmed = true;
        }
      }
    }
    lines.emplace_back(line);
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  // Only the ends are cleared; an empty line between two others stays and has to match.
  while (!lines.empty() && lines.front().empty()) {
    lines.erase(lines.begin());
  }
  return lines;
}

// The file's lines: ended by LF (or CR LF), or by lone CRs in a file that
// has no LF.
std::vector<std::string> FileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  // "a\rb" has no LF and gives two lines; with an LF anywhere, a CR counts only before a line end,
  // where it is removed below.
  const char end = bytes.find('\n') == std::string::npos ? '\r' : '\n';
  for (std::string line; std::getline(in, line, end);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// Puts one space between words, the form in which a mail's references are compared.
std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) {
    joined += (joined.empty() ? "" : " ") + word;
  }
  return joined;
}

class MailFixtures : public ::testing::Test {
 protected:
  // GoogleTest calls this before each test, on a new object. A skip or a fatal failure here keeps
  // the test's body from running.
  void SetUp() override {
    const char* directory = std::getenv("HF_MAIL_FIXTURES");
    if (directory == nullptr || *directory == '\0') {
      GTEST_SKIP() << "HF_MAIL_FIXTURES is not set: the fixtures are written by "
                      "tests/inspect/make_mails.py, which CTest runs first";
    }
    directory_ = directory;
    if (!std::ifstream(directory_ + "/cases")) {
      GTEST_SKIP() << "no fixtures in " << directory_
                   << ": tests/inspect/make_mails.py did not run";
    }
    std::istringstream cases(ReadBytes(directory_ + "/cases"));
    for (std::string name; std::getline(cases, name);) {
      if (!name.empty()) {
        names_.push_back(name);
      }
    }
    // Without this, an empty list would let both tests pass with nothing compared.
    ASSERT_FALSE(names_.empty()) << "no cases listed in " << directory_ << "/cases";
  }

  std::string directory_;
  std::vector<std::string> names_;
};

TEST_F(MailFixtures, EachFileGivesWhatPythonPutInIt) {
  for (const std::string& name : names_) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(directory_ + "/" + name);
    const Expected expected = ReadExpected(directory_ + "/" + name + ".expect");
    const Recording got = ReadFile(bytes);

    EXPECT_EQ(KindName(got.kind), expected.kind);
    std::string texts_got;  // where the texts came from, should the counts differ
    for (const RecordedText& text : got.texts) {
      texts_got += "[" + text.filename + "] " + text.text.substr(0, 40) + "\n";
    }
    // Fatal, because the loop below uses one index for both lists; it ends the test, so later
    // cases are not looked at.
    ASSERT_EQ(got.texts.size(), expected.texts.size()) << texts_got;
    const std::vector<std::string> file_lines = FileLines(bytes);
    for (std::size_t i = 0; i < got.texts.size(); ++i) {
      SCOPED_TRACE("text " + std::to_string(i));
      const RecordedText& text = got.texts[i];
      const ExpectedText& want = expected.texts[i];
      if (want.html) {
        EXPECT_EQ(TrimmedLines(text.text), TrimmedLines(want.text));
      } else {
        EXPECT_EQ(WithoutTrailingLineEnds(text.text), WithoutTrailingLineEnds(want.text));
      }
      EXPECT_EQ(text.depth, want.depth);
      if (want.has_filename) {
        EXPECT_EQ(text.filename, want.filename);
      }
      EXPECT_EQ(text.unknown_charset, want.unknown_charset);
      // Only in a plain file does a text belong to no mail.
      EXPECT_EQ(text.in_mail, expected.kind != "plain");
      if (expected.kind != "plain") {
        // One file line for every line of the text, in order.
        const std::size_t lines =
            static_cast<std::size_t>(std::count(text.text.begin(), text.text.end(), '\n')) + 1;
        // "a\nb" has one LF and needs two file lines. The count is at least 1, so front() and
        // back() below have an element to return.
        ASSERT_EQ(text.file_lines.size(), lines);
        // Equal neighbours are allowed, as several lines of a text can come from one line of the
        // file.
        EXPECT_TRUE(std::is_sorted(text.file_lines.begin(), text.file_lines.end()));
        EXPECT_GE(text.file_lines.front(), 1u);
        // One past the end is allowed: FileLines does not count the empty line after the file's
        // last line end, but a text may end on it.
        EXPECT_LE(text.file_lines.back(), file_lines.size() + 1);
      }
      if (want.exact_lines) {
        std::size_t start = 0;
        for (std::size_t line = 0; line < text.file_lines.size(); ++line) {
          std::size_t end = text.text.find('\n', start);
          end = end == std::string::npos ? text.text.size() : end;
          const std::size_t file_line = text.file_lines[line];
          ASSERT_LE(file_line, file_lines.size());
          // File lines count from 1, the vector from 0.
          EXPECT_EQ(file_lines[file_line - 1], text.text.substr(start, end - start))
              << "line " << line + 1 << " of the text, file line " << file_line;
          start = end + 1;
        }
      }
    }
    std::string unread_got;  // what was named, should the counts differ
    for (const auto& unread : got.unread) {
      unread_got += ReasonName(unread.why) + " " + unread.detail + "\n";
    }
    ASSERT_EQ(got.unread.size(), expected.unread.size()) << unread_got;
    for (std::size_t i = 0; i < got.unread.size(); ++i) {
      EXPECT_EQ(ReasonName(got.unread[i].why), expected.unread[i].first);
      EXPECT_EQ(got.unread[i].detail, expected.unread[i].second);
    }
    if (expected.has_mails) {
      EXPECT_EQ(got.mails.size(), expected.mails);
    }
    for (const auto& [key, value] : expected.mail_fields) {
      const auto& [index, field] = key;
      ASSERT_LT(index, got.mails.size());
      const MailOrigin& mail = got.mails[index];
      // A field name not known here becomes the actual value itself, so that a misspelt
      // expectation fails with its name shown.
      const std::string actual = field == "subject"       ? mail.subject
                                 : field == "from"        ? mail.from
                                 : field == "date"        ? mail.date
                                 : field == "message_id"  ? mail.message_id
                                 : field == "mbox_line"   ? std::to_string(mail.mbox_line)
                                 : field == "in_reply_to" ? mail.in_reply_to
                                 : field == "references"  ? Joined(mail.references)
                                                          : "unknown field " + field;
      EXPECT_EQ(actual, value) << field << " of mail " << index;
    }
  }
}

// However the file is cut into chunks, the reader hands on the same.
TEST_F(MailFixtures, ChunksOfAnySizeGiveTheSameAsTheWholeFile) {
  for (const std::string& name : names_) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(directory_ + "/" + name);
    const Recording whole = ReadFile(bytes);
    for (const std::size_t chunk : {1, 2, 3, 7, 64, 4096}) {
      // Files over 100000 bytes are thus read only in chunks of 64 and 4096.
      if (chunk < 64 && bytes.size() > 100000) {
        continue;  // the big fixture one byte at a time takes long for nothing new
      }
      // The comparison takes in the order of the sink's calls and the line numbers, not only the
      // texts.
      EXPECT_TRUE(ReadFile(bytes, chunk) == whole) << "in chunks of " << chunk;
    }
  }
}

}  // namespace
