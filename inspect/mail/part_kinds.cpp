#include "inspect/mail/part_kinds.h"

#include <array>
#include <span>

#include "inspect/mail/field_syntax.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/charset.h"
#include "inspect/text/encoding.h"

namespace {

bool EndsWithAny(std::string_view name, std::span<const std::string_view> endings) {
  for (const std::string_view ending : endings) {
    if (ascii::EndsWithIgnoringCase(name, ending)) {
      return true;
    }
  }
  return false;
}

// What mail programs send as application/octet-stream when they do not
// know a file's type, and what they name by type when they do.
constexpr std::array<std::string_view, 44> kSkippedEndings = {
    // images
    ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tif", ".tiff", ".webp", ".heic", ".ico", ".svg",
    // audio and video
    ".mp3", ".wav", ".ogg", ".m4a", ".flac", ".aac", ".mp4", ".mov", ".avi", ".mkv", ".webm",
    ".wmv",
    // fonts
    ".ttf", ".otf", ".woff", ".woff2",
    // office and PDF documents
    ".pdf", ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".odt", ".ods", ".odp", ".rtf",
    ".vsd", ".vsdx", ".pages", ".numbers", ".key",
    // a detached signature
    ".sig"};

constexpr std::array<std::string_view, 6> kSkippedTypePrefixes = {
    "image/",
    "audio/",
    "video/",
    "font/",
    "application/vnd.openxmlformats-officedocument.",
    "application/vnd.oasis.opendocument."};

constexpr std::array<std::string_view, 20> kSkippedTypes = {
    "application/pdf", "application/msword", "application/rtf", "application/vnd.ms-excel",
    "application/vnd.ms-powerpoint", "application/vnd.visio", "application/vnd.apple.pages",
    "application/vnd.apple.numbers", "application/vnd.apple.keynote", "application/font-woff",
    "application/font-sfnt", "application/x-font-ttf", "application/x-font-otf",
    "application/vnd.ms-fontobject",
    // Detached signatures (multipart/signed): the signed content is a part
    // of its own and is read; the signature holds no text.
    "application/pgp-signature", "application/pkcs7-signature", "application/x-pkcs7-signature",
    // PGP/MIME's version part ("Version: 1"); the encrypted part beside it
    // is named unread.
    "application/pgp-encrypted", "application/pgp-keys",
    // The resource fork beside a Mac file (multipart/appledouble); the file
    // itself is a part of its own.
    "application/applefile"};

constexpr std::array<std::string_view, 14> kArchiveEndings = {
    ".zip",  ".tar", ".gz",  ".tgz", ".taz",   ".bz2", ".tbz",
    ".tbz2", ".xz",  ".txz", ".tz",  ".tar.z", ".z",   ".gzip"};

}  // namespace

bool SkippedByDesign(std::string_view media_type, std::string_view filename) {
  for (const std::string_view type : kSkippedTypes) {
    if (media_type == type) {
      return true;
    }
  }
  for (const std::string_view prefix : kSkippedTypePrefixes) {
    if (media_type.starts_with(prefix)) {
      return true;
    }
  }
  return EndsWithAny(TrimWhitespace(filename), kSkippedEndings);
}

bool NamedLikeArchive(std::string_view filename) {
  return EndsWithAny(TrimWhitespace(filename), kArchiveEndings);
}

bool LooksLikeText(std::string_view bytes) {
  if (ByteOrderMarkOf(bytes) != ByteOrderMark::kNone) {
    return true;
  }
  std::string_view start = bytes.substr(0, 4096);
  for (const char c : start) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') {
      return false;
    }
  }
  // A multi-byte character cut by the end of the start is no fault.
  while (!start.empty() && start.size() < bytes.size() &&
         (static_cast<unsigned char>(start.back()) & 0x80) != 0) {
    start.remove_suffix(1);
  }
  return !bytes.empty() && IsUtf8(start);
}
