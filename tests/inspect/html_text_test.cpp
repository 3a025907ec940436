/*
 * Pins down how HTML turns into plain text, with literal inputs and the exact results expected.
 * Two tables drive TextFromHtml and StartsAsHtml; one test has TextFromHtml also fill its optional
 * second argument with source line numbers, and NamedCharacter is asked directly for code points.
 * The tests share only a constant table, so they can run in any order, and a new conversion rule
 * is covered by adding a row.
 */
#include "inspect/mail/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct HtmlCase {
  const char* note;
  const char* html;
  // UTF-8, compared byte for byte. A literal is split after a hex escape when a hex digit follows:
  // unsplit, "\xA0a" would be read as the single escape A0a.
  const char* text;
};

// What the HTML of mail programs shows, as a browser renders it.
const HtmlCase kHtmlCases[] = {
    {"tags dropped", "<b>bold</b> and <i class=\"x\">italic</i>", "bold and italic"},
    {"<br> ends a line, in any case and form", "a<br>b<BR/>c<br />d", "a\nb\nc\nd"},
    {"<br><br> makes an empty line", "a<br><br>b", "a\n\nb"},
    {"blocks end lines without empty lines between them", "<div>a</div><div>b</div>", "a\nb\n"},
    {"a block with only <br> is an empty line", "<div>a</div><div><br></div><div>b</div>",
     "a\n\nb\n"},
    {"p, li and tr open and close lines",
     "<p>a</p><ul><li>b</li><li>c</li></ul><table><tr><td>"
     "d</td><td>e</td></tr></table>",
     "a\nb\nc\nd e\n"},
    {"source line ends are spaces; spaces at the start of a line dropped",
     "<div>\n  a\nb</div>\n<div>\n c</div>", "a b\nc\n"},
    {"a line of spaces only between blocks is no line", "<div>a</div>  \n  <div>b</div>", "a\nb\n"},
    {"<pre> keeps its line ends and spaces", "<pre>a\n  b</pre>c", "a\n  b\nc"},
    {"head, title, style and script are not text",
     "<html><head><title>T</title><style>p{x:1}</style></head><body>a<script>if (a<b) "
     "x();</script>b</body></html>",
     "ab"},
    {"a head that is never closed ends at <body>", "<head><meta charset=utf-8><body>a", "a"},
    {"comments are not text, a tag in them neither", "a<!-- <div> -- x -->b", "ab"},
    {"declarations and processing instructions", "<!DOCTYPE html><?xml version=\"1.0\"?>a", "a"},
    {"'>' inside a quoted attribute", "<a title=\"1 > 0\" href='x>y'>link</a>", "link"},
    {"'<' that starts no tag stays", "a < b <3 <", "a < b <3 <"},
    {"named references", "&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
    {"&nbsp; is U+00A0, also without ';'", "&nbsp;a&nbspb",
     "\xC2\xA0"
     "a\xC2\xA0"
     "b"},
    {"Latin-1 references are case-sensitive", "&Eacute;&eacute;&szlig;&yuml;",
     "\xC3\x89\xC3\xA9\xC3\x9F\xC3\xBF"},
    {"typographic references", "&euro;&ndash;&rsquo;&hellip;",
     "\xE2\x82\xAC\xE2\x80\x93\xE2\x80\x99\xE2\x80\xA6"},
    {"numeric references, decimal and hexadecimal", "&#160;&#xA0;&#XA0;&#65&#x1F600;",
     "\xC2\xA0\xC2\xA0\xC2\xA0"
     "A\xF0\x9F\x98\x80"},
    {"numeric 80-9F read as windows-1252", "&#128;&#x93;", "\xE2\x82\xAC\xE2\x80\x9C"},
    {"numeric: zero, surrogate, beyond Unicode", "&#0;&#xD800;&#x110000;&#99999999999;",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"a reference that is none stays", "&unknown; & &#; &#x; AT&T", "&unknown; & &#; &#x; AT&T"},
    {"a newer reference is not read without ';'", "&euro &apos", "&euro &apos"},
    {"an older reference is read before other letters", "&ampx &copy2024",
     "&x \xC2\xA9"
     "2024"},
    {"whitespace references are whitespace", "a&NewLine;b&#13;c&#9;d&#x20;e", "a b c d e"},
    {"in <pre> a line end by reference ends the line; a CR goes",
     "<pre>a&#10;b&#13;c&#x0D;&#x0A;d</pre>", "a\nbc\nd\n"},
    {"the report of an HTML mail program",
     "<div>The current host fingerprint is as follows:</div>\n<div><br></div>\n"
     "<div>&nbsp;&nbsp;&nbsp;&nbsp;AbCd</div>\n<div>&nbsp;&nbsp;&nbsp;&nbsp;MD5Check: "
     "0123</div>",
     "The current host fingerprint is as follows:\n\n"
     "\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0"
     "AbCd\n"
     "\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0"
     "MD5Check: 0123\n"},
    {"an unclosed tag at the end", "a<div class=", "a\n"},
    {"an unclosed comment at the end", "a<!-- b", "a"},
    {"an unclosed script at the end", "a<script>b", "a"},
};

// Line ends depend on what is already on the line. For "a" in one div, a lone <br> in the next and
// "b" in a third, the result is "a\n\nb\n": the <br> ends an empty line, and the </div> after it
// adds no second one.
TEST(HtmlText, TagsAndReferences) {
  for (const HtmlCase& test : kHtmlCases) {
    SCOPED_TRACE(test.note);
    // EXPECT rather than ASSERT, so that a failing row does not keep the rows after it from
    // running.
    EXPECT_EQ(TextFromHtml(test.html), test.text);
  }
}

TEST(HtmlText, EachLineKnowsTheSourceLineItStartsOn) {
  // One entry for each line of the text, plus one for the empty line after the last line end: six
  // line ends here, seven entries. Counting the line ends before a position thus gives a valid
  // index even at the very end of the text.
  std::vector<std::size_t> lines;
  const std::string text = TextFromHtml(
      "<html>\n<head>\n<style>\n</style>\n</head>\n<body>\n<div>a</div>\n<div>b<br>c\n</div>"
      "<!--\n\n-->\n<p>d</p><pre>e\nf</pre>",
      &lines);
  EXPECT_EQ(text, "a\nb\nc\nd\ne\nf\n");
  // Each line starts where its first character stands (lines counted from
  // 0): "a" on 6, "b" and "c" on 7, "d" and "e" on 11 after the comment, "f"
  // on 12; the empty line after </pre> on 12.
  EXPECT_EQ(lines, (std::vector<std::size_t>{6, 7, 7, 11, 11, 12, 12}));
}

// The tag name must be complete: "<html" followed by '>' or whitespace counts, while "<html" at
// the end of the input and "<htmlfoo>" do not. A byte-order mark and whitespace may come first,
// other text may not, and a <head> alone is not enough.
TEST(HtmlText, StartsAsHtmlWhateverTheCaseAndTheBlanksBefore) {
  const struct {
    const char* bytes;
    bool html;
  } cases[] = {
      {"<html xmlns:v=\"urn:schemas-microsoft-com:vml\">", true},
      {"\xEF\xBB\xBF\r\n  <!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", true},
      {"<!doctype html>\n<title>t</title>", true},
      {"<HTML>", true},
      {"<html\n lang=en>", true},
      {"<html", false},
      {"<htmlfoo>", false},
      {"<head><title>t</title></head>", false},
      {"Hostname: desk\n<html>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(StartsAsHtml(c.bytes), c.html);
  }
}

TEST(HtmlText, NamedCharacter) {
  EXPECT_EQ(NamedCharacter("nbsp"), 0xA0u);
  EXPECT_EQ(NamedCharacter("yuml"), 0xFFu);
  // Case cannot be folded or computed: É is é less 0x20, but ÿ is 0xFF and Ÿ is 0x178, outside
  // Latin-1. A name unknown in its exact case gives 0.
  EXPECT_EQ(NamedCharacter("Yuml"), 0x178u);
  EXPECT_EQ(NamedCharacter("NBSP"), 0u);
  EXPECT_EQ(NamedCharacter(""), 0u);
}

}  // namespace
