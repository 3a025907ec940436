/*
 * Turns HTML into plain text in a single pass, and can tell for each line of the text which source
 * line it came from. Converter's Run hands tags, references, whitespace and runs of plain
 * characters to a method each, and these write through Visible, Space and LineEnd, where the rules
 * for hidden text and empty lines are kept. Whatever moves at_ over a line feed must also count it
 * in line_, or the source lines go wrong from there on. The table lookup behind references also
 * serves NamedCharacter, while StartsAsHtml only looks at how some bytes begin.
 */
#include "inspect/mail/html_text.h"

#include <array>
#include <cstring>

#include "base/ascii.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/charset.h"
#include "inspect/text/encoding.h"

namespace {

// The Latin-1 references, for U+00A0 to U+00FF in order (HTML 4.01, 24.2).
// Like &amp;, &lt;, &gt; and &quot; they are also read without their ';', as
// browsers do for the references older than HTML 4.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// One reference outside the Latin-1 table, its name without '&' and ';'.
struct Named {
  std::string_view name;
  char32_t code_point;
  bool legacy;  // also read without ';'
};

// Names are case-sensitive: "dagger" and "Dagger" differ, and "AMP" needs an entry of its own.
constexpr Named kOtherNames[] = {
    {"amp", '&', true},        {"AMP", '&', true},        {"lt", '<', true},
    {"LT", '<', true},         {"gt", '>', true},         {"GT", '>', true},
    {"quot", '"', true},       {"QUOT", '"', true},       {"COPY", 0xA9, true},
    {"REG", 0xAE, true},       {"apos", '\'', false},     {"Tab", '\t', false},
    {"NewLine", '\n', false},  {"OElig", 0x152, false},   {"oelig", 0x153, false},
    {"Scaron", 0x160, false},  {"scaron", 0x161, false},  {"Yuml", 0x178, false},
    {"fnof", 0x192, false},    {"circ", 0x2C6, false},    {"tilde", 0x2DC, false},
    {"ensp", 0x2002, false},   {"emsp", 0x2003, false},   {"thinsp", 0x2009, false},
    {"zwnj", 0x200C, false},   {"zwj", 0x200D, false},    {"lrm", 0x200E, false},
    {"rlm", 0x200F, false},    {"ndash", 0x2013, false},  {"mdash", 0x2014, false},
    {"lsquo", 0x2018, false},  {"rsquo", 0x2019, false},  {"sbquo", 0x201A, false},
    {"ldquo", 0x201C, false},  {"rdquo", 0x201D, false},  {"bdquo", 0x201E, false},
    {"dagger", 0x2020, false}, {"Dagger", 0x2021, false}, {"bull", 0x2022, false},
    {"hellip", 0x2026, false}, {"permil", 0x2030, false}, {"prime", 0x2032, false},
    {"lsaquo", 0x2039, false}, {"rsaquo", 0x203A, false}, {"euro", 0x20AC, false},
    {"trade", 0x2122, false},  {"larr", 0x2190, false},   {"rarr", 0x2192, false},
};

// The character `name` stands for, or 0 when there is none. With `legacy_only` just the names that
// may lack their ';' count, which includes the whole Latin-1 table.
char32_t Lookup(std::string_view name, bool legacy_only) {
  for (std::size_t i = 0; i < kLatin1Names.size(); ++i) {
    if (kLatin1Names[i] == name) {
      // The index is the offset from U+00A0: "copy" is at 9, so U+00A9.
      return static_cast<char32_t>(0xA0 + i);
    }
  }
  for (const Named& named : kOtherNames) {
    if (named.name == name && (named.legacy || !legacy_only)) {
      return named.code_point;
    }
  }
  return 0;
}

// Tags whose opening and closing both end a line: blocks, in a browser.
constexpr std::string_view kBlockTags[] = {
    "address", "article", "aside", "blockquote", "center", "dd", "div", "dl",
    "dt",      "footer",  "form",  "h1",         "h2",     "h3", "h4",  "h5",
    "h6",      "header",  "hr",    "li",         "ol",     "p",  "pre", "section",
    "table",   "tbody",   "tfoot", "thead",      "tr",     "ul",
};

// `name` must be in lower case, as Tag makes it.
bool IsBlockTag(std::string_view name) {
  for (const std::string_view block : kBlockTags) {
    if (block == name) {
      return true;
    }
  }
  return false;
}

// HTML's own whitespace. A no-break space is not among it, so &nbsp; is text and does not
// collapse.
bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// One conversion: Run moves the result out, so a Converter is used once. It holds a view of the
// HTML and a pointer to the caller's line list, and both must outlive it.
class Converter {
 public:
  Converter(std::string_view html, std::vector<std::size_t>* source_lines)
      : html_(html), source_lines_(source_lines) {
    out_.reserve(html.size());
    // The list has one entry more than `out_` has line feeds, from this first entry on; LineEnd
    // adds the others.
    if (source_lines_ != nullptr) {
      source_lines_->assign(1, 0);
    }
  }

  std::string Run() {
    while (at_ < html_.size()) {
      const char c = html_[at_];
      if (c == '<') {
        Tag();
      } else if (c == '&') {
        Reference();
      } else if (IsAsciiSpace(c)) {
        // Counted before Whitespace is called, so that in <pre> the line begun by LineEnd gets the
        // number of the source line after this LF.
        line_ += c == '\n' ? 1 : 0;
        ++at_;
        Whitespace(c);
      } else {
        // A run of plain characters at once, single spaces between words
        // included (they are shown as they are).
        std::size_t end = at_ + 1;
        while (end < html_.size()) {
          const char next = html_[end];
          // A space stays in the run only when a character other than whitespace follows it. In "a
          // b" the run stops at the first space and Space() writes a single one; in <pre> every
          // space goes through Whitespace. No run holds an LF, so no lines need counting here.
          if (next == '<' || next == '&' ||
              (IsAsciiSpace(next) && (next != ' ' || pre_ > 0 || end + 1 == html_.size() ||
                                      IsAsciiSpace(html_[end + 1])))) {
            break;
          }
          ++end;
        }
        Visible(html_.substr(at_, end - at_));
        at_ = end;
      }
    }
    return std::move(out_);
  }

 private:
  void Visible(std::string_view text) {
    if (hidden_ == 0) {
      // Replaces the number LineEnd put down when the line began, as source lines without text may
      // lie between.
      if (!line_has_text_ && source_lines_ != nullptr) {
        source_lines_->back() = line_;  // the line starts where its text does
      }
      out_.append(text);
      line_has_text_ = true;
    }
  }

  // A whitespace character: in <pre> kept, LF ending the line and CR
  // dropped; elsewhere a space.
  void Whitespace(char c) {
    if (pre_ == 0) {
      Space();
    } else if (c == '\n') {
      LineEnd();
    } else if (c != '\r' && hidden_ == 0) {
      out_.push_back(c);  // kept, but no text yet: a line of spaces is empty
    }
  }

  // Whitespace of the source, one space however much of it, and none at the
  // start of a line.
  void Space() {
    // line_has_text_ also guarantees that `out_` is not empty, which back() needs.
    if (hidden_ == 0 && line_has_text_ && out_.back() != ' ') {
      out_.push_back(' ');
    }
  }

  void LineEnd() {
    if (hidden_ != 0) {
      return;
    }
    // Blanks at the end of a line are dropped, and with them a <pre> line of nothing but blanks
    // becomes empty. The loop cannot run into the line before, as that ends in LF.
    while (!out_.empty() && (out_.back() == ' ' || out_.back() == '\t')) {
      out_.pop_back();
    }
    out_.push_back('\n');
    line_has_text_ = false;
    if (source_lines_ != nullptr) {
      // A provisional number, which stays only if the line remains empty.
      source_lines_->push_back(line_);
    }
  }

  // A block's edge: a line end unless the line is still empty.
  void BlockEdge() {
    // Nested blocks thus give one line end: in "<div><p>x</p></div>" only </p> finds text on the
    // line, and the result is "x" and one LF. A <br> calls LineEnd directly, so two of them leave
    // an empty line.
    if (line_has_text_) {
      LineEnd();
    }
  }

  // Skips to just past `end`, counting lines; to the end of the text when it
  // does not come.
  void SkipPast(std::string_view end) {
    const std::size_t found = html_.find(end, at_);
    const std::size_t stop = found == std::string_view::npos ? html_.size() : found + end.size();
    CountLines(at_, stop);
    at_ = stop;
  }

  // Adds the LFs from `from` up to, but not including, `to`; for stretches that are skipped
  // without looking at each character.
  void CountLines(std::size_t from, std::size_t to) {
    for (const char* p = html_.data() + from; p < html_.data() + to;) {
      const void* found = std::memchr(p, '\n', static_cast<std::size_t>(html_.data() + to - p));
      if (found == nullptr) {
        break;
      }
      ++line_;
      p = static_cast<const char*>(found) + 1;
    }
  }

  // The content of <script> or <style> up to its closing tag, which is not
  // HTML: a '<' in it starts no tag.
  void SkipRawText(std::string_view name) {
    // `name` is in lower case. A "</" that is not followed by it is content, and the search goes
    // on behind it; when no closing tag comes, everything to the end is skipped.
    while (at_ < html_.size()) {
      const std::size_t found = html_.find("</", at_);
      if (found == std::string_view::npos) {
        CountLines(at_, html_.size());
        at_ = html_.size();
        return;
      }
      CountLines(at_, found);
      at_ = found + 2;
      if (html_.size() - at_ >= name.size()) {
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) {
          same = ascii::ToLower(html_[at_ + i]) == name[i];
        }
        if (same) {
          SkipPast(">");
          return;
        }
      }
    }
  }

  void Tag() {
    const std::string_view rest = html_.substr(at_);
    if (rest.starts_with("<!--")) {
      at_ += 4;
      SkipPast("-->");
      return;
    }
    const bool closing = rest.size() > 1 && rest[1] == '/';
    const std::size_t name_at = closing ? 2 : 1;
    // A doctype or "<?xml" is skipped like a tag, but its name stays empty and no element comes of
    // it.
    const bool declaration = rest.size() > 1 && (rest[1] == '!' || rest[1] == '?');
    if (!declaration && (rest.size() <= name_at || !ascii::IsAlphanumeric(rest[name_at]) ||
                         ascii::IsDigit(rest[name_at]))) {
      Visible("<");  // not a tag: "a < b", "<3"
      ++at_;
      return;
    }
    std::string name;
    std::size_t end = name_at;
    // The names Element knows are shorter than 16 letters, so one cut off here matches none of
    // them. The ':' belongs to the name, or "p:x" would be read as a "p".
    while (end < rest.size() && (ascii::IsAlphanumeric(rest[end]) || rest[end] == ':') &&
           name.size() < 16) {
      name.push_back(ascii::ToLower(rest[end]));
      ++end;
    }
    // Attributes up to the tag's '>', which may stand in a quoted value.
    char quote = 0;
    bool self_closing = false;
    // In <a title="x>y"> the first '>' stands between quotes and is passed over. Without a closing
    // '>' the tag takes the rest of the text.
    while (end < rest.size()) {
      const char c = rest[end];
      if (quote != 0) {
        quote = c == quote ? 0 : quote;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        self_closing = end > 0 && rest[end - 1] == '/';
        break;
      }
      ++end;
    }
    end = end < rest.size() ? end + 1 : end;
    // A tag may span lines; they are counted before Element runs, so that a line it begins gets
    // the number of the line the tag ends on.
    CountLines(at_, at_ + end);
    at_ += end;
    if (declaration) {
      return;
    }
    Element(name, closing, self_closing);
  }

  // What a tag does to the text; `name` is in lower case, and a tag not named here leaves no
  // trace.
  void Element(std::string_view name, bool closing, bool self_closing) {
    if (name == "br") {
      LineEnd();
    } else if (name == "script" || name == "style" || name == "title" || name == "textarea") {
      // Titles and text areas are dropped along with scripts and styles. A closing or self-closing
      // tag has no content after it to skip.
      if (!closing && !self_closing) {
        SkipRawText(name);
      }
    } else if (name == "head") {
      hidden_ = closing ? 0 : 1;
    } else if (name == "body") {
      // Shows text again even when </head> was left out.
      hidden_ = 0;
    } else if (name == "td" || name == "th") {
      // Keeps cells apart: "a</td><td>b" gives "a b", as the second call finds the space already
      // there.
      Space();
    } else if (IsBlockTag(name)) {
      BlockEdge();
      if (name == "pre") {
        if (closing) {
          // A stray </pre> must not take the depth below zero.
          pre_ = pre_ > 0 ? pre_ - 1 : 0;
        } else if (!self_closing) {
          ++pre_;
        }
      }
    }
  }

  void Reference() {
    ++at_;  // '&'
    std::string_view rest = html_.substr(at_);
    char32_t code_point = 0;
    std::size_t used = 0;
    if (rest.starts_with('#')) {
      const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
      std::size_t end = hex ? 2 : 1;
      std::uint32_t value = 0;
      const std::size_t digits_at = end;
      while (end < rest.size() &&
             (hex ? ascii::IsHexDigit(rest[end]) : ascii::IsDigit(rest[end]))) {
        const auto digit = static_cast<std::uint32_t>(ascii::HexDigitValue(rest[end]));
        // Held at 0x110000, just past the last code point, so any number of digits can follow
        // without overflow: even 0x110000 * 16 + 15 fits 32 bits.
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
        ++end;
      }
      // "&#;" and "&#x" have no digits: code_point stays 0 and the '&' is shown as text.
      if (end > digits_at) {
        used = end < rest.size() && rest[end] == ';' ? end + 1 : end;
        // As browsers read them: 80 to 9F as windows-1252, nothing as NUL.
        if (value == 0) {
          code_point = 0xFFFD;
        } else if (value >= 0x80 && value <= 0x9F) {
          // "&#150;" is 0x96, an en dash in windows-1252 but a control character in Unicode.
          code_point = CodePointOfWindows1252(static_cast<unsigned char>(value));
        } else {
          code_point = value;  // surrogates and beyond U+10FFFF become U+FFFD
        }
      }
    } else {
      std::size_t end = 0;
      while (end < rest.size() && end < 32 && ascii::IsAlphanumeric(rest[end])) {
        ++end;
      }
      // With its ';' the whole name is tried first, among all names.
      if (end < rest.size() && rest[end] == ';') {
        code_point = Lookup(rest.substr(0, end), false);
        used = code_point != 0 ? end + 1 : 0;
      }
      // Without ';': the longest older reference the name starts with.
      for (std::size_t length = std::min<std::size_t>(end, 6); code_point == 0 && length >= 2;
           --length) {
        code_point = Lookup(rest.substr(0, length), true);
        used = code_point != 0 ? length : 0;
      }
    }
    // at_ stands just after the '&', so what follows is read as ordinary text.
    if (code_point == 0) {
      Visible("&");
      return;
    }
    at_ += used;
    if (code_point < 0x80 && IsAsciiSpace(static_cast<char>(code_point))) {
      // An LF written by Visible would start a line that the line list knows nothing of. line_
      // stays as it is, since the source has no line end here.
      Whitespace(static_cast<char>(code_point));  // as if it stood in the source
      return;
    }
    std::string utf8;
    AppendUtf8(utf8, code_point);
    // Written as text and not read again: "&lt;b&gt;" shows "<b>" and makes no tag.
    Visible(utf8);
  }

  std::string_view html_;
  // Not owned; null when the caller wants no line numbers.
  std::vector<std::size_t>* source_lines_;
  std::string out_;
  std::size_t at_ = 0;
  // The LFs before at_, so source lines count from 0.
  std::size_t line_ = 0;
  // Whether Visible has written to the current line; blanks kept in <pre> do not count.
  bool line_has_text_ = false;
  int hidden_ = 0;  // inside <head>
  int pre_ = 0;     // inside <pre>, nested
};

}  // namespace

// `source_lines` may be null; otherwise its old content is replaced by one 0-based source line for
// each line of the text. "<p>a", an empty line and "<p>b" give the lines "a" and "b" with the
// numbers 0 and 2.
std::string TextFromHtml(std::string_view html, std::vector<std::size_t>* source_lines) {
  return Converter(html, source_lines).Run();
}

// `name` comes without '&' and ';'; 0 when it is unknown.
char32_t NamedCharacter(std::string_view name) {
  return Lookup(name, false);
}

bool StartsAsHtml(std::string_view bytes) {
  std::string_view start = WithoutUtf8ByteOrderMark(bytes);
  while (!start.empty() && ascii::IsSpace(start.front())) {
    start.remove_prefix(1);
  }
  if (ascii::StandsAt(start, 0, "<!doctype html")) {
    return true;
  }
  constexpr std::string_view kTag = "<html";
  // Bytes that end right after "<html" are not enough, as the next character decides: "<html>" and
  // "<html lang=en>" count, "<htmlx>" does not.
  if (!ascii::StandsAt(start, 0, kTag) || start.size() == kTag.size()) {
    return false;
  }
  const char after = start[kTag.size()];
  return after == '>' || ascii::IsSpace(after);
}
