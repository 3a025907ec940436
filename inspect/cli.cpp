/*
 * Parses the arguments by hand, loads one key, reads reports from files or standard input, and
 * runs one of four commands, turning the outcome into an exit status. Control goes from RunInspect
 * through ParseArguments, which also checks operand counts, to Run, which relies on those checks.
 * Input is read under a size limit before it is decoded. The show command handles the errors of
 * each file itself and goes on, while an InspectError in the others ends the run in RunInspect.
 * Results go to `out`; warnings and readable errors go to `err`.
 */
#include "inspect/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "fingerprint/fingerprint.h"
#include "inspect/archive_commands.h"
#include "inspect/compare.h"
#include "inspect/inspect_error.h"
#include "inspect/inspection.h"
#include "inspect/key_source.h"
#include "inspect/output.h"

#ifndef HF_INSPECT_VERSION
#error "HF_INSPECT_VERSION must be defined by the build"
#endif

namespace {

constexpr std::string_view kProgram = "fingerprint-inspect";
constexpr std::string_view kStandardInput = "standard input";
// A C string, because EnvironmentLookup takes a const char*.
constexpr const char* kKeyVariable = "FINGERPRINT_KEY";

// A report is well under a kilobyte; anything far larger is not one, and is
// refused before it is held in memory.
constexpr std::size_t kLargestReport = std::size_t{1} << 20;
// Leaves ample room for the byte-order mark and blanks that TrimKeyText removes around a key.
constexpr std::size_t kLargestKeyFile = 4096;

// Printed verbatim by --help. It spells out options, key precedence and exit statuses, so a change
// to ParseArguments, LoadKey or a return value has to be repeated here.
constexpr std::string_view kHelp =
    R"(Usage: fingerprint-inspect [OPTIONS] show [FILE...]
       fingerprint-inspect [OPTIONS] compare FILE_A FILE_B
       fingerprint-inspect [OPTIONS] match REPORT ARCHIVE...
       fingerprint-inspect [OPTIONS] group ARCHIVE...

Checks, decodes and compares the host fingerprint reports that licensees send.
Reports may be pasted from mail or chat: quoting, CRLF line ends, extra
whitespace and a missing heading or closing line are all accepted. A FILE of
"-", or no FILE for show, is standard input.

Commands:
  show [FILE...]    verify the report's MD5Check and print what the fingerprint
                    holds: product UUID, adapter addresses, processor signature
                    with family, model, stepping and feature flags; with
                    several files, one result per file, going on past bad ones
  compare A B       decode two reports and say whether they come from the same
                    machine: same UUID, same processor signature and at least
                    one adapter address in common
  match REPORT ARCHIVE...
                    list every report in the archive that is the same machine
                    as REPORT, most addresses in common first, with the
                    addresses only one of the two holds
  group ARCHIVE...  list the machines found in more than one archived report;
                    reports join a group when they are the same machine as one
                    of its members

An ARCHIVE is a file or a folder, read recursively without following symbolic
links. Every regular file of up to 1 MiB is searched for reports, several per
file if need be; mails saved as .eml have their quoted-printable parts decoded.
Base64-encoded parts are not decoded: save such a mail's text as a file of its
own. Files without a report, larger files, reports whose MD5Check does not
match, reports that do not decode with the key and malformed reports are
skipped and counted in one summary line on standard error; an unreadable file
or folder is named there, and the rest is read.

Options:
  --key-file FILE   read the 34-character key from FILE
  --json            print one JSON document, result or error, on standard output;
                    one per line for several files, matches or groups, and a
                    last line with the summary for match and group
  -h, --help        print this help and exit
  --version         print the version and exit

The key comes from --key-file, else from the environment variable
FINGERPRINT_KEY, else it is the key this tool was built with (with a warning).
It is never taken from the command line, where the process list and the shell
history would show it.

Exit status:
  show      0 decoded; 2 bad input (no fingerprint, a character outside A-Z,
            a-z and 0-9, MD5Check mismatch, a layout that does not decode),
            for any of the files
  compare   0 same machine, 1 different machines, 2 bad input
  match     0 at least one match, 1 none, 2 when REPORT is bad input
  group     0 at least one machine in several reports, 1 none
  2 also for a bad command line, a bad key or a file that cannot be read
  (for match and group: an ARCHIVE that does not exist).
)";

// Filled step by step by ParseArguments. With help or version set, command and operands stay empty
// and must not be relied on.
struct Options {
  bool help = false;
  bool version = false;
  bool json = false;
  // Once set, it takes precedence over the environment variable.
  std::optional<std::string> key_file;
  // Empty until a command is recognised; error documents are given it as it stands.
  std::string command;
  std::vector<std::string> operands;
};

[[noreturn]] void ThrowUsage(const std::string& message) {
  throw InspectError(Problem::kUsage, 0, message);
}

// First separates options from words, wherever they stand, then takes the first word as the
// command and checks the number of operands. The result goes into a parameter instead of a return
// value, so that a --json seen before an error is still known to the caller's catch block.
void ParseArguments(std::span<const std::string> arguments, Options& options) {
  std::vector<std::string> words;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // This test comes first so that after "--" everything is a word, even a file named "--json". A
    // lone "-" means standard input and is a word as well.
    if (options_ended || argument == "-" || !argument.starts_with("-")) {
      words.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "--version") {
      options.version = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--key-file") {
      // Must precede the ++i below, which would otherwise read past the end. The following
      // argument is taken as the file name whatever it looks like.
      if (i + 1 == arguments.size()) {
        ThrowUsage("--key-file needs a file name");
      }
      options.key_file = arguments[++i];
    } else if (argument.starts_with("--key-file=")) {
      options.key_file = argument.substr(std::string_view("--key-file=").size());
    } else if (argument == "--key" || argument.starts_with("--key=")) {
      // Recognised only to explain the refusal. The message does not repeat the argument, as the
      // one for unknown options does, so the key is not printed.
      ThrowUsage(
          "the key is not taken from the command line, where the process list and the shell "
          "history would show it; put it in a file for --key-file, or in FINGERPRINT_KEY");
    } else {
      ThrowUsage("unknown option '" + argument + "'");
    }
  }
  // Comes before the checks on commands, so --help works alone. An unknown option has already been
  // refused in the loop above.
  if (options.help || options.version) {
    return;
  }
  if (words.empty()) {
    ThrowUsage("no command given; the commands are show, compare, match and group");
  }
  options.command = words.front();
  // The list of words is not empty at this point, so begin() + 1 is valid; a command without
  // operands gives an empty range.
  options.operands.assign(words.begin() + 1, words.end());
  const auto count = [&](std::string_view operand) {
    return std::count(options.operands.begin(), options.operands.end(), operand);
  };
  if (options.command == "show") {
    // No operands at all is accepted here, since ShowEach then reads standard input.
    if (count("-") > 1) {
      ThrowUsage("show can read standard input only once");
    }
  } else if (options.command == "match") {
    if (options.operands.size() < 2) {
      ThrowUsage("match needs a REPORT and at least one ARCHIVE");
    }
  } else if (options.command == "group") {
    if (options.operands.empty()) {
      ThrowUsage("group needs at least one ARCHIVE");
    }
  } else if (options.command == "compare") {
    if (options.operands.size() != 2) {
      ThrowUsage("compare needs two reports, FILE_A and FILE_B");
    }
    // The first read would use up standard input and leave nothing for the second report.
    if (options.operands[0] == "-" && options.operands[1] == "-") {
      ThrowUsage("compare can read only one of its reports from standard input");
    }
  } else {
    // Copied for the message before the field is cleared, so that the error document does not
    // carry an unknown command as if it were one.
    const std::string command = options.command;
    options.command.clear();
    ThrowUsage("unknown command '" + command +
               "'; the commands are show, compare, match and group");
  }
}

// Lets unique_ptr close the file on every way out of ReadFile, exceptions included. The deleter is
// not run for a null pointer, so a failed fopen needs no special case.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// At most `limit` bytes of a file; throws `problem` when it cannot be read or
// is larger.
std::string ReadFile(const std::string& path, std::size_t limit, Problem problem,
                     std::string_view what) {
  // Cleared so that an error left by an earlier call is not reported as the reason.
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    throw InspectError(
        problem, 0, "cannot open " + std::string(what) + " " + path + ": " + std::strerror(errno));
  }
  std::string contents;
  char buffer[8192];
  while (true) {
    const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
    contents.append(buffer, read);
    // Tested after each chunk, so memory use stays within the limit plus one buffer. Exactly
    // `limit` bytes pass: with 4096, a file of 4096 bytes is accepted and one of 5000 is refused
    // after the first read.
    if (contents.size() > limit) {
      throw InspectError(problem, 0,
                         std::string(what) + " " + path + " is larger than " +
                             std::to_string(limit) + " bytes, too large to be one");
    }
    // A short read means either the end or an error, and ferror below tells which. On Linux a
    // folder can be opened for reading and fails only here.
    if (read < sizeof buffer) {
      break;
    }
  }
  if (std::ferror(file.get())) {
    throw InspectError(
        problem, 0, "cannot read " + std::string(what) + " " + path + ": " + std::strerror(errno));
  }
  return contents;
}

// The counterpart of ReadFile for a stream, with the report limit built in.
std::string ReadStream(std::istream& in) {
  std::string contents;
  char buffer[8192];
  while (in) {
    in.read(buffer, sizeof buffer);
    // The last chunk is usually short and puts the stream into a failed state, yet its bytes
    // count. They are appended by gcount before the loop condition is tested again.
    contents.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (contents.size() > kLargestReport) {
      throw InspectError(Problem::kUnreadable, 0,
                         "standard input holds more than " + std::to_string(kLargestReport) +
                             " bytes, too much to be a report");
    }
  }
  // Reaching the end sets the fail bit as well, so only bad() marks a real read error.
  if (in.bad()) {
    throw InspectError(Problem::kUnreadable, 0, "cannot read standard input");
  }
  return contents;
}

// Returns a view into the caller's text, which must outlive it. Text made up of blanks alone comes
// back empty.
std::string_view TrimKeyText(std::string_view text) {
  // What an editor leaves around the key: a byte-order mark and a line end.
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  // A fixed list does not depend on the locale and, unlike std::isspace, takes negative char
  // values without trouble.
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  // The empty() test must come first, as front() and back() are undefined on an empty view.
  while (!text.empty() && is_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The source travels with the value because the JSON results state where the key came from.
struct Key {
  std::string value;
  KeySource source = KeySource::kBuiltIn;
};

// Tries file, environment and built-in key in that order, moving on only when a source was not
// given. A key file that cannot be read ends the run and is not replaced by the next source. File
// text alone is trimmed; the variable's value is checked as it is.
Key LoadKey(const Options& options, const EnvironmentLookup& environment, std::ostream& err) {
  if (options.key_file) {
    const std::string text =
        ReadFile(*options.key_file, kLargestKeyFile, Problem::kBadKey, "key file");
    return {CheckKey(TrimKeyText(text), *options.key_file), KeySource::kFile};
  }
  if (const std::optional<std::string> value = environment(kKeyVariable)) {
    return {CheckKey(*value, kKeyVariable), KeySource::kEnvironment};
  }
  // Goes to the error stream, so JSON on standard output stays parseable.
  err << kProgram << ": warning: no key given (--key-file or " << kKeyVariable
      << "); decoding with the key this tool was built with\n";
  return {FingerprintKey, KeySource::kBuiltIn};
}

std::string SourceName(const std::string& operand) {
  return operand == "-" ? std::string(kStandardInput) : operand;
}

// Reads and decodes one report. Its errors name it as their source.
NamedInspection InspectOperand(const std::string& operand, std::istream& in,
                               const std::string& key) {
  std::string source = SourceName(operand);
  try {
    const std::string input = operand == "-"
                                  ? ReadStream(in)
                                  : ReadFile(operand, kLargestReport, Problem::kUnreadable, "file");
    // `source` is copied here, not moved: if InspectReport throws, the handler below still needs
    // the name.
    return {source, InspectReport(input, key)};
  } catch (InspectError& error) {
    // Caught by non-const reference, so the bare `throw` passes on this same object with its
    // source filled in.
    error.set_source(std::move(source));
    throw;
  }
}

// A missing digest is no error: the result is still printed and the exit status does not change.
void WarnIfUnverified(const NamedInspection& named, std::ostream& err) {
  if (!named.inspection.report.digest) {
    err << kProgram << ": warning: " << named.source
        << ": the report has no MD5Check line, so the fingerprint could not be checked for "
           "transcription errors\n";
  }
}

// Where an error was found, in the form editors and terminals recognise.
std::string Location(std::string_view source, std::size_t line) {
  std::string location;
  if (!source.empty()) {
    location.append(source).append(":");
    if (line != 0) {
      location.append(std::to_string(line)).append(":");
    }
    location.append(" ");
  }
  return location;
}

// show: one result per file, in order, going on past a bad one.
int ShowEach(const Options& options, const Key& key, std::istream& in, std::ostream& out,
             std::ostream& err) {
  const std::vector<std::string> operands =
      options.operands.empty() ? std::vector<std::string>{"-"} : options.operands;
  int status = 0;
  bool shown = false;
  for (const std::string& operand : operands) {
    try {
      const NamedInspection named = InspectOperand(operand, in, key.value);
      WarnIfUnverified(named, err);
      // The blank line separates text results and is written only after one has been shown, so a
      // failed first file leaves no gap at the top. JSON output has one document per line and
      // needs none.
      if (shown && !options.json) {
        out << "\n";
      }
      out << (options.json ? ShowJson(named, key.source) : ShowText(named));
      shown = true;
    } catch (const InspectError& error) {
      err << kProgram << ": " << Location(error.source(), error.line()) << error.what() << "\n";
      // The error takes the place of the result on standard output, so a JSON reader still gets
      // one document per operand, in order.
      if (options.json) {
        out << ErrorJson(options.command, error);
      }
      // Stays 2 even when later files decode.
      status = 2;
    }
  }
  return status;
}

int Run(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
        const EnvironmentLookup& environment) {
  // Loaded before any report is read, so a bad key is reported without consuming standard input.
  const Key key = LoadKey(options, environment, err);
  if (options.command == "show") {
    return ShowEach(options, key, in, out, err);
  }
  if (options.command == "match" || options.command == "group") {
    const bool match = options.command == "match";
    // For match the first operand is REPORT and is left out of the archives. The struct holds
    // views into `options` and `key`, both of which live until the command returns.
    const ArchiveOptions archive{std::span(options.operands).subspan(match ? 1 : 0), key.value,
                                 key.source, options.json};
    if (!match) {
      return GroupArchive(archive, out, err);
    }
    const NamedInspection report = InspectOperand(options.operands[0], in, key.value);
    WarnIfUnverified(report, err);
    // Standard input has no file to leave out of the search, hence the empty name.
    return MatchArchive(report, options.operands[0] == "-" ? "" : options.operands[0], archive, out,
                        err);
  }
  // Only compare is left here, and ParseArguments has ensured two operands. A failure in the first
  // report ends the run before the second is read.
  const NamedInspection a = InspectOperand(options.operands[0], in, key.value);
  const NamedInspection b = InspectOperand(options.operands[1], in, key.value);
  WarnIfUnverified(a, err);
  WarnIfUnverified(b, err);
  const Comparison comparison = CompareFingerprints(a.inspection.decoded, b.inspection.decoded);
  out << (options.json ? CompareJson(a, b, comparison, key.source) : CompareText(a, b, comparison));
  return comparison.same_machine ? 0 : 1;
}

}  // namespace

int RunInspect(std::span<const std::string> arguments, std::istream& in, std::ostream& out,
               std::ostream& err, const EnvironmentLookup& environment) {
  // Declared outside the try block so that the handlers can still see the command and the JSON
  // flag.
  Options options;
  int status = 2;
  try {
    ParseArguments(arguments, options);
    if (options.help) {
      out << kHelp;
    } else if (options.version) {
      out << kProgram << " " << HF_INSPECT_VERSION << "\n";
    }
    // Help and version skip Run, so they need no key and give no key warning.
    status = (options.help || options.version) ? 0 : Run(options, in, out, err, environment);
  } catch (const InspectError& error) {
    err << kProgram << ": " << Location(error.source(), error.line()) << error.what() << "\n";
    if (error.problem() == Problem::kUsage) {
      err << "Try '" << kProgram << " --help'.\n";
    }
    if (options.json) {
      out << ErrorJson(options.command, error);
    }
    status = 2;
  } catch (const std::exception& error) {
    // Only resource exhaustion gets here; the input was bounded before.
    err << kProgram << ": " << error.what() << "\n";
    status = 2;
  }
  // Buffered output may fail only when flushed, for example on a full disk, so the stream is
  // tested after this. A failure overrides the status, and lost output does not pass for success.
  out.flush();
  if (!out) {
    err << kProgram << ": cannot write to standard output\n";
    return 2;
  }
  return status;
}
