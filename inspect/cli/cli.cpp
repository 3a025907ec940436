/*
 * Lets CLI11 split the command line, words its own errors for what is left over, and calls one of
 * four command functions, turning the outcome into an exit status. Parser binds the options to its
 * own members; Parse then gathers them into a CommandLine whose operand counts Run relies on. The
 * parser outlives the try block in RunInspect, because the handlers ask it for the command and the
 * JSON flag. Output passes through the streams of ProgressLine, which is cleared before the final
 * flush and the check for lost output.
 */
#include "inspect/cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "inspect/cli/commands.h"
#include "inspect/cli/progress.h"
#include "inspect/present/json_output.h"
#include "inspect/present/text_output.h"
#include "inspect/read/inspect_error.h"

#ifndef HF_INSPECT_VERSION
#error "HF_INSPECT_VERSION must be defined by the build"
#endif

namespace {

// Printed verbatim by --help. Options and commands registered in Parser and the exit statuses are
// repeated here by hand, so they have to be changed together.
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
                    several files, one result per file, going on past bad ones;
                    a FILE holds one report (a mail may hold it several times)
  compare A B       decode two reports and say whether they come from the same
                    machine: same UUID, same processor signature and at least
                    one adapter address in common
  match REPORT ARCHIVE...
                    list every report in the archive that is the same machine
                    as REPORT, most addresses in common first, with the
                    addresses only one of the two holds
  group ARCHIVE...  list the machines that applied more than once: reports
                    join a group when they are the same machine as one of its
                    members, and the mails of one thread (linked by
                    In-Reply-To and References, or Outlook's conversation
                    index) are one application while
                    their reports come from the thread's applicant (the
                    sender of its first mail with a report) or from that
                    mail's To and Cc (the vendor's replies); a report in the
                    thread from anyone else is another application

Every FILE, REPORT and ARCHIVE file is read by what it holds, whatever its
name: an mbox (it starts with a "From " line) mail by mail, whatever its size;
a mail (.eml, Maildir and other files that start with header fields) part by
part: text, HTML and .txt attachments, quoted-printable or base64, in UTF-8,
ISO-8859-1, windows-1252 or UTF-16, forwarded mails within; an Outlook .msg
(by its content, up to 64 MiB) as a mail: its plain, HTML or compressed RTF
body, attachments and forwarded messages; anything else as plain text of up to
1 MiB. In mails, .msg attachments, winmail.dat (TNEF) and S/MIME signed content
are read too; encrypted S/MIME is not (it needs the recipient's key). Outlook's
.pst and .ost files (by their content) are read folder by folder, each message
as a .msg, in bounded memory whatever their size (a message to 64 MiB). Zip,
tar and gzip attachments are read by their entries' content (texts up to
1 MiB, three levels of archives, 256 MiB expanded at most). Images, audio,
video, fonts, PDF and office documents and detached signatures are skipped by
design; any other part is read or counted. A report found in a mail is named
with the mail's Date, From, Subject and Message-ID, in an mbox the line the
mail starts on, and in a .pst as FILE:FOLDER:#N, the folder and the message's
number in it.

An ARCHIVE is a file or a folder, read recursively without following symbolic
links; a file reached twice is read once. Several reports per file are found;
the same report twice in one mail (its HTML copy, a quote) is one. Files
without a report, plain files over 1 MiB, reports whose MD5Check does not
match, reports that do not decode with the key, malformed reports, and parts
of mails that could not be read (over 1 MiB, bad base64, a charset that cannot
be read, nested too deep, an Outlook, S/MIME or archive structure that does
not decode, over its format's limit, a checksum that fails, encrypted, of a
kind not read) are counted in one
summary line on standard error;
an unreadable file or folder is named there, and the rest is read. Reports
without an MD5Check line are listed, marked unverified.

Options:
  --key-file FILE   read the 34-character key from FILE
  --json            print one JSON document, result or error, on standard output;
                    one per line for several files, matches or groups, and a
                    last line with the summary for match and group
  -v, --verbose     match and group: name every part of a mail that could
                    hold a report and was not read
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
  group     0 at least one machine in several applications, 1 none
  2 also for a bad command line, a bad key or a file that cannot be read
  (for match and group: an ARCHIVE that does not exist or cannot be read).
)";

// Shared by the errors for a missing and an unknown command; the names must match those registered
// in Parser's constructor.
constexpr std::string_view kCommands = "the commands are show, compare, match and group";

// The line number is 0 because a mistake on the command line has no place in a report.
[[noreturn]] void ThrowUsage(const std::string& message) {
  throw InspectError(Problem::kUsage, 0, message);
}

// The command line, parsed. CLI11 does the parsing: options before or after
// the command, "--key-file FILE" and "--key-file=FILE", "--" before operands.
// What it leaves over is what this tool words its own errors for.
struct CommandLine {
  // CLI11 writes these flags directly while parsing; key_file, command and operands are filled in
  // later by Finish.
  bool help = false;
  bool version = false;
  bool json = false;
  bool verbose = false;
  std::optional<std::string> key_file;
  std::optional<std::string> command;  // the command given, once it is known
  std::vector<std::string> operands;
};

// Meant for one Parse call. CLI11 keeps references to the members bound in the constructor, so
// they must stay in place while app_ can still parse.
class Parser {
 public:
  Parser() {
    // This also removes CLI11's default -h,--help, which would clash with the flag of the same
    // name added below, so it has to come first.
    app_.set_help_flag();  // this tool's help is its own text
    // Words and options CLI11 does not know end up in remaining() instead of raising an error,
    // which lets Parse word the message. Subcommands inherit this setting and fallthrough when
    // they are created, so both are set before the loop below.
    app_.allow_extras();
    // Options of the tool may follow the command, as in "show --json FILE".
    app_.fallthrough();
    app_.add_flag("-h,--help", line_.help);
    app_.add_flag("--version", line_.version);
    app_.add_flag("--json", line_.json);
    app_.add_flag("-v,--verbose", line_.verbose);
    app_.add_option("--key-file", key_file_);
    for (const char* name : {"show", "compare", "match", "group"}) {
      CLI::App* command = app_.add_subcommand(name);
      // operands_[name] creates the list on first use. Later inserts into a std::map do not move
      // existing elements, so the reference CLI11 holds stays valid.
      command->add_option("operands", operands_[name]);
      commands_.push_back(command);
    }
  }

  // The order of the checks decides which error is reported: CLI11's own errors first, then help
  // and version, a key on the command line, unknown options, the command, and last its operands.
  CommandLine Parse(std::span<const std::string> arguments) {
    // CLI11 takes the arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
      app_.parse(reversed);
    } catch (const CLI::ParseError& error) {
      // Needed on this path too: without it, command() would be empty and the error document could
      // not name the command.
      Finish();
      // The one option that takes a value, without its value.
      ThrowUsage(error.get_name() == "ArgumentMismatch" ? "--key-file needs a file name"
                                                        : error.what());
    }
    Finish();
    // Returns before the leftovers are looked at, so --help works without a command and even
    // beside an unknown option.
    if (line_.help || line_.version) {
      return line_;
    }
    // A pass of its own, so the refusal wins even when another unknown option stands before the
    // key. The message does not quote the argument, which would print the key.
    for (const std::string& extra : app_.remaining()) {
      if (extra == "--key" || extra.starts_with("--key=")) {
        ThrowUsage(
            "the key is not taken from the command line, where the process list and the shell "
            "history would show it; put it in a file for --key-file, or in FINGERPRINT_KEY");
      }
    }
    for (const std::string& extra : app_.remaining()) {
      // "-" is standard input and "--" the separator, so neither counts as an unknown option.
      if (extra.starts_with("-") && extra != "-" && extra != "--") {
        ThrowUsage("unknown option '" + extra + "'");
      }
    }
    if (!line_.command) {
      if (app_.remaining().empty()) {
        ThrowUsage("no command given; " + std::string(kCommands));
      }
      // front() is valid here, as the empty case has thrown just above.
      ThrowUsage("unknown command '" + app_.remaining().front() + "'; " + std::string(kCommands));
    }
    CheckOperands();
    return line_;
  }

  // The command, once known, whatever went wrong after it.
  const std::optional<std::string>& command() const { return line_.command; }
  bool json() const { return line_.json; }

 private:
  // Copies what CLI11 stored in the parser's members into line_, once parsing has ended or failed.
  // An empty key_file_ is taken as not given, which leaves the optional unset and the choice to
  // the other key sources.
  void Finish() {
    if (!key_file_.empty()) {
      line_.key_file = key_file_;
    }
    for (CLI::App* command : commands_) {
      if (command->parsed()) {
        line_.command = command->get_name();
        line_.operands = operands_[command->get_name()];
      }
    }
  }

  // Runs after the command is known. What it lets through is what Run indexes without further
  // tests: two operands for compare, at least two for match and one for group.
  void CheckOperands() const {
    const std::vector<std::string>& operands = line_.operands;
    const auto count = [&](std::string_view operand) {
      return std::count(operands.begin(), operands.end(), operand);
    };
    // Having no operands is fine for show; a second "-" is not, because the first would already
    // have used up standard input.
    if (line_.command == "show" && count("-") > 1) {
      ThrowUsage("show can read standard input only once");
    }
    if (line_.command == "match" && operands.size() < 2) {
      ThrowUsage("match needs a REPORT and at least one ARCHIVE");
    }
    if (line_.command == "group" && operands.empty()) {
      ThrowUsage("group needs at least one ARCHIVE");
    }
    if (line_.command == "compare") {
      if (operands.size() != 2) {
        ThrowUsage("compare needs two reports, FILE_A and FILE_B");
      }
      // With exactly two operands, a count of 2 means both are standard input.
      if (count("-") == 2) {
        ThrowUsage("compare can read only one of its reports from standard input");
      }
    }
  }

  CLI::App app_{"fingerprint-inspect"};
  CommandLine line_;
  std::string key_file_;
  // Not owned: the subcommands belong to app_.
  std::vector<CLI::App*> commands_;
  // One list per command name, so Finish can pick the operands of the command that was given.
  std::map<std::string, std::vector<std::string>> operands_;
};

// The span points into `line`, which must outlive the call. The fixed indexes below are covered by
// Parser::CheckOperands.
int Run(const CommandLine& line, const CommandContext& context) {
  const std::span<const std::string> operands(line.operands);
  if (line.command == "show") {
    return RunShow(operands, context);
  }
  if (line.command == "compare") {
    return RunCompare(operands[0], operands[1], context);
  }
  if (line.command == "match") {
    // The first operand is REPORT; the rest, at least one, are the archives.
    return RunMatch(operands[0], operands.subspan(1), context);
  }
  if (line.command == "group") {
    return RunGroup(operands, context);
  }
  // Reached when a command is registered in Parser without a branch here. RunInspect catches it as
  // a std::exception and returns 2.
  throw std::logic_error("a command the parser does not know: " + line.command.value_or(""));
}

}  // namespace

int RunInspect(std::span<const std::string> arguments, std::istream& in, std::ostream& out_stream,
               std::ostream& err_stream, const EnvironmentLookup& environment,
               bool error_is_terminal) {
  // Everything is written through the progress line's streams, so a line
  // drawn is cleared before anything else is written.
  ProgressLine progress(out_stream, err_stream);
  std::ostream& out = progress.out();
  std::ostream& err = progress.err();
  // Lives outside the try block because the InspectError handler reads json() and command() from
  // it, even when Parse itself threw.
  Parser parser;
  int status = 2;
  try {
    const CommandLine line = parser.Parse(arguments);
    // Decided only after parsing, since the answer depends on --json as well as on the terminal.
    if (ShowsProgress(error_is_terminal, line.json)) {
      progress.Enable();
    }
    if (line.help) {
      out << kHelp;
      status = 0;
    } else if (line.version) {
      out << kProgram << " " << HF_INSPECT_VERSION << "\n";
      status = 0;
    } else {
      // Loaded before a command reads any input, so a bad key is reported at once. Help and
      // version do not get here and need no key.
      const Key key = LoadKey(line.key_file, environment);
      // LoadKey is given no stream, so the warning is written here, on the error stream, where it
      // does not disturb JSON results.
      if (key.source == KeySource::kBuiltIn) {
        err << BuiltInKeyWarning();
      }
      status = Run(line, CommandContext{key, line.json, line.verbose, in, out, err, &progress});
    }
  } catch (const InspectError& error) {
    err << ErrorText(error);
    // The JSON document is written in addition to the text on the error stream, so a program
    // reading standard output learns of the failure too.
    if (parser.json()) {
      out << ErrorJson(parser.command(), error);
    }
    status = 2;
  } catch (const std::exception& error) {
    // Only resource exhaustion gets here; the input was bounded before.
    err << kProgram << ": " << error.what() << "\n";
    status = 2;
  }
  // Removes a progress line that may still be drawn, before the last messages are written.
  progress.Clear();
  // A result that did not reach its reader is a failure, whichever stream
  // lost it: standard output, or the errors and summary on standard error.
  out.flush();
  // Recorded right after the flush, which is when a buffered write may first fail. The message
  // about it goes to `err`, so that stream is flushed and tested last.
  const bool out_written = static_cast<bool>(out);
  if (!out_written) {
    err << kProgram << ": cannot write to standard output\n";
  }
  err.flush();
  // Overrides whatever status the command returned, including 1 for "no match", so lost output is
  // not mistaken for an answer.
  if (!out_written || !err) {
    return 2;
  }
  return status;
}
