#include "inspect/text/mail_address.h"

#include <algorithm>

#include "inspect/text/ascii_text.h"

namespace {

// One element of the list as it is read: the text in angle brackets, if
// any, else the text outside quotes and comments. Both are views of the
// field: the bare text is copied only when quotes or comments split it.
struct Element {
  std::string_view angle;
  bool seen_angle = false;
  std::string_view bare;    // the bare text, while it is one run
  std::string bare_joined;  // the runs of a split one, joined
  bool joined = false;

  // A run of plain characters that ended.
  void Bare(std::string_view run) {
    if (run.empty()) {
      return;
    }
    if (!joined && bare.empty()) {
      bare = run;
      return;
    }
    if (!joined) {
      bare_joined = bare;
      joined = true;
    }
    bare_joined.append(run);
  }
  std::string_view BareText() const { return joined ? std::string_view(bare_joined) : bare; }
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && ascii::IsSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && ascii::IsSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

void Finish(Element& element, std::vector<std::string>& out, std::size_t most) {
  std::string_view address = Trimmed(element.seen_angle ? element.angle : element.BareText());
  // An obsolete source route ("@relay:jo@example.org") is not the address.
  if (const std::size_t colon = address.find(':');
      element.seen_angle && colon != std::string_view::npos) {
    address = Trimmed(address.substr(colon + 1));
  }
  if (out.size() < most && address.find('@') != std::string_view::npos &&
      std::none_of(address.begin(), address.end(), [](char c) { return c == ' ' || c == '\t'; })) {
    out.push_back(ascii::Lower(address));
  }
  element = Element();
}

}  // namespace

std::vector<std::string> MailAddresses(std::string_view field, std::size_t most) {
  std::vector<std::string> out;
  Element element;
  bool quoted = false;
  bool in_angle = false;
  std::size_t comment_depth = 0;
  std::size_t run = 0;  // where the run of plain characters being read starts
  std::size_t i = 0;
  for (; i < field.size() && out.size() < most; ++i) {
    const char c = field[i];
    if (quoted) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        quoted = false;
        run = i + 1;
      }
      continue;
    }
    if (comment_depth > 0) {
      if (c == '\\') {
        ++i;
      } else if (c == '(') {
        ++comment_depth;
      } else if (c == ')' && --comment_depth == 0) {
        run = i + 1;
      }
      continue;
    }
    if (in_angle) {
      if (c == '>') {
        in_angle = false;
        element.angle = field.substr(run, i - run);
        run = i + 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        element.Bare(field.substr(run, i - run));
        quoted = true;
        break;
      case '(':
        element.Bare(field.substr(run, i - run));
        comment_depth = 1;
        break;
      case '<':
        element.Bare(field.substr(run, i - run));
        in_angle = true;
        element.seen_angle = true;
        run = i + 1;
        break;
      case ':':  // a group's name: what came before is no address
        element = Element();
        run = i + 1;
        break;
      case ',':
      case ';':
        element.Bare(field.substr(run, i - run));
        Finish(element, out, most);
        run = i + 1;
        break;
      default:
        break;
    }
  }
  // The field's end: an angle left open runs to it, as does the last run.
  // A run starts past a character read, so never past where reading ended
  // (beyond the field only when an escape was its last character).
  const std::string_view rest = field.substr(run, std::min(i, field.size()) - run);
  if (in_angle) {
    element.angle = rest;
  } else if (!quoted && comment_depth == 0) {
    element.Bare(rest);
  }
  Finish(element, out, most);
  return out;
}
