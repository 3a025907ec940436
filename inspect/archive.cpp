#include "inspect/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <variant>
#include <vector>

#include "base/ascii.h"
#include "inspect/inspect_error.h"
#include "inspect/inspection.h"
#include "inspect/quoted_printable.h"
#include "inspect/report_parser.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProgram = "fingerprint-inspect";

bool IsMailFile(std::string_view name) {
  constexpr std::string_view kSuffix = ".eml";
  if (name.size() < kSuffix.size()) {
    return false;
  }
  const std::string_view end = name.substr(name.size() - kSuffix.size());
  for (std::size_t i = 0; i < kSuffix.size(); ++i) {
    if (ascii::ToLower(end[i]) != kSuffix[i]) {
      return false;
    }
  }
  return true;
}

// A path as UTF-8 on Windows, and as the bytes it is on Linux.
std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Whether a line of `text` holds nothing but 16 or more letters and digits,
// once quote markers and whitespace (no-break spaces too) are set aside: what
// a fingerprint's lines look like as the program prints them, and even
// joined into one. Only such a text is given to the parser when it has no
// heading and no MD5Check line; the parser would fail, at the cost of an
// exception, on every ordinary mail. A UTF-16 text is always given to it.
bool MayHoldBareFingerprint(std::string_view text) {
  constexpr std::size_t kLineLength = 16;
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    return true;
  }
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find_first_of("\r\n", at);
    end = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t begin = line.find_first_not_of(">\t \xC2\xA0");
    const std::size_t last = line.find_last_not_of("\t ");
    if (begin == std::string_view::npos || last + 1 - begin < kLineLength) {
      continue;
    }
    line = line.substr(begin, last + 1 - begin);
    if (std::all_of(line.begin(), line.end(), ascii::IsAlphanumeric)) {
      return true;
    }
  }
  return false;
}

class Walk {
 public:
  Walk(std::string_view key, const std::string& leave_out, const ReportVisitor& visit,
       std::ostream& err)
      : key_(key), visit_(visit), err_(err), buffer_(kLargestArchivedFile + 1, '\0') {
    std::error_code ec;
    if (!leave_out.empty() && fs::is_regular_file(leave_out, ec)) {
      leave_out_ = fs::path(leave_out);
      leave_out_size_ = fs::file_size(*leave_out_, ec);
    }
  }

  // An archive named on the command line: a symbolic link is followed here,
  // as the name is what the user chose.
  void Archive(const std::string& name) {
    const fs::path path(name);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) {
      Unreadable(path, ec.message());
    } else if (fs::is_directory(status)) {
      Folder(path);
    } else if (fs::is_regular_file(status)) {
      File(path);
    } else {
      Unreadable(path, "not a regular file or folder");
    }
  }

  ArchiveCounts counts() const { return counts_; }

 private:
  void Unreadable(const fs::path& path, const std::string& reason) {
    ++counts_.unreadable;
    err_ << kProgram << ": cannot read " << PathText(path) << ": " << reason << "\n";
  }

  // Depth first, with a list of folders still to read rather than recursion,
  // so a deep tree cannot exhaust the stack.
  void Folder(const fs::path& root) {
    std::vector<fs::path> pending = {root};
    while (!pending.empty()) {
      const fs::path folder = std::move(pending.back());
      pending.pop_back();
      std::error_code ec;
      for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end;
           entry.increment(ec)) {
        std::error_code type_ec;
        // The type comes with the folder listing on most file systems, so
        // this costs no further system call.
        if (entry->is_symlink(type_ec)) {
          continue;  // never followed: a link may point out of the archive, or in a loop
        }
        if (entry->is_directory(type_ec)) {
          pending.push_back(entry->path());
        } else if (entry->is_regular_file(type_ec)) {
          File(entry->path());
        } else if (type_ec) {
          Unreadable(entry->path(), type_ec.message());
        }
      }
      if (ec) {
        Unreadable(folder, ec.message());
      }
    }
  }

  bool IsLeftOut(const fs::path& path, std::size_t size) const {
    std::error_code ec;
    return leave_out_ && size == leave_out_size_ && fs::equivalent(path, *leave_out_, ec);
  }

  void File(const fs::path& path) {
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      Unreadable(path, errno != 0 ? std::strerror(errno) : "cannot open");
      return;
    }
    std::size_t size = 0;
    try {
      size = static_cast<std::size_t>(
          file.rdbuf()->sgetn(buffer_.data(), static_cast<std::streamsize>(buffer_.size())));
    } catch (const std::ios_base::failure& error) {
      // The stream reports a failed read(2) this way, and only this way.
      Unreadable(path, error.code().message());
      return;
    }
    if (IsLeftOut(path, size)) {
      return;
    }
    ++counts_.files_read;
    if (size > kLargestArchivedFile) {
      ++counts_.too_large;
      return;
    }
    ReadArchivedFile(PathText(path), std::string_view(buffer_.data(), size), key_, counts_, visit_);
  }

  std::string_view key_;
  const ReportVisitor& visit_;
  std::ostream& err_;
  std::string buffer_;  // one file at a time
  std::optional<fs::path> leave_out_;
  std::uintmax_t leave_out_size_ = 0;
  ArchiveCounts counts_;
};

}  // namespace

void ReadArchivedFile(const std::string& source, std::string_view contents, std::string_view key,
                      ArchiveCounts& counts, const ReportVisitor& visit) {
  MailText mail;
  if (IsMailFile(source)) {
    mail = DecodeMailText(contents);
  }
  const std::string_view text = mail.decoded ? std::string_view(mail.text) : contents;
  const auto file_line = [&](std::size_t line) {
    return mail.decoded ? FileLine(mail, line) : line;
  };
  std::size_t reports = 0;  // decoded or skipped
  const auto pass_on = [&](const ParsedReport& report, DecodedFingerprint&& decoded) {
    ++reports;
    ++counts.reports_decoded;
    visit({source, file_line(report.first_line), std::move(decoded)});
  };

  const std::vector<std::variant<ParsedReport, InspectError>> found = FindReports(text);
  std::vector<std::string_view> fingerprints;  // of this file
  for (const std::variant<ParsedReport, InspectError>& result : found) {
    if (const auto* report = std::get_if<ParsedReport>(&result)) {
      // A thread quotes the same report in every reply: it is one report.
      if (std::find(fingerprints.begin(), fingerprints.end(), report->fingerprint) !=
          fingerprints.end()) {
        continue;
      }
      fingerprints.push_back(report->fingerprint);
      std::optional<DecodedFingerprint> decoded;
      try {
        decoded = DecodeReport(*report, key);
      } catch (const InspectError&) {
        ++reports;
        ++counts.undecodable;
        continue;
      }
      pass_on(*report, std::move(*decoded));
      continue;
    }
    switch (std::get<InspectError>(result).problem()) {
      case Problem::kNoFingerprint:
        break;  // "MD5Check:" in a line of prose, say
      case Problem::kDigestMismatch:
        ++reports;
        ++counts.digest_mismatch;
        break;
      default:
        ++reports;
        ++counts.malformed;
    }
  }
  if (found.empty() && MayHoldBareFingerprint(text)) {
    // A fingerprint pasted without heading and MD5Check line is a report
    // only if it decodes; a block of words in a mail is not one.
    std::optional<ParsedReport> report;
    std::optional<DecodedFingerprint> decoded;
    try {
      report = ParseReport(text);
      decoded = DecodeReport(*report, key);
    } catch (const InspectError&) {
      decoded.reset();
    }
    if (decoded) {
      pass_on(*report, std::move(*decoded));
    }
  }
  if (reports == 0) {
    ++counts.no_report;
  }
}

void RequireArchivesExist(std::span<const std::string> archives) {
  for (const std::string& archive : archives) {
    std::error_code ec;
    if (fs::symlink_status(archive, ec).type() == fs::file_type::not_found) {
      throw InspectError(Problem::kUsage, 0, "no such file or folder: " + archive);
    }
  }
}

ArchiveCounts WalkArchive(std::span<const std::string> archives, std::string_view key,
                          const std::string& leave_out, const ReportVisitor& visit,
                          std::ostream& err) {
  Walk walk(key, leave_out, visit, err);
  for (const std::string& archive : archives) {
    walk.Archive(archive);
  }
  return walk.counts();
}
