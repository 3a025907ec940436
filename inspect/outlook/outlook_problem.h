// What an Outlook file held that could carry a report and was not read: the
// decoders give these back as values, each naming the part it concerns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class OutlookUnread {
  kTooLarge,         // a file, stream, attachment or decompressed body over its size limit
  kNotReadable,      // not the format it claims to be: signature, header or version wrong
  kBrokenChain,      // a compound file's sector chain loops or points beyond the file
  kBrokenDirectory,  // a compound file's directory is cut short or its tree loops
  kBadProperties,    // a property stream or TNEF attribute cut short or malformed
  kTooDeep,          // embedded messages, or RTF groups, nested deeper than read
  kBadChecksum,      // compressed RTF's CRC, a TNEF attribute's or a .pst block's, does not match
  // A .pst's B-tree, block, data or subnode tree, heap or table that loops,
  // points beyond the file, or is not what its reference says it is.
  kBrokenTree,
  // A body in a charset that cannot be read as ASCII (EBCDIC, UTF-32): its
  // bytes say nothing a report parser could read.
  kUnsupportedCharset,
};

struct OutlookProblem {
  OutlookUnread reason;
  std::string detail;  // what was not read: a stream's or attachment's name, a property

  bool operator==(const OutlookProblem&) const = default;
};

using OutlookProblems = std::vector<OutlookProblem>;
