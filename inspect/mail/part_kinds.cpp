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
// know a file's type, and what they name by type when they do: kinds that
// hold no typed text by their nature.
constexpr std::array<std::string_view, 28> kSkippedEndings = {
    // images
    ".jpg", ".jpeg", ".png", ".gif", ".bmp", ".tif", ".tiff", ".webp", ".heic", ".ico", ".svg",
    // audio and video
    ".mp3", ".wav", ".ogg", ".m4a", ".flac", ".aac", ".mp4", ".mov", ".avi", ".mkv", ".webm",
    ".wmv",
    // fonts
    ".ttf", ".otf", ".woff", ".woff2",
    // a detached signature
    ".sig"};

constexpr std::array<std::string_view, 4> kSkippedTypePrefixes = {"image/", "audio/", "video/",
                                                                  "font/"};

constexpr std::array<std::string_view, 5> kFontTypes = {
    "application/font-woff", "application/font-sfnt", "application/x-font-ttf",
    "application/x-font-otf", "application/vnd.ms-fontobject"};

constexpr std::array<std::string_view, 6> kNoTextTypes = {
    // Detached signatures (multipart/signed): the signed content is a part
    // of its own and is read; the signature holds no text.
    "application/pgp-signature", "application/pkcs7-signature", "application/x-pkcs7-signature",
    // PGP/MIME's version part ("Version: 1"); the encrypted part beside it
    // is named unread.
    "application/pgp-encrypted", "application/pgp-keys",
    // The resource fork beside a Mac file (multipart/appledouble); the file
    // itself is a part of its own.
    "application/applefile"};

// Documents a licensee may type a report into (a request form) and that
// the tool does not read yet: named, never passed over.
constexpr std::array<std::string_view, 20> kDocumentEndings = {
    ".pdf",  ".doc", ".docx", ".docm", ".dot", ".dotx", ".xls",   ".xlsx",    ".xlsm", ".ppt",
    ".pptx", ".odt", ".ods",  ".odp",  ".vsd", ".vsdx", ".pages", ".numbers", ".key",  ".ott"};

constexpr std::array<std::string_view, 5> kDocumentTypePrefixes = {
    "application/vnd.openxmlformats-officedocument.", "application/vnd.oasis.opendocument.",
    "application/vnd.ms-word.", "application/vnd.ms-excel.", "application/vnd.ms-powerpoint."};

constexpr std::array<std::string_view, 9> kDocumentTypes = {"application/pdf",
                                                            "application/x-pdf",
                                                            "application/msword",
                                                            "application/vnd.ms-excel",
                                                            "application/vnd.ms-powerpoint",
                                                            "application/vnd.visio",
                                                            "application/vnd.apple.pages",
                                                            "application/vnd.apple.numbers",
                                                            "application/vnd.apple.keynote"};

constexpr std::array<std::string_view, 3> kRtfTypes = {"application/rtf", "application/x-rtf",
                                                       "text/rtf"};
constexpr std::array<std::string_view, 1> kRtfEndings = {".rtf"};

bool IsAny(std::string_view media_type, std::span<const std::string_view> types) {
  for (const std::string_view type : types) {
    if (media_type == type) {
      return true;
    }
  }
  return false;
}

bool StartsWithAny(std::string_view media_type, std::span<const std::string_view> prefixes) {
  for (const std::string_view prefix : prefixes) {
    if (media_type.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

constexpr std::array<std::string_view, 14> kArchiveEndings = {
    ".zip",  ".tar", ".gz",  ".tgz", ".taz",   ".bz2", ".tbz",
    ".tbz2", ".xz",  ".txz", ".tz",  ".tar.z", ".z",   ".gzip"};

}  // namespace

bool SkippedByDesign(std::string_view media_type, std::string_view filename) {
  return IsAny(media_type, kFontTypes) || HoldsNoTextByNature(media_type) ||
         StartsWithAny(media_type, kSkippedTypePrefixes) ||
         EndsWithAny(TrimWhitespace(filename), kSkippedEndings);
}

bool HoldsNoTextByNature(std::string_view media_type) {
  return IsAny(media_type, kNoTextTypes);
}

bool DocumentNotRead(std::string_view media_type, std::string_view filename) {
  return IsAny(media_type, kDocumentTypes) || StartsWithAny(media_type, kDocumentTypePrefixes) ||
         EndsWithAny(TrimWhitespace(filename), kDocumentEndings);
}

bool IsRtfDocument(std::string_view media_type, std::string_view filename) {
  return IsAny(media_type, kRtfTypes) || EndsWithAny(TrimWhitespace(filename), kRtfEndings);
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
