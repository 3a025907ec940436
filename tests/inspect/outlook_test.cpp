// The Outlook room's decoders: tables of small inputs made here for each
// decoder (hostile ones among them), files that Outlook and Exchange wrote
// (tests/inspect/fixtures/outlook/, see NOTES), and files with planted
// reports that make_outlook.py writes and msgconvert or tnef read first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cfb_builder.h"
#include "inspect/outlook/cfb.h"
#include "inspect/outlook/lzfu.h"
#include "inspect/outlook/mapi_properties.h"
#include "inspect/outlook/msg.h"
#include "inspect/outlook/outlook_message.h"
#include "inspect/outlook/rtf_text.h"
#include "inspect/outlook/tnef.h"
#include "outlook_problem_names.h"
#include "tnef_builder.h"

namespace {

// A path that cannot be opened gives an empty string, not an error, so a caller that needs the
// file has to check for that itself.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Takes two digits at a time, so "1a00" gives the bytes 0x1A and 0x00, and a last odd digit is
// dropped. A pair that does not begin as a hex number makes std::stoi throw, which fails the test
// that asked.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16)));
  }
  return bytes;
}

using tnef_test::Append16;
using tnef_test::Append32;
using tnef_test::Attribute;
using tnef_test::MapiProperties;
using tnef_test::Put32;
using tnef_test::TnefStart;

// Little-endian UTF-16 for ASCII input only: each byte is followed by a zero byte, so "ab" becomes
// four bytes. No terminator is added; UnicodeProperty appends its own.
std::string Utf16(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Every field of a message by a path, embedded messages and attachments
// included, and the reasons of every problem at any depth.
void Flatten(const OutlookMessage& m, const std::string& prefix,
             std::map<std::string, std::string>& fields, std::vector<std::string>& problems) {
  fields[prefix + "subject"] = m.subject;
  fields[prefix + "sender_name"] = m.sender_name;
  fields[prefix + "sender_address"] = m.sender_address;
  fields[prefix + "message_id"] = m.message_id;
  fields[prefix + "in_reply_to"] = m.in_reply_to;
  std::string recipients;
  for (const std::string& recipient : m.recipients) {
    recipients += (recipients.empty() ? "" : " ") + recipient;
  }
  fields[prefix + "recipients"] = recipients;
  // An absent body and an empty one both become "" in the map. A test that must tell them apart
  // looks at the optional itself, as NamesWhatItCannotRead does with has_value().
  fields[prefix + "body_text"] = m.body_text.value_or("");
  fields[prefix + "body_html"] = m.body_html.value_or("");
  fields[prefix + "rtf_text"] = m.rtf_text.value_or("");
  fields[prefix + "rtf_html"] = m.rtf_html.value_or("");
  for (const OutlookProblem& problem : m.problems) {
    // The form is "reason: detail", for example "bad checksum: attBody", and the tests compare it
    // letter by letter. A message's own problems come before those of the messages embedded in it.
    problems.push_back(std::string(OutlookUnreadName(problem.reason)) + ": " + problem.detail);
  }
  for (std::size_t i = 0; i < m.attachments.size(); ++i) {
    const OutlookAttachment& a = m.attachments[i];
    // Paths grow with the depth: the subject of a message embedded in the first attachment is
    // "attachment.0.message.subject". The indexes count from 0, unlike the attachment numbers in
    // the details of problems, which count from 1.
    const std::string at = prefix + "attachment." + std::to_string(i) + ".";
    fields[at + "name"] = a.name;
    fields[at + "mime_type"] = a.mime_type;
    fields[at + "bytes"] = a.bytes;
    if (a.message) {
      Flatten(*a.message, at + "message.", fields, problems);
    }
  }
}

// For tests that want only the problems: the fields are collected by the same walk and thrown
// away.
std::vector<std::string> AllProblems(const OutlookMessage& m) {
  std::map<std::string, std::string> fields;
  std::vector<std::string> problems;
  Flatten(m, "", fields, problems);
  return problems;
}

// --- a compound file made by hand, for the hostile cases -----------------

// A version 3 compound file: sector 0 the FAT, sector 1 the directory,
// sectors 2.. the data. The mini stream cutoff is 0, so that every stream
// lies in regular sectors whose chains the tests break.
struct HandMadeCfb {
  struct Entry {
    // The three links are indexes into `entries`, with 0xFFFFFFFF for none; `start` is a sector
    // number, with 0xFFFFFFFE for a stream that has no sector.
    std::string name;
    std::uint8_t type;  // 1 storage, 2 stream, 5 root
    std::uint32_t left = 0xFFFFFFFF, right = 0xFFFFFFFF, child = 0xFFFFFFFF;
    std::uint32_t start = 0xFFFFFFFE;
    std::uint32_t size = 0;
  };
  // Indexed by sector number; each value is the next sector of the chain. The two entries given
  // here belong to the FAT's own sector and to the directory, whose chain ends after one sector.
  std::vector<std::uint32_t> fat{0xFFFFFFFD, 0xFFFFFFFE};
  // The root has to stay entry 0, since AddStream hangs its streams from entries[0].
  std::vector<Entry> entries{{"Root Entry", 5}};
  // data_sectors[i] is sector i + 2 of the file, after the FAT and the directory.
  std::vector<std::string> data_sectors;
  // This value and the two below go into the header as they stand, while Bytes() writes a single
  // FAT sector whatever they say. A test can therefore make the header claim more than the file
  // holds.
  std::uint32_t fat_sector_count = 1;
  std::uint32_t first_difat = 0xFFFFFFFE;
  std::uint32_t difat_count = 0;

  // A stream of `bytes` in sectors chained one after another, a child of
  // the root; its id.
  std::uint32_t AddStream(const std::string& name, const std::string& bytes) {
    // Taken before the loop adds sectors, so it names the first one this stream will get: 2 for
    // the first stream in the file.
    const auto first = static_cast<std::uint32_t>(2 + data_sectors.size());
    for (std::size_t at = 0; at < bytes.size(); at += 512) {
      std::string sector = bytes.substr(at, 512);
      sector.resize(512, '\0');
      data_sectors.push_back(sector);
      // The sector just pushed is the last in data_sectors, at index size - 1, hence sector size +
      // 1. With one data sector this gives 2.
      const auto id = static_cast<std::uint32_t>(1 + data_sectors.size());
      // Makes room for this sector's own entry only. An entry that points to the next sector is
      // written before that sector's slot exists, and the next round adds the slot.
      fat.resize(id + 1, 0xFFFFFFFF);
      // A stream of 1500 bytes gets sectors 2, 3 and 4: at 0 and 512 more bytes follow, so fat[2]
      // = 3 and fat[3] = 4, and at 1024 the sum 1536 passes the size, so fat[4] ends the chain.
      fat[id] = at + 512 < bytes.size() ? id + 1 : 0xFFFFFFFE;
    }
    Entry entry{name, 2};
    entry.start = bytes.empty() ? 0xFFFFFFFE : first;
    // The true size, not the padded one: the reader needs it to leave out the zeros that fill the
    // last sector.
    entry.size = static_cast<std::uint32_t>(bytes.size());
    entries.push_back(entry);
    const auto id = static_cast<std::uint32_t>(entries.size() - 1);
    // Children hang off the root as a chain of right siblings.
    std::uint32_t* link = &entries[0].child;
    // `link` points into `entries`, so it may be taken only after the push_back above, which can
    // move the vector's storage. The walk ends at the first free right link, or at the root's
    // child link for the first stream.
    while (*link != 0xFFFFFFFF) {
      link = &entries[*link].right;
    }
    *link = id;
    return id;
  }

  // Builds the file afresh from the fields at each call, so a test changes them first and calls
  // this afterwards. The order header, FAT, directory, data has to match the sector numbers that
  // AddStream gave out.
  std::string Bytes() const {
    const std::string header = cfb_test::Header(fat_sector_count, first_difat, difat_count);
    std::string fat_sector;
    // 128 entries of four bytes fill the one 512-byte FAT sector; those not in use are written as
    // free. Entries past 128 would not be written, which limits a file to 126 data sectors.
    for (std::size_t i = 0; i < 128; ++i) {
      Append32(fat_sector, i < fat.size() ? fat[i] : 0xFFFFFFFF);
    }
    std::string directory;
    for (const Entry& e : entries) {
      directory +=
          cfb_test::DirectoryEntry(e.name, e.type, e.left, e.right, e.child, e.start, e.size);
    }
    // An entry of the directory takes 128 bytes in this format, so the root and three streams fill
    // the sector. With a fourth stream this resize would cut an entry off instead of padding.
    directory.resize(512, '\0');
    std::string file = header + fat_sector + directory;
    for (const std::string& sector : data_sectors) {
      file += sector;
    }
    return file;
  }
};

// One way to break a well-formed file, and where the break must show: while the file is opened, or
// only once the damaged stream is read.
struct CfbCase {
  const char* what;
  std::function<void(HandMadeCfb&, std::uint32_t stream)> spoil;
  OutlookUnread reason;  // of the problem reading the stream, or of the file
  bool file_problem;     // the problem stands among the file's, not the read's
};

TEST(CompoundFile, ReadsAStreamByName) {
  HandMadeCfb cfb;
  // 1300 bytes take three sectors with 276 bytes in the last, so a reader that returned whole
  // sectors would give 1536 bytes and fail the comparison below.
  const std::string bytes(1300, 'r');
  // Stands before "Body" so that the stream sought is not the root's child itself but its right
  // sibling, and its chain does not begin at the first data sector.
  cfb.AddStream("Other", "x");
  cfb.AddStream("Body", bytes);
  const std::string file = cfb.Bytes();
  const CompoundFile compound(file);
  ASSERT_TRUE(compound.ok());
  EXPECT_TRUE(compound.problems().empty());
  const std::uint32_t id = compound.Child(compound.root(), "BODY");  // names ignore case
  ASSERT_NE(id, CompoundFile::kNoEntry);
  OutlookProblem problem{};
  EXPECT_EQ(compound.Read(id, CompoundFile::kLargestFile, problem), bytes);
  EXPECT_EQ(compound.Child(compound.root(), "Missing"), CompoundFile::kNoEntry);
}

TEST(CompoundFile, NamesBrokenChainsAndDirectoriesWithinBoundedWork) {
  // The stream of 1500 bytes lies in sectors 2, 3 and 4 of a file of five. Setting fat[3] to 2
  // closes a loop, ending the chain at fat[2] leaves 512 bytes for a size of 1500, and a size of
  // 60 * 512 asks for 60 sectors while staying under the limit given to Read.
  const CfbCase cases[] = {
      {"a chain that loops back on itself", [](HandMadeCfb& c, std::uint32_t) { c.fat[3] = 2; },
       OutlookUnread::kBrokenChain, false},
      {"a chain that points beyond the file", [](HandMadeCfb& c, std::uint32_t) { c.fat[2] = 999; },
       OutlookUnread::kBrokenChain, false},
      {"a chain that ends before the stream's size",
       [](HandMadeCfb& c, std::uint32_t) { c.fat[2] = 0xFFFFFFFE; }, OutlookUnread::kBrokenChain,
       false},
      {"a stream size of 4 GiB",
       [](HandMadeCfb& c, std::uint32_t s) { c.entries[s].size = 0xFFFFFFF0; },
       OutlookUnread::kTooLarge, false},
      {"a stream size of more sectors than the file has",
       [](HandMadeCfb& c, std::uint32_t s) { c.entries[s].size = 60 * 512; },
       OutlookUnread::kBrokenChain, false},
      {"a directory whose tree loops",
       [](HandMadeCfb& c, std::uint32_t s) { c.entries[s].left = s; },
       OutlookUnread::kBrokenDirectory, true},
      {"a directory sibling beyond the directory",
       [](HandMadeCfb& c, std::uint32_t s) { c.entries[s].right = 4000; },
       OutlookUnread::kBrokenDirectory, true},
      {"a directory chain that loops", [](HandMadeCfb& c, std::uint32_t) { c.fat[1] = 1; },
       OutlookUnread::kBrokenDirectory, true},
      {"a FAT of a million sectors in a file of five",
       [](HandMadeCfb& c, std::uint32_t) { c.fat_sector_count = 1000000; },
       OutlookUnread::kBrokenChain, true},
      {"a DIFAT chain that loops",
       [](HandMadeCfb& c, std::uint32_t) {
         // With more FAT sectors than the header can list, the reader has to go on to the DIFAT
         // chain, where the loop is waiting.
         c.fat_sector_count = 200;  // more than the header's 109 entries hold
         c.first_difat = 2;
         // Sector 2 stops being the stream's first sector and becomes the one DIFAT sector.
         c.fat[2] = 0xFFFFFFFC;
         // 508 bytes of 0xFF are 127 free entries, and the last four bytes name the next DIFAT
         // sector: 2, this sector itself. The explicit length 4 keeps the zero bytes in the
         // string.
         c.data_sectors[0] = std::string(508, '\xFF') + std::string("\x02\0\0\0", 4);
       },
       OutlookUnread::kBrokenChain, true},
  };
  for (const CfbCase& c : cases) {
    SCOPED_TRACE(c.what);
    HandMadeCfb cfb;
    const std::uint32_t stream = cfb.AddStream("Body", std::string(1500, 'b'));
    // Works on the fields before Bytes() lays them out, so the file differs from a good one only
    // in what the case names.
    c.spoil(cfb, stream);
    const std::string file = cfb.Bytes();
    const CompoundFile compound(file);
    std::vector<OutlookUnread> reasons;
    for (const OutlookProblem& problem : compound.problems()) {
      reasons.push_back(problem.reason);
    }
    if (c.file_problem) {
      // The reason has to be among the file's problems but need not stand alone, since one break
      // in the FAT or the directory may show in more than one place.
      EXPECT_NE(std::find(reasons.begin(), reasons.end(), c.reason), reasons.end());
      // The stream is not read here: with a broken FAT or directory the way to it is not defined.
      continue;
    }
    // A break in one stream's chain or size must not show on opening, only when that stream is
    // read. Otherwise one bad stream would count against the whole file.
    EXPECT_TRUE(compound.problems().empty());
    OutlookProblem problem{};
    EXPECT_FALSE(compound.Read(stream, CompoundFile::kLargestFile, problem));
    EXPECT_EQ(problem.reason, c.reason);
    // The detail has to name the stream, since the reason alone would not tell which one was lost.
    EXPECT_NE(problem.detail.find("Body"), std::string::npos) << problem.detail;
  }
}

TEST(CompoundFile, NamesFilesItDoesNotRead) {
  struct Case {
    const char* what;
    std::string bytes;
    OutlookUnread reason;
  } cases[] = {
      {"empty", "", OutlookUnread::kNotReadable},
      {"a text", std::string(600, 'a'), OutlookUnread::kNotReadable},
      {"over the size limit", std::string(CompoundFile::kLargestFile + 1, '\0'),
       OutlookUnread::kTooLarge},
  };
  // The text has 600 bytes, more than a 512-byte header, so its content and not its length turns
  // it away. The oversized input is nothing but zeros and so has no signature either; that it
  // gives kTooLarge and one problem only shows that the size is looked at first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CompoundFile compound(c.bytes);
    EXPECT_FALSE(compound.ok());
    ASSERT_EQ(compound.problems().size(), 1u);
    EXPECT_EQ(compound.problems()[0].reason, c.reason);
    // The same bytes through ReadMsg have to give the one problem with the same reason, with
    // nothing added because no message was found.
    const OutlookMessage message = ReadMsg(c.bytes);
    ASSERT_EQ(message.problems.size(), 1u);
    EXPECT_EQ(message.problems[0].reason, c.reason);
  }
  // A compound file that holds no message: a document's.
  HandMadeCfb document;
  // The container is well formed here, so the problem has to come from ReadMsg and not from
  // CompoundFile.
  document.AddStream("WordDocument", std::string(600, 'w'));
  const OutlookMessage not_a_message = ReadMsg(document.Bytes());
  ASSERT_EQ(not_a_message.problems.size(), 1u);
  EXPECT_EQ(not_a_message.problems[0],
            (OutlookProblem{OutlookUnread::kNotReadable, "compound file without a message"}));
  // A storage where the property stream should be: named, never a problem
  // without a name.
  HandMadeCfb storage;
  const std::uint32_t properties = storage.AddStream("__properties_version1.0", "x");
  // Only the type changes from stream to storage; name, start and size stay, so a lookup by name
  // still finds the entry.
  storage.entries[properties].type = 1;
  const OutlookMessage no_stream = ReadMsg(storage.Bytes());
  ASSERT_FALSE(no_stream.problems.empty());
  EXPECT_EQ(no_stream.problems[0], (OutlookProblem{OutlookUnread::kBrokenDirectory,
                                                   "__properties_version1.0 is no stream"}));
  // A header of another version.
  HandMadeCfb cfb;
  std::string file = cfb.Bytes();
  // Byte 26 is the low byte of the header's major version. The at(0) below throws if no problem
  // was recorded, so a reader that accepted the file would fail the test.
  file[26] = 5;
  EXPECT_EQ(CompoundFile(file).problems().at(0).reason, OutlookUnread::kNotReadable);
}

// --- compressed RTF ------------------------------------------------------

// 'LZFu' data made of literals and dictionary references, with its header,
// end marker and CRC.
struct Token {
  // A literal that is not empty wins: offset and length are then ignored.
  std::string literal;
  // The offset is a place in the 4096-byte dictionary and has to fit 12 bits. The length has to be
  // 2 to 17, because four bits hold it less 2.
  std::uint16_t offset = 0, length = 0;  // a reference when literal is empty
};

std::string Compressed(const std::vector<Token>& tokens, std::size_t raw_size,
                       bool end_marker = true) {
  // An item is what one control bit stands for: a single byte for a literal, two bytes for a
  // reference. Its size is later the only thing that tells the two apart.
  std::vector<std::string> items;
  // The dictionary starts out with 207 preloaded bytes, so the first byte written goes to offset
  // 207. The count goes on from there because the end marker has to name the final position.
  std::size_t position = 207;
  for (const Token& t : tokens) {
    if (!t.literal.empty()) {
      for (const char c : t.literal) {
        items.emplace_back(1, c);
      }
      position += t.literal.size();
    } else {
      // Offset 214 with length 6 gives 214 << 4 | 4 = 0x0D64, written with the high byte first as
      // 0x0D 0x64.
      const auto reference = static_cast<std::uint16_t>(t.offset << 4 | (t.length - 2));
      items.push_back({static_cast<char>(reference >> 8), static_cast<char>(reference & 0xFF)});
      position += t.length;
    }
  }
  // The end marker is a reference to the very place where the next byte would be written. In
  // CompressedExample that is 207 + 30 = 237, so the marker is 0x0ED0. The remainder by 4096 is
  // needed because the dictionary wraps around.
  const auto end = static_cast<std::uint16_t>((position % 4096) << 4);
  if (end_marker) {
    items.push_back({static_cast<char>(end >> 8), static_cast<char>(end & 0xFF)});
  }
  std::string data;
  // Eight items share a control byte in front of them, and the last group may be shorter. The 21
  // items of CompressedExample make groups of 8, 8 and 5.
  for (std::size_t at = 0; at < items.size(); at += 8) {
    char control = 0;
    std::string run;
    for (std::size_t i = at; i < items.size() && i < at + 8; ++i) {
      // The lowest bit belongs to the first item, and a set bit means a reference. In
      // CompressedExample the first control byte is 0x01 for its leading reference and the third
      // is 0x10 for the end marker, the fifth item of its group.
      control = static_cast<char>(control | (items[i].size() == 2 ? 1 << (i - at) : 0));
      run += items[i];
    }
    data += control + run;
  }
  std::string out;
  // The size counts what follows its own field: the 12 bytes of raw size, type and CRC, then the
  // data. For the 26 data bytes of CompressedExample it is 38.
  Append32(out, static_cast<std::uint32_t>(data.size() + 12));
  Append32(out, static_cast<std::uint32_t>(raw_size));
  Append32(out, 0x75465A4C);
  // The CRC covers the data and not the header. It comes from the decoder's own function, so these
  // tests show that a difference is noticed, not that the sum itself is computed as other writers
  // do.
  Append32(out, CompressedRtfCrc(data));
  return out + data;
}

// 30 bytes, which CompressedExample writes as a reference of 11 and 19 literals. A change here
// needs the same change there.
const std::string kRtf = "{\\rtf1\\ansi\\ansicpg1252 hello}";

std::string CompressedExample() {
  // "{\rtf1\ansi" from the preloaded dictionary, then literals.
  return Compressed({{"", 0, 11}, {"\\ansicpg1252 hello}"}}, kRtf.size());
}

TEST(CompressedRtf, DecompressesTheFormsItHas) {
  const RtfDecompression rtf = DecompressRtf(CompressedExample());
  EXPECT_FALSE(rtf.problem);
  EXPECT_EQ(rtf.rtf, kRtf);

  // A reference that overlaps what it writes repeats it.
  const RtfDecompression repeated =
      DecompressRtf(Compressed({{"{\\rtf1 ab"}, {"", 214, 6}, {"}"}}, 16));
  // The nine literals go to offsets 207 to 215, so offset 214 is the "ab" just before the
  // reference. Only two of its six bytes exist when the copy starts; it has to go byte by byte and
  // read what it has just written.
  EXPECT_FALSE(repeated.problem);
  EXPECT_EQ(repeated.rtf, "{\\rtf1 abababab}");

  // The stored form, without compression: size 26 is the 14 bytes of text plus 12, the raw size is
  // 14, and the CRC field is zero, which must not count as a bad checksum.
  std::string stored = FromHex("1a0000000e0000004d454c4100000000");
  stored += "{\\rtf1 stored}";
  const RtfDecompression plain = DecompressRtf(stored);
  EXPECT_FALSE(plain.problem);
  EXPECT_EQ(plain.rtf, "{\\rtf1 stored}");
}

TEST(CompressedRtf, NamesWhatItCannotRead) {
  // The header takes 16 bytes: size at 0, raw size at 4, type at 8, CRC at 12. Byte 20 therefore
  // lies in the data and breaks the CRC, while the cases that write to the header leave the CRC
  // valid and have to be caught by other checks.
  const std::string good = CompressedExample();
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    OutlookUnread reason;
  } cases[] = {
      {"a byte changed: the CRC differs", [](std::string& b) { b[20] ^= 1; },
       OutlookUnread::kBadChecksum},
      {"a raw size of 4 GiB", [](std::string& b) { Put32(b, 4, 0xFFFFFFFF); },
       OutlookUnread::kTooLarge},
      {"a compressed size beyond the data", [](std::string& b) { Put32(b, 0, 0x7FFFFFFF); },
       OutlookUnread::kBadProperties},
      {"cut within the header", [](std::string& b) { b.resize(10); },
       OutlookUnread::kBadProperties},
      {"an unknown type", [](std::string& b) { Put32(b, 8, 0x12345678); },
       OutlookUnread::kNotReadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.spoil(bytes);
    const RtfDecompression rtf = DecompressRtf(bytes);
    ASSERT_TRUE(rtf.problem);
    EXPECT_EQ(rtf.problem->reason, c.reason);
  }
  // A raw size smaller than the data: what it claims is kept, the rest named.
  std::string short_claim = good;
  // Ten bytes end inside the first reference, which would give eleven, so the limit has to hold
  // within a copy and not only between items.
  Put32(short_claim, 4, 10);
  const RtfDecompression cut = DecompressRtf(short_claim);
  ASSERT_TRUE(cut.problem);
  EXPECT_EQ(cut.rtf, "{\\rtf1\\ans");
  // Data without its end marker: what there is is kept, the rest named.
  const RtfDecompression open = DecompressRtf(Compressed({{"{\\rtf1 abcdefgh"}}, 100, false));
  // The 15 literals are all there is of the 100 bytes claimed. The CRC is right, so only the
  // missing end can be the reason.
  ASSERT_TRUE(open.problem);
  EXPECT_EQ(open.problem->reason, OutlookUnread::kBadProperties);
  EXPECT_EQ(open.rtf, "{\\rtf1 abcdefgh");
}

// --- RTF to text and to the HTML it carries --------------------------------

TEST(RtfText, ReadsTheTextAReaderSees) {
  struct Case {
    const char* what;
    std::string rtf;
    std::string text;
  } cases[] = {
      {"paragraphs and lines", "{\\rtf1\\ansi one\\par two\\line three}", "one\ntwo\nthree"},
      {"tables of fonts, colours and styles skipped",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\stylesheet{\\s0 Normal;}}text}",
       "text"},
      {"\\* destinations skipped", "{\\rtf1 a{\\*\\generator Riched20;}b}", "ab"},
      {"\\'hh in windows-1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}", "caf\u00e9 \u20ac"},
      {"\\uN with its stand-in skipped", "{\\rtf1\\uc1 \\u8364?x}", "\u20acx"},
      {"\\uc2 skips two, \\'hh counting one", "{\\rtf1\\uc2 \\u233\\'e9\\'e9y}", "\u00e9y"},
      {"\\uc0 skips none", "{\\rtf1\\uc0 \\u233 y}", "\u00e9y"},
      {"negative \\u and surrogate pairs", "{\\rtf1\\uc1 \\u-10179?\\u-8704?}", "\U0001F600"},
      {"escaped braces and backslash", "{\\rtf1 \\{a\\}\\\\}", "{a}\\"},
      {"source line ends ignored", "{\\rtf1 a\r\nb}", "ab"},
      {"\\bin data skipped", "{\\rtf1 a{\\pict\\bin3 }}}}b}", "ab"},
      {"a cut-off escape", "{\\rtf1 a\\'", "a"},
      // RTF's own letters are ASCII whatever \ansicpg says.
      {"letters under \\ansicpg37", "{\\rtf1\\ansi\\ansicpg37 the report\\par}", "the report\n"},
      {"letters under \\ansicpg1200", "{\\rtf1\\ansi\\ansicpg1200 the {report}\\par}",
       "the report\n"},
      {"\\'hh under \\ansicpg1200, as UTF-16", "{\\rtf1\\ansicpg1200 a\\'e9\\'00b}", "a\u00e9b"},
  };
  // None of these inputs may give a problem, not even the escape cut off at the end, which is
  // dropped without a word.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RtfReading reading = ReadRtf(c.rtf);
    EXPECT_EQ(reading.kind, RtfReading::Kind::kText);
    EXPECT_EQ(reading.content, c.text);
    EXPECT_TRUE(reading.problems.empty());
  }
}

// Bytes written as \'hh in a code page that cannot be read as ASCII
// (EBCDIC) are named; the letters around them are read.
TEST(RtfText, NamesBytesInACodePageItCannotRead) {
  const RtfReading reading = ReadRtf("{\\rtf1\\ansicpg37 report \\'c1\\'c2}");
  EXPECT_EQ(reading.content, "report ");
  EXPECT_EQ(reading.problems,
            (OutlookProblems{{OutlookUnread::kUnsupportedCharset, "RTF in code page 37"}}));
}

TEST(RtfText, GivesBackTheHtmlItEncapsulates) {
  // As [MS-OXRTFEX] writes HTML: tags in \*\htmltag groups, text outside
  // the \htmlrtf regions, which hold the RTF-only rendering.
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
      "{\\*\\htmltag19 <html>}{\\*\\htmltag50 <body>}\r\n"
      "{\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 Caf\\'e9 report\r\n"
      "{\\*\\htmltag72 </p>}\\htmlrtf \\par }\\htmlrtf0 \r\n"
      "{\\*\\htmltag64 <pre>}\\htmlrtf {\\htmlrtf0     AbCd\\par     EfGh"
      "{\\*\\htmltag72 </pre>}\\htmlrtf }\\htmlrtf0 "
      "{\\*\\htmltag58 </body>}{\\*\\htmltag27 </html>}}";
  // The \par within an \htmlrtf region gives nothing, while the one in the <pre> text, after
  // \htmlrtf0, gives a line end. Of the five spaces before "AbCd" the first only ends the control
  // word, so four are left. The \r\n of the RTF source do not reach the HTML.
  const RtfReading reading = ReadRtf(rtf);
  EXPECT_EQ(reading.kind, RtfReading::Kind::kHtml);
  EXPECT_EQ(reading.content,
            "<html><body><p>Caf\u00e9 report</p><pre>    AbCd\n    EfGh</pre></body></html>");
  EXPECT_TRUE(reading.problems.empty());
}

TEST(RtfText, NamesGroupsNestedBeyondItsDepth) {
  // A million opened groups: read in one pass, the text around them kept.
  std::string rtf = "{\\rtf1 before";
  // A reader that called itself for each group could run out of stack here. "deep" lies past the
  // limit and is lost, and the million groups have to give one problem, not one each.
  rtf += std::string(1000000, '{') + "deep" + std::string(1000000, '}') + " after}";
  const RtfReading reading = ReadRtf(rtf);
  ASSERT_EQ(reading.problems.size(), 1u);
  EXPECT_EQ(reading.problems[0].reason, OutlookUnread::kTooDeep);
  EXPECT_EQ(reading.content, "before after");
  // Nested within the limit: read.
  const std::string within = "{\\rtf1 " + std::string(kMostRtfDepth - 1, '{') + "kept" +
                             std::string(kMostRtfDepth - 1, '}') + "}";
  // The outermost group counts as a level too, so kMostRtfDepth - 1 inner groups reach the limit
  // exactly without passing it.
  EXPECT_EQ(ReadRtf(within).content, "kept");
  EXPECT_TRUE(ReadRtf(within).problems.empty());
}

// --- TNEF, hand made -----------------------------------------------------

// attMAPIProps data with one PT_UNICODE property.
std::string UnicodeProperty(std::uint32_t tag, const std::string& ascii) {
  // The words are the count of properties, the tag, the count of values and the length of the
  // value in bytes, followed by the value itself. As it begins with the count of properties, the
  // result also serves as one row of a recipient table.
  std::string out;
  Append32(out, 1);
  Append32(out, tag);
  Append32(out, 1);
  // The terminator is two zero bytes and counts in the length: "subject" makes 14 + 2 = 16.
  const std::string value = Utf16(ascii) + std::string(2, '\0');
  Append32(out, static_cast<std::uint32_t>(value.size()));
  out += value;
  // Pads to a multiple of four, as the format asks. The padding is not part of the length written
  // above, so a reader has to skip it by itself.
  out.resize((out.size() + 3) / 4 * 4, '\0');
  return out;
}

// A TNEF message whose body is `body` inside `depth` embedded messages.
std::string NestedTnef(std::size_t depth, const std::string& body) {
  // The body stands at each level, not only at the innermost, so every message on the way down is
  // well formed by itself.
  std::string out = TnefStart() + Attribute(1, 0x0002800C, body);
  if (depth == 0) {
    return out;
  }
  const std::string inner = NestedTnef(depth - 1, body);
  std::string props;
  Append32(props, 1);
  Append32(props, 0x3701000D);
  Append32(props, 1);
  // The length covers the 16 bytes of the identifier in front as well as the nested TNEF data, but
  // not the padding added below.
  Append32(props, static_cast<std::uint32_t>(16 + inner.size()));
  props += FromHex("0703020000000000C000000000000046") + inner;
  props.resize((props.size() + 3) / 4 * 4, '\0');
  // The first attribute begins the attachment record and has to come before the one that carries
  // the embedded message. The level byte is 2 for attachments and 1 for the message's own
  // attributes.
  return out + Attribute(2, 0x00069002, std::string(14, '\0')) + Attribute(2, 0x00069005, props);
}

TEST(Tnef, ReadsEmbeddedMessagesToTheDepthLimit) {
  // Exactly at the limit there must be no problem at any depth; one level more, further down, has
  // to give just one.
  const OutlookMessage within = ReadTnef(NestedTnef(kMostOutlookDepth, "deep body"));
  EXPECT_TRUE(AllProblems(within).empty());
  const OutlookMessage* m = &within;
  for (std::size_t i = 0; i < kMostOutlookDepth; ++i) {
    // Both assertions have to hold before the pointer is followed, or a message missing halfway
    // would crash the test instead of failing it.
    ASSERT_EQ(m->attachments.size(), 1u);
    ASSERT_TRUE(m->attachments[0].message);
    m = m->attachments[0].message.get();
  }
  EXPECT_EQ(m->body_text, "deep body");

  const OutlookMessage beyond = ReadTnef(NestedTnef(kMostOutlookDepth + 1, "deep body"));
  const std::vector<std::string> problems = AllProblems(beyond);
  ASSERT_EQ(problems.size(), 1u);
  // rfind with position 0 looks only at the start of the string, so this tests the prefix and
  // leaves the detail free.
  EXPECT_EQ(problems[0].rfind("nested too deep: ", 0), 0u) << problems[0];
}

TEST(Tnef, NamesWhatItCannotRead) {
  const std::string body = Attribute(1, 0x0002800C, "the body");
  // The length 11 for "report.txt\0" keeps the zero byte that ends the name; without it the string
  // would stop before the zero.
  const std::string title = Attribute(2, 0x00069002, std::string(14, '\0')) +
                            Attribute(2, 0x00018010, std::string("report.txt\0", 11));
  struct Case {
    const char* what;
    std::string bytes;
    std::string problem;  // "" for none
    bool has_body;
  } cases[] = {
      {"well formed", TnefStart() + body + title, "", true},
      {"no signature", "not TNEF at all", "not readable: no TNEF signature", false},
      {"a body with a wrong checksum",
       TnefStart() + body.substr(0, body.size() - 1) + "\x7F" + title, "bad checksum: attBody",
       false},
      {"an attribute cut short", TnefStart() + body + title.substr(0, title.size() - 3),
       "bad properties: attAttachTitle cut short", true},
      {"a length of 4 GiB",
       TnefStart() + std::string("\x01\x0C\x80\x02\x00\xFF\xFF\xFF\xFF", 9) + "x",
       "bad properties: attBody cut short", false},
      {"properties cut short",
       TnefStart() + Attribute(1, 0x00069003, UnicodeProperty(0x0037001F, "subject").substr(0, 14)),
       "bad properties: attMAPIProps", false},
      {"a property count of 4 billion",
       TnefStart() + Attribute(1, 0x00069003, std::string("\xFF\xFF\xFF\xFF", 4)),
       "bad properties: attMAPIProps", false},
      {"a recipient table of 4 billion rows, cut short after one",
       TnefStart() + body +
           Attribute(1, 0x00069004,
                     std::string("\xFF\xFF\xFF\xFF", 4) + UnicodeProperty(0x39FE001F, "a@b.c")),
       "bad properties: attRecipTable", true},
  };
  // The cut-off title loses its two checksum bytes and the last byte of its name. The counts and
  // lengths of four billion must not be believed: reading has to end where the data ends, with one
  // problem.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OutlookMessage message = ReadTnef(c.bytes);
    const std::vector<std::string> problems = AllProblems(message);
    if (c.problem.empty()) {
      EXPECT_TRUE(problems.empty());
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0], c.problem);
    }
    // A break in a later attribute must not cost the body that was read before it, whereas a body
    // with a wrong checksum is not kept at all.
    EXPECT_EQ(message.body_text.has_value(), c.has_body);
  }
}

// Whatever in an attachment record cannot be read, the record is named by
// one number, counted from 1 as a .pst's attachments are.
TEST(Tnef, NamesEachAttachmentByTheNumberOfItsRecord) {
  // An intact first record, so that the number 2 in the expected problems shows that records are
  // counted and not only bad ones.
  const std::string first = Attribute(2, 0x00069002, std::string(14, '\0')) +
                            Attribute(2, 0x00018010, std::string("first.txt\0", 10));
  const std::string begin_second = Attribute(2, 0x00069002, std::string(14, '\0'));
  std::string bad_checksum = begin_second;
  // The last byte of an attribute is the high byte of its checksum. The record it begins must
  // still get its number although that attribute cannot be used.
  bad_checksum.back() = '\x7F';
  std::string embedded;
  Append32(embedded, 1);
  Append32(embedded, 0x3701000D);
  Append32(embedded, 1);
  // The 16 bytes of the identifier and the four of "junk". The whole comes to 36 bytes, a multiple
  // of four, so no padding is needed.
  Append32(embedded, 16 + 4);
  embedded += FromHex("0703020000000000C000000000000046") + "junk";
  struct Case {
    const char* what;
    std::string second;  // the second attachment record
    std::string problem;
  } cases[] = {
      {"the attribute that begins it", bad_checksum,
       "bad checksum: attachment 2: attAttachRenddata"},
      {"an attribute within it",
       begin_second + Attribute(2, 0x00069005, std::string("\xFF\xFF\xFF\xFF", 4)),
       "bad properties: attachment 2: attAttachment"},
      {"the message it embeds", begin_second + Attribute(2, 0x00069005, embedded),
       "not readable: attachment 2: no TNEF signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> problems = AllProblems(ReadTnef(TnefStart() + first + c.second));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], c.problem);
  }
}

// A body in a code page that cannot be read as ASCII is named, as a MIME
// part in such a charset is; an HTML body that declares one in ASCII is
// read, as browsers read it: its bytes are ASCII's.
TEST(Tnef, NamesBodiesInCodePagesItCannotRead) {
  // 37 as a little-endian 32-bit number. It serves both as the value of a property and, with four
  // zero bytes after it, as the data of the code page attribute.
  std::string cp37(4, '\0');
  cp37[0] = 37;
  struct Case {
    const char* what;
    std::string bytes;
    std::string html;  // the HTML body read
    std::vector<std::string> problems;
  } cases[] = {
      {"HTML declaring UTF-16",
       TnefStart() +
           Attribute(1, 0x00069003,
                     MapiProperties({{0x10130102, "<meta charset=utf-16><p>report</p>"}})),
       "<meta charset=utf-16><p>report</p>",
       {}},
      {"HTML declaring UTF-32",
       TnefStart() + Attribute(1, 0x00069003,
                               MapiProperties({{0x10130102, "<meta charset=\"UTF-32\">report"}})),
       "<meta charset=\"UTF-32\">report",
       {}},
      {"HTML declaring cp037",
       TnefStart() +
           Attribute(1, 0x00069003, MapiProperties({{0x10130102, "<meta charset=cp037>report"}})),
       "<meta charset=cp037>report",
       {}},
      {"PR_BODY_A in code page 37",
       TnefStart() +
           Attribute(1, 0x00069003, MapiProperties({{0x3FDE0003, cp37}, {0x1000001E, "report"}})),
       "",
       {"unsupported charset: the body in code page 37"}},
      {"PR_HTML in code page 37",
       TnefStart() + Attribute(1, 0x00069003,
                               MapiProperties({{0x3FDE0003, cp37}, {0x10130102, "<p>report"}})),
       "",
       {"unsupported charset: the HTML body in code page 37"}},
      {"attBody in the OEM code page 37",
       TnefStart() + Attribute(1, 0x00069007, cp37 + std::string(4, '\0')) +
           Attribute(1, 0x0002800C, "report"),
       "",
       {"unsupported charset: attBody in code page 37"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OutlookMessage message = ReadTnef(c.bytes);
    // The HTML has to come back byte for byte, its <meta> tag included. "" stands for no HTML
    // body, as in the cases whose body is plain text.
    EXPECT_EQ(message.body_html.value_or(""), c.html);
    EXPECT_EQ(AllProblems(message), c.problems);
  }
}

// Attachment records that hold nothing are not kept, each many times its
// eleven bytes: a file of them costs memory in proportion to what it holds.
TEST(Tnef, KeepsNothingOfEmptyAttachmentRecords) {
  std::string bytes = TnefStart();
  for (int i = 0; i < 100000; ++i) {
    // With no data, a record is the level byte, four bytes of id, four of length and two of
    // checksum.
    bytes += Attribute(2, 0x00069002, "");
  }
  bytes += Attribute(2, 0x00069002, std::string(14, '\0')) +
           Attribute(2, 0x00018010, std::string("report.txt\0", 11)) +
           Attribute(2, 0x0006800F, "the report");
  const OutlookMessage message = ReadTnef(bytes);
  EXPECT_TRUE(AllProblems(message).empty());
  // The empty records leave neither attachments nor problems behind, and the real record after
  // them is still found.
  ASSERT_EQ(message.attachments.size(), 1u);
  EXPECT_EQ(message.attachments[0].name, "report.txt");
  EXPECT_EQ(message.attachments[0].bytes, "the report");
}

TEST(Tnef, ReadsPropertiesSharedWithMsgFiles) {
  const OutlookMessage message =
      ReadTnef(TnefStart() + Attribute(1, 0x00069003, UnicodeProperty(0x0037001F, "From MAPI")) +
               Attribute(1, 0x00018004, std::string("From TNEF\0", 10)));
  // The TNEF subject attribute comes later in the file and still does not replace the MAPI one, so
  // which of them wins depends on the kind and not on the order.
  EXPECT_EQ(message.subject, "From MAPI");
}

// --- the one builder of every format's messages ----------------------------

// Messages in no format: each has `recipients` recipients and one
// attachment that embeds the next message, without end. `asked` counts the
// recipients read, `parts_read` the messages whose parts were asked for.
class EndlessSource : public OutlookMessageSource {
 public:
  // The two counters are held by reference and handed on to each inner source, so they add up over
  // all levels. They have to outlive the source.
  EndlessSource(std::size_t level, std::size_t recipients, bool readable, std::size_t& asked,
                std::size_t& parts_read)
      : level_(level),
        recipients_(recipients),
        readable_(readable),
        asked_(asked),
        parts_read_(parts_read) {}

  // Returning false after adding a problem tells the builder that the message cannot be read; the
  // test below checks that Parts is then not called.
  bool Properties(PropertyBag& properties, OutlookMessage& message) override {
    if (!readable_) {
      message.problems.push_back({OutlookUnread::kNotReadable, "no properties"});
      return false;
    }
    properties.Add(mapi::kSubject, mapi::kString8, "level " + std::to_string(level_));
    return true;
  }

  void Parts(OutlookParts& parts) override {
    ++parts_read_;
    // WantsRecipients is asked before each recipient, so `asked_` counts only those the builder
    // still wanted.
    for (std::size_t i = 0; i < recipients_ && parts.WantsRecipients(); ++i) {
      ++asked_;
      PropertyBag recipient;
      recipient.Add(mapi::kSmtpAddress, mapi::kString8, std::to_string(i) + "@example.org");
      parts.Recipient(recipient);
    }
    PropertyBag properties;
    properties.Add(mapi::kAttachLongFilename, mapi::kString8, "inner.msg");
    // The attachment is added before the question of embedding, so at the depth limit it stays in
    // the message with its name but without an embedded message.
    OutlookAttachment& attachment = parts.Attachment(properties);
    // This answer is all that ends the recursion. When it is false, the text passed here becomes
    // the detail of the kTooDeep problem.
    if (parts.MayEmbed("level " + std::to_string(level_) + ": embedded message")) {
      // `inner` lives only until the end of this block, so Embed has to have read it by the time
      // it returns.
      EndlessSource inner(level_ + 1, recipients_, readable_, asked_, parts_read_);
      parts.Embed(attachment, inner);
    }
  }

 private:
  std::size_t level_, recipients_;
  bool readable_;
  std::size_t& asked_;
  std::size_t& parts_read_;
};

// Whatever the format, embedded messages end at kMostOutlookDepth, the one
// past it named where it stands, and no message keeps more than
// kMostRecipients recipients nor is asked for more.
TEST(OutlookMessageBuilder, KeepsTheDepthAndRecipientLimitsOfEveryFormat) {
  std::size_t asked = 0, parts_read = 0;
  // The 100 recipients offered must not be fewer than kMostRecipients, or the limit would not be
  // reached and the counts below would not hold.
  EndlessSource source(0, 100, true, asked, parts_read);
  OutlookMessage top;
  BuildOutlookMessage(source, top);

  // The top message is not embedded in anything, so it comes on top of the kMostOutlookDepth
  // levels below it.
  EXPECT_EQ(parts_read, kMostOutlookDepth + 1);
  EXPECT_EQ(asked, (kMostOutlookDepth + 1) * kMostRecipients);
  const OutlookMessage* m = &top;
  // The loop has no condition of its own: it ends by the break at the deepest level or by an
  // assertion that fails on the way.
  for (std::size_t level = 0;; ++level) {
    SCOPED_TRACE(level);
    EXPECT_EQ(m->subject, "level " + std::to_string(level));
    ASSERT_EQ(m->recipients.size(), kMostRecipients);
    EXPECT_EQ(m->recipients.front(), "0@example.org");
    EXPECT_EQ(m->recipients.back(), std::to_string(kMostRecipients - 1) + "@example.org");
    ASSERT_EQ(m->attachments.size(), 1u);
    EXPECT_EQ(m->attachments[0].name, "inner.msg");
    // The refused message is named in the deepest one that was kept, not at the top, and the
    // messages above it have no problem.
    if (level == kMostOutlookDepth) {
      EXPECT_FALSE(m->attachments[0].message);
      EXPECT_EQ(m->problems,
                (OutlookProblems{{OutlookUnread::kTooDeep,
                                  "level " + std::to_string(level) + ": embedded message"}}));
      break;
    }
    EXPECT_TRUE(m->problems.empty());
    ASSERT_TRUE(m->attachments[0].message);
    m = m->attachments[0].message.get();
  }
}

// A message whose properties cannot be read keeps nothing but its problem:
// its parts are not asked for.
TEST(OutlookMessageBuilder, AsksNothingMoreOfAMessageItCannotRead) {
  std::size_t asked = 0, parts_read = 0;
  EndlessSource source(0, 3, false, asked, parts_read);
  OutlookMessage message;
  BuildOutlookMessage(source, message);
  // The source counts a call of Parts before it does anything else, so zero shows that the builder
  // never asked, not that the parts were empty.
  EXPECT_EQ(parts_read, 0u);
  EXPECT_TRUE(message.subject.empty());
  EXPECT_TRUE(message.attachments.empty());
  EXPECT_EQ(message.problems, (OutlookProblems{{OutlookUnread::kNotReadable, "no properties"}}));
}

// --- files that Outlook and Exchange wrote --------------------------------

const std::filesystem::path kRealFiles = HF_OUTLOOK_FIXTURE_DIR;

// Several rows may name one file; each row reads it anew and checks one field.
struct RealCase {
  const char* file;
  const char* field;     // a path of Flatten
  const char* contains;  // what msgconvert or tnef show in it
};

TEST(OutlookFiles, ReadWithoutProblemsAndGiveTheirBodies) {
  // Expected texts as `msgconvert` and `tnef --save-body` show them.
  const RealCase cases[] = {
      {"plain_uc_unsent.msg", "body_text", "This is a test\r\nThe body is in plain text"},
      {"plain_uc_unsent.msg", "rtf_text", "This is a test\nThe body is in plain text\n"},
      {"plain_uc_unsent.msg", "subject", "Test for MSGConvert -- plain text"},
      {"plain_jpeg_attached.msg", "body_text", "test"},
      {"plain_jpeg_attached.msg", "sender_address", "Matijs.van.Zuijlen@xs4all.nl"},
      {"plain_jpeg_attached.msg", "message_id", "<20070924132803.GB10141@matijs.net>"},
      {"plain_jpeg_attached.msg", "attachment.0.name", "test.jpg"},
      {"plain_jpeg_attached.msg", "attachment.0.mime_type", "image/jpeg"},
      {"plain_jpeg_attached.msg", "attachment.0.bytes", "\xFF\xD8\xFF"},
      {"charset.msg", "body_text", "This email contains an email\u2026 Email-ception!!!"},
      {"charset.msg", "body_html", "Email-ception!!!"},
      {"charset.msg", "sender_name", "Joseph Q Bloggs"},
      {"one-file.tnef", "attachment.0.name", "AUTHORS"},
      {"one-file.tnef", "subject", "one-file"},
      {"rtf.tnef", "rtf_text", "-- Greg\nGreg Allen\nSenior Engineer/QADirector Team\n"},
      {"long-filename.tnef", "attachment.0.name", "allproductsmar2000.dat"},
      {"long-filename.tnef", "rtf_text", "I've attached a temp. license for QARun 4.7."},
      {"long-filename.tnef", "in_reply_to", "<14387.2186.517000.429171@gargle.gargle.HOWL>"},
      {"multi-value-attribute.tnef", "rtf_html",
       "You received a voice mail from Curie Conf Room at "
       "<a style=\"color: #3399ff; \" href=\"tel:208225\">208225</a>."},
      {"multi-value-attribute.tnef", "attachment.0.name", "208225 (5 seconds) Voice Mail.mp3"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.field);
    const std::string bytes = ReadBytes(kRealFiles / c.file);
    // Without this, a missing fixture would show up as a decoder's problem with empty input.
    ASSERT_FALSE(bytes.empty());
    const OutlookMessage message =
        std::string_view(c.file).ends_with(".msg") ? ReadMsg(bytes) : ReadTnef(bytes);
    std::map<std::string, std::string> fields;
    std::vector<std::string> problems;
    Flatten(message, "", fields, problems);
    // Each row asks this of the whole file, embedded messages included, and not only of the field
    // it names.
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    // A fragment is enough, as the rows hold only part of a body. A path that Flatten did not fill
    // gives an empty string here, in which none of the fragments is found, so a misspelt field
    // fails.
    EXPECT_NE(fields[c.field].find(c.contains), std::string::npos) << fields[c.field];
  }
}

TEST(OutlookFiles, NameWhatABrokenCopyLoses) {
  // A real TNEF file with a byte of its RTF changed: the attribute's
  // checksum names it. A real .msg cut in half: its lost streams are named.
  std::string tnef = ReadBytes(kRealFiles / "rtf.tnef");
  // Guards the index below, which counts back from the end.
  ASSERT_GT(tnef.size(), 2000u);
  // Flips a single bit. A TNEF checksum is a sum of the data bytes, so a change of 32 in one of
  // them has to alter it.
  tnef[tnef.size() - 200] ^= 0x20;
  const std::vector<std::string> tnef_problems = AllProblems(ReadTnef(tnef));
  ASSERT_EQ(tnef_problems.size(), 1u);
  EXPECT_EQ(tnef_problems[0], "bad checksum: attMAPIProps");

  const std::string msg = ReadBytes(kRealFiles / "plain_jpeg_attached.msg");
  const OutlookMessage cut = ReadMsg(std::string_view(msg).substr(0, msg.size() / 2));
  EXPECT_FALSE(cut.problems.empty());
  // What a cut takes away may show as a lost chain, directory or property, but the file must still
  // be known for a message: kNotReadable is not accepted.
  for (const OutlookProblem& problem : cut.problems) {
    EXPECT_TRUE(problem.reason == OutlookUnread::kBrokenChain ||
                problem.reason == OutlookUnread::kBrokenDirectory ||
                problem.reason == OutlookUnread::kBadProperties)
        << problem.detail;
  }
}

// --- files with planted reports, read by msgconvert or tnef first --------

TEST(OutlookFiles, FindThePlantedReports) {
  const char* dir = std::getenv("HF_OUTLOOK_FIXTURES");
  if (dir == nullptr || !std::filesystem::is_directory(dir)) {
    // Skipped and not failed, since these files exist only after make_outlook.py has been run.
    GTEST_SKIP() << "make_outlook.py has not written the planted files (HF_OUTLOOK_FIXTURES)";
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::filesystem::path path = entry.path();
    // An .expect file is no input of its own; it is read together with the file whose name it
    // extends, as "a.msg.expect" with "a.msg".
    if (path.extension() == ".expect") {
      continue;
    }
    ++files;
    SCOPED_TRACE(path.filename().string());
    const std::string bytes = ReadBytes(path);
    // An extension other than .msg is taken for TNEF.
    const OutlookMessage message = path.extension() == ".msg" ? ReadMsg(bytes) : ReadTnef(bytes);
    std::map<std::string, std::string> fields;
    std::vector<std::string> problems;
    Flatten(message, "", fields, problems);
    std::vector<std::string> expected_problems;
    std::istringstream expect(ReadBytes(path.string() + ".expect"));
    for (std::string line; std::getline(expect, line);) {
      // A line is a verb, a field and a value, split at white space. The value is in hex so that
      // it can hold spaces, line ends and any other byte.
      std::istringstream words(line);
      std::string verb, field, hex;
      words >> verb >> field >> hex;
      if (verb == "problem") {
        // For this verb the second word is the start of the problem expected: "bad" would match
        // "bad checksum: attBody". As it ends at a space, it can be only one word.
        expected_problems.push_back(field);
      } else if (verb == "equal") {
        EXPECT_EQ(fields[field], FromHex(hex)) << field;
      } else if (verb == "contains") {
        EXPECT_NE(fields[field].find(FromHex(hex)), std::string::npos) << field;
      }
    }
    // Problems are compared in the order Flatten gives them, so the .expect lines have to follow
    // that order. The sizes must agree first, because the loop below indexes both lists.
    ASSERT_EQ(problems.size(), expected_problems.size()) << ::testing::PrintToString(problems);
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_EQ(problems[i].rfind(expected_problems[i], 0), 0u) << problems[i];
    }
  }
  // Makes a directory that is empty or only partly written fail instead of passing with nothing
  // checked.
  EXPECT_GE(files, 7u);
}

}  // namespace
