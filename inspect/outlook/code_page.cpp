#include "inspect/outlook/code_page.h"

Charset CharsetOfCodePage(std::uint32_t code_page) {
  switch (code_page) {
    case 1252:
      return Charset::kWindows1252;
    case 28591:
      return Charset::kLatin1;
    case 20127:
      return Charset::kAscii;
    case 65001:
      return Charset::kUtf8;
    case 1200:
      return Charset::kUtf16Le;
    case 1201:
      return Charset::kUtf16Be;
    case 12000:
    case 12001:
    case 37:
    case 500:
    case 875:
    case 1026:
    case 1047:
    case 1140:
      return Charset::kAsciiIncompatible;
    default:
      return Charset::kOther;
  }
}

void AppendCodePage(std::string& out, std::string_view bytes, std::uint32_t code_page) {
  AppendAsUtf8(out, bytes, CharsetOfCodePage(code_page));
}
