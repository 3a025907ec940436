#include "inspect/outlook/rtf_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/ascii.h"
#include "inspect/outlook/code_page.h"
#include "inspect/text/charset.h"

namespace {

// Destinations whose content is no text a reader sees.
constexpr std::string_view kSkipped[] = {
    "fonttbl",      "colortbl",
    "stylesheet",   "info",
    "pict",         "object",
    "objdata",      "fldinst",
    "listtable",    "listoverridetable",
    "revtbl",       "rsidtbl",
    "generator",    "xmlnstbl",
    "themedata",    "datastore",
    "latentstyles", "colorschememapping",
    "filetbl",      "pgdsctbl",
    "header",       "footer",
    "headerl",      "headerr",
    "footerl",      "footerr",
    "mmathPr",
};

struct Special {
  std::string_view word;
  std::string_view text;  // UTF-8
};

constexpr Special kSpecials[] = {
    {"par", "\n"},        {"line", "\n"},          {"row", "\n"},           {"sect", "\n"},
    {"page", "\n"},       {"tab", "\t"},           {"cell", "\t"},          {"lquote", "\u2018"},
    {"rquote", "\u2019"}, {"ldblquote", "\u201C"}, {"rdblquote", "\u201D"}, {"bullet", "\u2022"},
    {"endash", "\u2013"}, {"emdash", "\u2014"},
};

struct Group {
  bool skip_text = false;
  bool skip_html = false;
  bool html_suppressed = false;  // within \htmlrtf ... \htmlrtf0
  bool html_tag = false;         // a \*\htmltag group: HTML itself
  int unicode_skip = 1;          // \ucN
};

class Reader {
 public:
  explicit Reader(std::string_view rtf) : rtf_(rtf) { groups_.push_back({}); }

  RtfReading Read() {
    while (at_ < rtf_.size()) {
      const char c = rtf_[at_];
      if (c == '{') {
        ++at_;
        OpenGroup();
      } else if (c == '}') {
        ++at_;
        CloseGroup();
      } else if (c == '\\') {
        ++at_;
        Control();
      } else if (c == '\r' || c == '\n') {
        ++at_;
      } else {
        ++at_;
        if (!Skipping()) {
          Literal(c);
        }
        group_start_ = false;
      }
    }
    Flush();
    RtfReading reading;
    if (from_html_) {
      reading.kind = RtfReading::Kind::kHtml;
      reading.content = std::move(html_);
    } else {
      reading.content = std::move(text_);
    }
    if (too_deep_) {
      reading.problems.push_back({OutlookUnread::kTooDeep, "RTF groups nested deeper than " +
                                                               std::to_string(kMostRtfDepth)});
    }
    if (unreadable_code_page_ != 0) {
      reading.problems.push_back({OutlookUnread::kUnsupportedCharset,
                                  "RTF in code page " + std::to_string(unreadable_code_page_)});
    }
    return reading;
  }

 private:
  Group& Current() { return groups_.back(); }

  bool Overflowing() const { return overflow_ > 0; }

  // Characters after \uN that stand in for it in readers without Unicode.
  bool Skipping() {
    if (pending_skip_ > 0) {
      --pending_skip_;
      return true;
    }
    return Overflowing();
  }

  void OpenGroup() {
    pending_skip_ = 0;
    if (Overflowing() || groups_.size() > kMostRtfDepth) {
      ++overflow_;
      too_deep_ = true;
      return;
    }
    groups_.push_back(groups_.back());
    group_start_ = true;
    star_ = false;
  }

  void CloseGroup() {
    pending_skip_ = 0;
    group_start_ = false;
    star_ = false;
    if (overflow_ > 0) {
      --overflow_;
    } else if (groups_.size() > 1) {
      groups_.pop_back();
    }
  }

  bool TextOn() { return !Current().skip_text; }
  bool HtmlOn() {
    const Group& g = Current();
    return !g.skip_html && (g.html_tag || !g.html_suppressed);
  }

  void Bytes(std::string_view bytes) {
    if (TextOn()) {
      pending_text_.append(bytes);
    }
    if (HtmlOn()) {
      pending_html_.append(bytes);
    }
  }

  // A character of the RTF itself: ASCII is ASCII in every code page that
  // \ansicpg may name (1200, 37 included); other bytes are the code page's.
  void Literal(char c) {
    if (static_cast<unsigned char>(c) < 0x80 && !ascii_kept_) {
      Utf8(std::string_view(&c, 1));
    } else {
      Bytes(std::string_view(&c, 1));
    }
  }

  void Flush() {
    if (!ascii_kept_ && CharsetOfCodePage(code_page_) == Charset::kAsciiIncompatible &&
        (!pending_text_.empty() || !pending_html_.empty())) {
      unreadable_code_page_ = code_page_;
    }
    AppendCodePage(text_, pending_text_, code_page_);
    AppendCodePage(html_, pending_html_, code_page_);
    pending_text_.clear();
    pending_html_.clear();
  }

  void Utf8(std::string_view utf8) {
    Flush();
    if (TextOn()) {
      text_.append(utf8);
    }
    if (HtmlOn()) {
      html_.append(utf8);
    }
  }

  void CodePoint(char32_t code_point) {
    std::string utf8;
    AppendUtf8(utf8, code_point);
    Utf8(utf8);
  }

  void Unicode(long value) {
    char32_t unit = static_cast<char32_t>(value < 0 ? value + 65536 : value) & 0xFFFF;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_surrogate_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF && high_surrogate_ != 0) {
      unit = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00);
    }
    high_surrogate_ = 0;
    CodePoint(unit);
  }

  void Control() {
    if (at_ >= rtf_.size()) {
      return;
    }
    const char c = rtf_[at_];
    if (!ascii::IsLower(c) && !ascii::IsUpper(c)) {
      ++at_;
      Symbol(c);
      return;
    }
    const std::size_t word_start = at_;
    while (at_ < rtf_.size() && (ascii::IsLower(rtf_[at_]) || ascii::IsUpper(rtf_[at_]))) {
      ++at_;
    }
    const std::string_view word =
        rtf_.substr(word_start, std::min<std::size_t>(at_ - word_start, 32));
    bool has_parameter = false;
    bool negative = false;
    long parameter = 0;
    if (at_ < rtf_.size() && rtf_[at_] == '-') {
      negative = true;
      ++at_;
    }
    for (int digits = 0; at_ < rtf_.size() && ascii::IsDigit(rtf_[at_]); ++at_, ++digits) {
      has_parameter = true;
      if (digits < 9) {
        parameter = parameter * 10 + (rtf_[at_] - '0');
      }
    }
    if (negative) {
      parameter = -parameter;
    }
    if (at_ < rtf_.size() && rtf_[at_] == ' ') {
      ++at_;
    }
    if (word == "bin" && has_parameter && parameter > 0) {
      at_ += std::min<std::size_t>(static_cast<std::size_t>(parameter), rtf_.size() - at_);
      return;
    }
    if (Overflowing()) {
      return;
    }
    if (pending_skip_ > 0) {
      --pending_skip_;
      return;
    }
    Word(word, has_parameter, parameter);
  }

  void Word(std::string_view word, bool has_parameter, long parameter) {
    Group& g = Current();
    const bool first = group_start_;
    const bool starred = star_;
    group_start_ = false;
    star_ = false;
    if (first && starred) {
      if (word == "htmltag") {
        g.html_tag = true;
        g.skip_text = true;
      } else {
        g.skip_text = g.skip_html = true;
      }
      return;
    }
    if (first && std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped)) {
      g.skip_text = g.skip_html = true;
      return;
    }
    if (word == "fromhtml") {
      from_html_ = !has_parameter || parameter != 0;
    } else if (word == "htmlrtf") {
      g.html_suppressed = !has_parameter || parameter != 0;
    } else if (word == "ansicpg" && has_parameter && parameter > 0) {
      Flush();
      code_page_ = static_cast<std::uint32_t>(parameter);
      switch (CharsetOfCodePage(code_page_)) {
        case Charset::kUtf8:
        case Charset::kAscii:
        case Charset::kLatin1:
        case Charset::kWindows1252:
        case Charset::kOther:
          ascii_kept_ = true;
          break;
        default:
          ascii_kept_ = false;
          break;
      }
    } else if (word == "uc" && has_parameter && parameter >= 0) {
      g.unicode_skip = static_cast<int>(std::min<long>(parameter, 16));
    } else if (word == "u" && has_parameter) {
      Unicode(parameter);
      pending_skip_ = g.unicode_skip;
    } else {
      for (const Special& special : kSpecials) {
        if (special.word == word) {
          Utf8(special.text);
          break;
        }
      }
    }
  }

  void Symbol(char c) {
    if (c == '*') {
      star_ = group_start_;
      return;
    }
    if (c == '\'') {
      const std::size_t hex = at_;
      at_ = std::min(at_ + 2, rtf_.size());
      if (Skipping()) {
        group_start_ = false;
        return;
      }
      if (at_ - hex == 2 && ascii::IsHexDigit(rtf_[hex]) && ascii::IsHexDigit(rtf_[hex + 1])) {
        auto value = [](char h) {
          return ascii::IsDigit(h) ? h - '0' : ascii::ToLower(h) - 'a' + 10;
        };
        const char byte = static_cast<char>(value(rtf_[hex]) << 4 | value(rtf_[hex + 1]));
        Bytes(std::string_view(&byte, 1));
      }
      group_start_ = false;
      return;
    }
    const bool skipped = Skipping();
    group_start_ = false;
    star_ = false;
    if (skipped) {
      return;
    }
    switch (c) {
      case '\\':
      case '{':
      case '}':
        Literal(c);
        break;
      case '~':
        CodePoint(0xA0);
        break;
      case '_':
        Utf8("-");
        break;
      case '\r':
      case '\n':
        Utf8("\n");
        break;
      default:
        break;
    }
  }

  std::string_view rtf_;
  std::size_t at_ = 0;
  std::vector<Group> groups_;
  std::size_t overflow_ = 0;
  bool too_deep_ = false;
  bool group_start_ = false;
  bool star_ = false;
  int pending_skip_ = 0;
  char32_t high_surrogate_ = 0;
  bool from_html_ = false;
  std::uint32_t code_page_ = kDefaultCodePage;
  // Whether the code page keeps ASCII as it is: its bytes then go through
  // it together, RTF's own characters with the \'hh ones.
  bool ascii_kept_ = true;
  std::uint32_t unreadable_code_page_ = 0;  // \'hh met in a code page not read
  std::string pending_text_, pending_html_;
  std::string text_, html_;
};

}  // namespace

RtfReading ReadRtf(std::string_view rtf) {
  return Reader(rtf).Read();
}
