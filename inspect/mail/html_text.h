// The text of an HTML mail part as its reader sees it in the mail program:
// what a licensee pasted into an HTML mail comes back as lines of text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text of `html` (UTF-8): tags dropped, together with the content of
// <head>, <script>, <style>, <title> and comments; <br>, and the opening and
// closing tags of blocks (<p>, <div>, <tr>, <li>, headings, ...), end lines,
// without making empty lines between blocks; source line ends are spaces
// except inside <pre>; spaces and tabs at the start of a line are dropped, as
// a browser shows them; character references (&amp;, &nbsp;, &#160;,
// &#xA0;) become their UTF-8 characters. The result ends lines with LF.
//
// source_lines, when given, receives for each line of the result the line of
// `html` (counted from 0, lines ended by LF) on which it starts.
std::string TextFromHtml(std::string_view html, std::vector<std::size_t>* source_lines = nullptr);

// Whether `bytes` start as an HTML document does, whatever its name or
// declared type: after a UTF-8 byte-order mark and blanks, "<!DOCTYPE html"
// or an "<html" tag, in any case (a page a mail program saved: Outlook's
// "Save as HTML" begins "<html xmlns:v=...>").
bool StartsAsHtml(std::string_view bytes);

// The character a named reference (without '&' and ';') stands for, or 0.
char32_t NamedCharacter(std::string_view name);
