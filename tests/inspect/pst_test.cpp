// The reader of Outlook data files: mailboxes written here (pst_builder.h),
// ANSI and Unicode, in each encoding, read back whole; then each broken in
// one place, as a hostile file would be, to show that the break costs
// bounded time and memory, is named, and loses nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspect/mail/mail_reader.h"
#include "inspect/outlook/lzfu.h"
#include "inspect/outlook/pst.h"
#include "inspect/outlook/pst_ndb.h"
#include "mail_reader_record.h"
#include "outlook_problem_names.h"
#include "pst_builder.h"

namespace {

using pst_test::FileBuilder;
using pst_test::Int32;
using pst_test::Property;
using pst_test::PropertyContext;
using pst_test::TableContext;
using pst_test::Utf16;

constexpr std::uint32_t kUnicodeTag = 0x001F;

struct Read {
  struct Message {
    std::string folder;
    std::size_t number;
    OutlookMessage message;
  };
  std::vector<Message> messages;
  std::vector<std::pair<std::string, OutlookProblem>> problems;

  // Every problem, of the file's and of its messages', as "reason: detail".
  std::vector<std::string> AllProblems() const {
    std::vector<std::string> all;
    for (const auto& [folder, problem] : problems) {
      all.push_back(std::string(OutlookUnreadName(problem.reason)) + ": " + folder + ": " +
                    problem.detail);
    }
    for (const Message& m : messages) {
      for (const OutlookProblem& problem : m.message.problems) {
        all.push_back(std::string(OutlookUnreadName(problem.reason)) + ": " + m.folder + ":#" +
                      std::to_string(m.number) + ": " + problem.detail);
      }
    }
    return all;
  }
};

// `wants_bytes`: whether the visitor wants the bytes of attachments by value;
// `least_work`: the floor of the file's work budget.
Read ReadPstBytes(const std::string& bytes, bool wants_bytes = true,
                  std::uint64_t least_work = WorkBudget::kLeast) {
  struct Visitor final : PstVisitor {
    Read read;
    bool wants_bytes = true;
    bool WantsAttachmentBytes(std::string_view, std::string_view) const override {
      return wants_bytes;
    }
    void Message(std::string_view folder, std::size_t number, OutlookMessage&& message) override {
      read.messages.push_back({std::string(folder), number, std::move(message)});
    }
    void Problem(std::string_view folder, const OutlookProblem& problem) override {
      read.problems.push_back({std::string(folder), problem});
    }
  } visitor;
  visitor.wants_bytes = wants_bytes;
  MemoryBytes source(bytes);
  WorkBudget work(bytes.size(), least_work);
  ReadPst(source, visitor, work);
  return std::move(visitor.read);
}

// What a test may break in the mailbox it writes.
struct Breaks {
  std::uint32_t body_claims = 0;      // the first message's body: a data tree claiming this much
  bool body_outside = false;          // its body's block placed beyond the end of the file
  bool body_bad_crc = false;          // its body's block with a CRC that does not match
  bool body_tree_wrong_kind = false;  // its body's data tree pointing at a subnode tree
  bool folder_loop = false;           // Licences lists Inbox among its folders
  // The second message listed this many times, its body a data tree of one
  // block of 8,000 bytes a thousand times over: megabytes from a small file.
  std::size_t shared_repeats = 0;
  std::string inbox_name = "Inbox";  // the name of the folder that holds the first message
  // The first message's attachment table with this many rows more, each
  // its attachment by value again, the rows in a subnode of their own.
  std::size_t more_attachments = 0;
  // The first message with this many pictures attached more, each an
  // attachment of its own: its subnode tree then spans several blocks.
  std::size_t pictures = 0;
  // The top's folder list with this many search folders before Inbox.
  std::size_t search_folders_first = 0;
};

struct Mailbox {
  std::string bytes;
  std::uint64_t nbt_root_offset = 0;
};

// A mailbox: Top of Personal Folders / Inbox (one message with a
// recipient, an attachment and an embedded message) / Licences (one
// message whose body is in a data tree of two blocks).
Mailbox MakeMailbox(bool unicode, PstFile::Encoding encoding, const Breaks& breaks = {}) {
  FileBuilder file(unicode, encoding);
  const auto pc = [&](std::vector<Property> properties) {
    return file.Block(PropertyContext(std::move(properties)));
  };
  const auto name = [](std::string_view text) {
    return Property{0x3001, kUnicodeTag, Utf16(text)};
  };
  const auto table = [&](const std::vector<std::uint32_t>& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const std::uint32_t row : rows) {
      cells.push_back({std::to_string(row)});
    }
    return file.Block(TableContext({}, cells));
  };
  // The message store names the top of the mailbox by its entry id.
  std::string entry_id(20, '\0');
  entry_id += Int32(0x8022);
  file.Node(0x21, pc({{0x35E0, 0x0102, entry_id}}));
  file.Node(0x122, pc({name("")}));
  file.Node(0x12D, table({0x8022}));
  file.Node(0x12E, table({}));
  file.Node(0x8022, pc({name("Top of Personal Folders")}));
  std::vector<std::uint32_t> top_folders(breaks.search_folders_first, 0x8043);
  top_folders.push_back(0x8042);
  if (breaks.search_folders_first == 0) {
    file.Node(0x802D, table(top_folders));
  } else {
    std::vector<std::vector<std::string>> cells;
    for (const std::uint32_t row : top_folders) {
      cells.push_back({std::to_string(row)});
    }
    std::vector<std::string> blocks;
    const std::uint32_t rows_nid = 0x1003F;
    const std::uint64_t heap = file.Block(TableContext({}, cells, rows_nid, &blocks));
    std::vector<std::uint64_t> leaves;
    std::uint32_t size = 0;
    for (const std::string& block : blocks) {
      leaves.push_back(file.Block(block));
      size += static_cast<std::uint32_t>(block.size());
    }
    file.Node(0x802D, heap, file.SubnodeTree({{rows_nid, file.DataTree(leaves, size), 0}}));
  }
  file.Node(0x802E, table({}));
  file.Node(0x8042, pc({name(breaks.inbox_name)}));
  file.Node(0x804D, table({0x8062}));
  file.Node(0x804E, table({0x200024}));
  file.Node(0x8062, pc({name("Licences")}));
  file.Node(0x806D, table(breaks.folder_loop ? std::vector<std::uint32_t>{0x8042}
                                             : std::vector<std::uint32_t>{}));
  file.Node(0x806E, table(std::vector<std::uint32_t>(
                        std::max<std::size_t>(breaks.shared_repeats, 1), 0x200044)));

  // The first message: its body in a subnode, a recipient, an attachment by
  // value and an embedded message.
  const std::string body = Utf16("Hello from the first message.\r\n");
  std::uint64_t body_bid = file.Block(body);
  if (breaks.body_outside) {
    file.MoveBlock(body_bid, std::uint64_t{1} << 40);
  }
  if (breaks.body_bad_crc) {
    file.CorruptBlock(body_bid);
  }
  if (breaks.body_claims != 0) {
    body_bid = file.DataTree({body_bid}, breaks.body_claims);
  }
  if (breaks.body_tree_wrong_kind) {
    body_bid = file.DataTree({file.SubnodeTree({})}, static_cast<std::uint32_t>(body.size()));
  }
  const std::uint64_t recipients =
      file.Block(TableContext({0x0C150003, 0x39FE001F}, {{"1", "1", Utf16("licences@example.com")},
                                                         {"2", "3", Utf16("hidden@example.com")}}));
  std::vector<std::vector<std::string>> attachment_rows = {{"32805"}, {"32837"}};
  attachment_rows.resize(2 + breaks.more_attachments, {"32805"});
  std::vector<FileBuilder::Sub> pictures;
  for (std::size_t i = 0; i < breaks.pictures; ++i) {
    const auto nid = static_cast<std::uint32_t>((0x1000 + i) << 5 | 0x05);
    attachment_rows.push_back({std::to_string(nid)});
    pictures.push_back({nid,
                        pc({{0x3705, 0x0003, Int32(1)},
                            {0x3707, kUnicodeTag, Utf16("picture" + std::to_string(i) + ".png")}}),
                        0});
  }
  std::vector<std::string> row_blocks;
  const std::uint32_t attachment_rows_nid = 0x1007F;
  const std::uint64_t attachments =
      file.Block(TableContext({}, attachment_rows, attachment_rows_nid, &row_blocks));
  std::vector<std::uint64_t> row_leaves;
  std::uint32_t rows_size = 0;
  for (const std::string& block : row_blocks) {
    row_leaves.push_back(file.Block(block));
    rows_size += static_cast<std::uint32_t>(block.size());
  }
  const std::uint64_t attachment = pc({{0x3705, 0x0003, Int32(1)},
                                       {0x3707, kUnicodeTag, Utf16("report.txt")},
                                       {0x3701, 0x0102, "Fingerprint: attached"}});
  const std::uint64_t embedded =
      pc({{0x0037, kUnicodeTag, Utf16("Forwarded")}, {0x1000, kUnicodeTag, Utf16("Inner body")}});
  const std::uint64_t embedded_attachment =
      pc({{0x3705, 0x0003, Int32(5)}, {0x3701, 0x000D, Int32(0x200064) + Int32(0)}});
  const std::uint64_t embedded_subnodes = file.SubnodeTree({{0x200064, embedded, 0}});
  pictures.insert(pictures.end(), {{0x692, recipients, 0},
                                   {0x671, attachments, 0},
                                   {0x8025, attachment, 0},
                                   {0x8045, embedded_attachment, embedded_subnodes},
                                   {0x10001, body_bid, 0},
                                   {attachment_rows_nid, file.DataTree(row_leaves, rows_size), 0}});
  const std::uint64_t first_subnodes = file.SubnodeTree(pictures);
  file.Node(0x200024,
            pc({{0x0037, kUnicodeTag, Utf16("First")},
                {0x1000, kUnicodeTag, "", 0x10001},
                {0x0C1A, kUnicodeTag, Utf16("A Licensee")},
                {0x5D01, kUnicodeTag, Utf16("licensee@example.org")},
                {0x1035, kUnicodeTag, Utf16("<first@example.org>")}}),
            first_subnodes, 0x8042);

  // The second: an ANSI body in a data tree of two blocks.
  std::uint64_t second_body =
      file.DataTree({file.Block("Second body, part one; "), file.Block("part two.")}, 32);
  if (breaks.shared_repeats > 0) {
    const std::uint64_t block = file.Block(std::string(8000, 'x'));
    second_body = file.DataTree(std::vector<std::uint64_t>(1000, block), 8000000);
  }
  file.Node(0x200044, pc({{0x0037, 0x001E, "Second"}, {0x1000, 0x001E, "", 0x10002}}),
            file.SubnodeTree({{0x10002, second_body, 0}}), 0x8062);
  Mailbox mailbox;
  mailbox.bytes = file.Build();
  mailbox.nbt_root_offset = file.nbt_root_offset();
  return mailbox;
}

struct Variant {
  const char* name;
  bool unicode;
  PstFile::Encoding encoding;
};

constexpr Variant kVariants[] = {
    {"Unicode, no encoding", true, PstFile::Encoding::kNone},
    {"Unicode, permuted", true, PstFile::Encoding::kPermute},
    {"Unicode, cyclic", true, PstFile::Encoding::kCyclic},
    {"ANSI, no encoding", false, PstFile::Encoding::kNone},
    {"ANSI, permuted", false, PstFile::Encoding::kPermute},
    {"ANSI, cyclic", false, PstFile::Encoding::kCyclic},
};

TEST(PstReader, ReadsEveryFolderAndMessageOfEachVariant) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    const Read read = ReadPstBytes(MakeMailbox(variant.unicode, variant.encoding).bytes);
    EXPECT_EQ(read.AllProblems(), std::vector<std::string>{});
    ASSERT_EQ(read.messages.size(), 2u);

    const Read::Message& first = read.messages[0];
    EXPECT_EQ(first.folder, "Inbox");
    EXPECT_EQ(first.number, 1u);
    EXPECT_EQ(first.message.subject, "First");
    EXPECT_EQ(first.message.body_text, "Hello from the first message.\r\n");
    EXPECT_EQ(first.message.sender_name, "A Licensee");
    EXPECT_EQ(first.message.sender_address, "licensee@example.org");
    EXPECT_EQ(first.message.message_id, "<first@example.org>");
    EXPECT_EQ(first.message.recipients, std::vector<std::string>{"licences@example.com"});
    ASSERT_EQ(first.message.attachments.size(), 2u);
    EXPECT_EQ(first.message.attachments[0].name, "report.txt");
    EXPECT_EQ(first.message.attachments[0].bytes, "Fingerprint: attached");
    ASSERT_NE(first.message.attachments[1].message, nullptr);
    EXPECT_EQ(first.message.attachments[1].message->subject, "Forwarded");
    EXPECT_EQ(first.message.attachments[1].message->body_text, "Inner body");

    const Read::Message& second = read.messages[1];
    EXPECT_EQ(second.folder, "Inbox/Licences");
    EXPECT_EQ(second.number, 1u);
    EXPECT_EQ(second.message.subject, "Second");
    EXPECT_EQ(second.message.body_text, "Second body, part one; part two.");
  }
}

// An attachment whose bytes are not wanted (a picture, to the mail reader)
// is named but its data never read; an embedded message is read all the same.
TEST(PstReader, LeavesUnwantedAttachmentBytesInTheFile) {
  const Read read = ReadPstBytes(MakeMailbox(true, PstFile::Encoding::kNone).bytes, false);
  EXPECT_EQ(read.AllProblems(), std::vector<std::string>{});
  ASSERT_EQ(read.messages.size(), 2u);
  const OutlookMessage& first = read.messages[0].message;
  ASSERT_EQ(first.attachments.size(), 2u);
  EXPECT_EQ(first.attachments[0].name, "report.txt");
  EXPECT_EQ(first.attachments[0].bytes, "");
  ASSERT_NE(first.attachments[1].message, nullptr);
  EXPECT_EQ(first.attachments[1].message->body_text, "Inner body");
}

TEST(PstReader, EncodingsRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
  }
  for (const auto encoding : {PstFile::Encoding::kPermute, PstFile::Encoding::kCyclic}) {
    std::string bytes = all;
    EncodePstBlock(encoding, 0x1234567C, bytes);
    EXPECT_NE(bytes, all);
    DecodePstBlock(encoding, 0x1234567C, bytes);
    EXPECT_EQ(bytes, all);
  }
}

// The CRC eight bytes a step is the CRC a byte a step, at every length.
TEST(PstReader, TheCrcIsCompressedRtfs) {
  std::string bytes;
  for (std::size_t i = 0; i < 300; ++i) {
    bytes.push_back(static_cast<char>(i * 7919 % 251));
    EXPECT_EQ(PstCrc(bytes), CompressedRtfCrc(bytes)) << i;
  }
}

// Each break: what is named, and that the other message is read whole.
TEST(PstReader, ABrokenPartIsNamedAndNothingElseIsLost) {
  struct Case {
    const char* name;
    Breaks breaks;
    std::string problem;  // the one problem, as "reason: place: detail"
  };
  Breaks huge;
  huge.body_claims = 0xFFFFFFF0;
  Breaks outside;
  outside.body_outside = true;
  Breaks bad_crc;
  bad_crc.body_bad_crc = true;
  Breaks wrong_kind;
  wrong_kind.body_tree_wrong_kind = true;
  const Case cases[] = {
      {"a data tree claiming 4 GB", huge,
       "too large: Inbox:#1: properties: property 0x1000: block"},
      {"a block beyond the end of the file", outside,
       "broken tree: Inbox:#1: properties: property 0x1000: block"},
      {"a block whose CRC does not match", bad_crc,
       "bad checksum: Inbox:#1: properties: property 0x1000: block"},
      {"a data tree that points at a subnode tree", wrong_kind,
       "broken tree: Inbox:#1: properties: property 0x1000: block"},
  };
  for (const Variant& variant : {kVariants[0], kVariants[3]}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(variant.name) + ", " + c.name);
      const Read read =
          ReadPstBytes(MakeMailbox(variant.unicode, variant.encoding, c.breaks).bytes);
      const std::vector<std::string> problems = read.AllProblems();
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0].substr(0, c.problem.size()), c.problem) << problems[0];
      ASSERT_EQ(read.messages.size(), 2u);
      EXPECT_EQ(read.messages[0].message.subject, "First");
      EXPECT_FALSE(read.messages[0].message.body_text.has_value());
      EXPECT_EQ(read.messages[0].message.attachments.size(), 2u);
      EXPECT_EQ(read.messages[1].message.body_text, "Second body, part one; part two.");
    }
  }
}

// Blocks shared by many nodes cannot make a small file cost without end:
// the bytes read from one file are bounded by a multiple of its size, and
// what lies past the bound is named.
TEST(PstReader, SharedBlocksCostNoMoreThanTheFilesBudget) {
  Breaks breaks;
  breaks.shared_repeats = 200;
  const std::string file = MakeMailbox(true, PstFile::Encoding::kNone, breaks).bytes;
  ASSERT_LT(file.size(), std::size_t{1} << 20);
  const Read read = ReadPstBytes(file, true, std::uint64_t{32} << 20);
  // 200 messages of 8 MB would be 1.6 GB; 32 MiB are read at most (the
  // floor the test gives, for a file this small), and the rest is named
  // once.
  EXPECT_GE(read.messages.size(), 3u);
  EXPECT_LE(read.messages.size(), 6u);
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.problems[0].first, "");
  EXPECT_EQ(read.problems[0].second,
            (OutlookProblem{OutlookUnread::kTooLarge,
                            "the rest of the file: " + std::string(WorkBudget::kSpent)}));
}

// A folder's path joins the names with '/': a '/' within a name is
// written %2F (and '%' %25), so that a folder "Inbox/Licences" at the top
// is not named as the folder Licences inside Inbox.
TEST(PstReader, FolderNamesKeepTheirSlashesApartFromThePath) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"Inbox/Licences", "Inbox%2FLicences"},
      {"100% done", "100%25 done"},
      {"%2F", "%252F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Breaks breaks;
    breaks.inbox_name = c.name;
    const Read read = ReadPstBytes(MakeMailbox(true, PstFile::Encoding::kNone, breaks).bytes);
    ASSERT_EQ(read.messages.size(), 2u);
    EXPECT_EQ(read.messages[0].folder, c.path);
    EXPECT_EQ(read.messages[1].folder, std::string(c.path) + "/Licences");
  }
}

// The rows of a table past what is read of it are named, with their
// number: the attachments of a message past 4,096 (a report may be the
// 4,097th), the folders of a list past 100,000.
TEST(PstReader, RowsPastTheMostReadAreNamed) {
  Breaks attachments;
  attachments.more_attachments = 4096;
  Read read = ReadPstBytes(MakeMailbox(false, PstFile::Encoding::kNone, attachments).bytes);
  ASSERT_EQ(read.messages.size(), 2u);
  EXPECT_EQ(read.messages[0].message.attachments.size(), 4096u);
  EXPECT_EQ(read.AllProblems(),
            std::vector<std::string>{"too large: Inbox:#1: attachments: 2 attachments past the "
                                     "first 4096"});

  Breaks folders;
  folders.search_folders_first = 100000;
  read = ReadPstBytes(MakeMailbox(true, PstFile::Encoding::kNone, folders).bytes);
  EXPECT_TRUE(read.messages.empty());
  EXPECT_EQ(read.AllProblems(),
            std::vector<std::string>{
                "too large: Top of Personal Folders: its folder list: 1 folders past the first "
                "100000"});
}

// Each attachment of a message is looked up in the message's subnode tree,
// whose blocks hold a few hundred each: reading the block just read again
// costs nothing more. A message of 2,000 pictures is read whole within
// its file's budget (16 times its size, no floor here), which the lookups
// once spent eight kilobytes at a time.
TEST(PstReader, LookingUpAttachmentsAgainCostsNoMoreWork) {
  Breaks breaks;
  breaks.pictures = 2000;
  for (const bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "Unicode" : "ANSI");
    const Read read =
        ReadPstBytes(MakeMailbox(unicode, PstFile::Encoding::kNone, breaks).bytes, false, 0);
    EXPECT_EQ(read.AllProblems(), std::vector<std::string>{});
    ASSERT_EQ(read.messages.size(), 2u);
    ASSERT_EQ(read.messages[0].message.attachments.size(), 2002u);
    EXPECT_EQ(read.messages[0].message.attachments[2001].name, "picture1999.png");
  }
}

TEST(PstReader, AFolderTreeThatLoopsIsReadOnce) {
  Breaks breaks;
  breaks.folder_loop = true;
  const Read read = ReadPstBytes(MakeMailbox(true, PstFile::Encoding::kNone, breaks).bytes);
  ASSERT_EQ(read.messages.size(), 2u);
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.problems[0].first, "Inbox/Licences/Inbox");
  EXPECT_EQ(read.problems[0].second.reason, OutlookUnread::kBrokenTree);
}

// A node B-tree whose root page is an index page pointing at itself: the
// walk ends where the level does not fall, and the file is named.
TEST(PstReader, ABTreeThatLoopsEnds) {
  for (const bool unicode : {true, false}) {
    SCOPED_TRACE(unicode ? "Unicode" : "ANSI");
    Mailbox mailbox = MakeMailbox(unicode, PstFile::Encoding::kNone);
    FileBuilder builder(unicode, PstFile::Encoding::kNone);
    const std::size_t bid_size = unicode ? 8 : 4;
    const std::uint64_t offset = mailbox.nbt_root_offset;
    const std::size_t trailer = unicode ? 496 : 500;
    // The page's own identifier, from its trailer.
    std::uint64_t bid = 0;
    const std::size_t bid_at = offset + trailer + (unicode ? 8 : 4);
    for (std::size_t i = 0; i < bid_size; ++i) {
      bid |= std::uint64_t{static_cast<unsigned char>(mailbox.bytes[bid_at + i])} << (8 * i);
    }
    std::string entry;
    pst_test::AppendLe(entry, 0, bid_size);
    pst_test::AppendLe(entry, bid, bid_size);
    pst_test::AppendLe(entry, offset, bid_size);
    for (const int level : {1, 5}) {
      const std::string page = builder.Page(entry, 1, 3 * bid_size, level, 0x81, bid, offset);
      mailbox.bytes.replace(offset, 512, page);
      const Read read = ReadPstBytes(mailbox.bytes);
      EXPECT_TRUE(read.messages.empty());
      ASSERT_FALSE(read.problems.empty());
      EXPECT_EQ(read.problems[0].second.reason, OutlookUnread::kBrokenTree);
    }
  }
}

TEST(PstReader, WhatIsNoDataFileIsNamedSo) {
  for (const std::string& bytes :
       {std::string("!BDN"), std::string("!BDN\0\0\0\0SM", 10), std::string(600, 'x')}) {
    const Read read = ReadPstBytes(bytes);
    EXPECT_TRUE(read.messages.empty());
    ASSERT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.problems[0].second.reason, OutlookUnread::kNotReadable);
  }
}

// A file cut short anywhere: whatever is read, nothing more than named
// problems and the messages before the cut.
TEST(PstReader, AFileCutShortAnywhereEnds) {
  const std::string whole = MakeMailbox(true, PstFile::Encoding::kCyclic).bytes;
  for (std::size_t size = 0; size < whole.size(); size += 97) {
    const Read read = ReadPstBytes(whole.substr(0, size));
    EXPECT_LE(read.messages.size(), 2u);
  }
}

// Through the mail reader: a data file fed whole, one read by offset once
// its kind shows, and one attached to a mail give the same mails, each
// named by its folder and number, the attached one's a level deeper.
TEST(PstMail, EachMessageIsAMailWhereverTheFileComesFrom) {
  const std::string file = MakeMailbox(true, PstFile::Encoding::kPermute).bytes;
  const auto bodies = [](const Recording& read) {
    std::vector<std::string> texts;
    for (const RecordedText& text : read.texts) {
      texts.push_back(std::to_string(text.depth) + " " + text.inner_subject + ": " + text.text);
    }
    return texts;
  };
  const std::vector<std::string> expected = {
      "0 First: Hello from the first message.\n",
      "0 First: Fingerprint: attached",
      "1 Forwarded: Inner body",
      "0 Second: Second body, part one; part two.",
  };

  const Recording whole = ReadFile(file, 4096);
  EXPECT_EQ(whole.kind, FileKind::kPst);
  EXPECT_EQ(bodies(whole), expected);
  EXPECT_TRUE(whole.unread.empty());
  ASSERT_EQ(whole.mails.size(), 2u);
  EXPECT_EQ(whole.mails[0].folder, "Inbox");
  EXPECT_EQ(whole.mails[0].folder_message, 1u);
  EXPECT_EQ(whole.mails[0].from, "A Licensee <licensee@example.org>");
  EXPECT_EQ(whole.mails[0].recipients, std::vector<std::string>{"licences@example.com"});
  EXPECT_EQ(whole.mails[1].folder, "Inbox/Licences");

  Recording by_offset;
  {
    RecordingSink sink(by_offset);
    FileTextReader reader(sink);
    reader.Feed(std::string_view(file).substr(0, kPstSignatureSize));
    ASSERT_EQ(reader.kind(), FileKind::kPst);
    MemoryBytes source(file);
    reader.End(source);
  }
  EXPECT_EQ(bodies(by_offset), expected);
  EXPECT_EQ(by_offset.mails.size(), 2u);

  // Attached, in a mail of its own: its messages are mails within it.
  const std::string mail =
      "From: Desk <desk@example.com>\r\nSubject: outer\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b\r\n"
      "Content-Type: application/octet-stream; name=\"archive.pst\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      Base64(file, "\r\n") + "\r\n--b--\r\n";
  const Recording attached = ReadFile(mail);
  EXPECT_TRUE(attached.unread.empty());
  ASSERT_EQ(attached.texts.size(), 5u);
  EXPECT_EQ(attached.texts[1].depth, 1u);
  EXPECT_EQ(attached.texts[1].inner_subject, "First");
  EXPECT_EQ(attached.mails.size(), 1u);
}

}  // namespace
