#include "inspect/mail/transfer_decoding.h"

#include <openssl/evp.h>

#include <algorithm>
#include <new>

#include "base/ascii.h"
#include "inspect/mail/field_syntax.h"
#include "inspect/text/ascii_text.h"

namespace {

// The most characters the EVP decoder keeps between calls: one block of 64
// (its context's buffer holds 80).
constexpr std::size_t kHeldCharacters = 80;

}  // namespace

struct Base64Decoder::Context {
  struct Free {
    void operator()(EVP_ENCODE_CTX* context) const { EVP_ENCODE_CTX_free(context); }
  };
  std::unique_ptr<EVP_ENCODE_CTX, Free> evp;
};

Base64Decoder::Base64Decoder() : context_(std::make_unique<Context>()) {
  context_->evp.reset(EVP_ENCODE_CTX_new());
  if (!context_->evp) {
    throw std::bad_alloc();
  }
  EVP_DecodeInit(context_->evp.get());
}

Base64Decoder::~Base64Decoder() = default;

void Base64Decoder::Reset() {
  EVP_DecodeInit(context_->evp.get());
  failed_ = false;
  ended_ = false;
  group_ = 0;
}

bool Base64Decoder::Update(std::string_view encoded, std::string& out) {
  // The decoder takes an int length: long input goes in slices.
  constexpr std::size_t kSlice = std::size_t{1} << 20;
  // The EVP decoder takes '-' for the end of the data and drops what
  // follows it without a word; in MIME base64 it is junk like any other.
  if (encoded.find('-') != std::string_view::npos) {
    failed_ = true;
  }
  // After the padding, only more padding and whitespace may come; the EVP
  // decoder checks that within one call, not across calls.
  if (ended_ && encoded.find_first_not_of("= \t\r\n") != std::string_view::npos) {
    failed_ = true;
  }
  // Where the last group stands, for Final to pad it: the decoder skips
  // whitespace and takes every other character into a group.
  std::size_t characters = 0;
  for (const char c : encoded) {
    characters += c == ' ' || c == '\t' || c == '\r' || c == '\n' ? 0 : 1;
  }
  group_ = (group_ + characters) % 4;
  while (!failed_ && !encoded.empty()) {
    const std::string_view slice = encoded.substr(0, kSlice);
    encoded.remove_prefix(slice.size());
    // The decoder keeps up to one block of 64 characters from the calls
    // before and writes whole blocks, three bytes for every four characters,
    // those kept included. It writes into `out` unchecked: the room must be
    // there.
    const std::size_t old_size = out.size();
    out.resize(old_size + (kHeldCharacters + slice.size()) / 4 * 3 + 3);
    int written = 0;
    const int result = EVP_DecodeUpdate(
        context_->evp.get(), reinterpret_cast<unsigned char*>(out.data() + old_size), &written,
        reinterpret_cast<const unsigned char*>(slice.data()), static_cast<int>(slice.size()));
    out.resize(old_size + static_cast<std::size_t>(written > 0 ? written : 0));
    failed_ = result < 0;
    ended_ = ended_ || result == 0;
  }
  return !failed_;
}

bool Base64Decoder::Final(std::string& out) {
  if (failed_) {
    return false;
  }
  if (group_ == 1) {
    failed_ = true;  // six bits: no byte
    return false;
  }
  if (group_ > 1 && !Update(std::string_view("==").substr(0, 4 - group_), out)) {
    return false;  // the lost padding
  }
  const std::size_t old_size = out.size();
  out.resize(old_size + kHeldCharacters / 4 * 3 + 3);  // what the decoder kept
  int written = 0;
  const int result = EVP_DecodeFinal(
      context_->evp.get(), reinterpret_cast<unsigned char*>(out.data() + old_size), &written);
  out.resize(old_size + static_cast<std::size_t>(written > 0 ? written : 0));
  failed_ = result < 0;
  return !failed_;
}

int HexByteAt(std::string_view text, std::size_t at) {
  if (at >= text.size() || text.size() - at < 2) {
    return -1;
  }
  const int high = ascii::HexDigitValue(text[at]);
  const int low = ascii::HexDigitValue(text[at + 1]);
  return high >= 0 && low >= 0 ? high * 16 + low : -1;
}

bool AppendQuotedPrintableLine(std::string_view line, std::string& out) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  const bool soft = !line.empty() && line.back() == '=';
  if (soft) {
    line.remove_suffix(1);
  }
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t equals = line.find('=', at);
    if (equals == std::string_view::npos) {
      out.append(line.substr(at));
      break;
    }
    out.append(line.substr(at, equals - at));
    const int byte = HexByteAt(line, equals + 1);
    if (byte >= 0) {
      out.push_back(static_cast<char>(byte));
      at = equals + 3;
    } else {
      out.push_back('=');
      at = equals + 1;
    }
  }
  return soft;
}

namespace {

// The encoding's name in a Content-Transfer-Encoding value: the first word
// once RFC 822 comments ("base64 (sent by X)", nested, with quoted pairs)
// and blanks are passed over, as mail programs read it.
std::string_view EncodingName(std::string_view value) {
  const std::size_t at = SkipBlanksAndComments(value, 0);
  const std::size_t end = value.find_first_of(" \t\r\n(;", at);
  return value.substr(at, end == std::string_view::npos ? end : end - at);
}

}  // namespace

bool IsIdentityEncoding(std::string_view value) {
  const std::string_view name = EncodingName(value);
  return name.empty() || ascii::EqualsIgnoringCase(name, "7bit") ||
         ascii::EqualsIgnoringCase(name, "8bit") || ascii::EqualsIgnoringCase(name, "binary");
}

TransferEncoding TransferEncodingNamed(std::string_view value) {
  const std::string_view name = EncodingName(value);
  if (ascii::EqualsIgnoringCase(name, "base64")) {
    return TransferEncoding::kBase64;
  }
  if (ascii::EqualsIgnoringCase(name, "quoted-printable")) {
    return TransferEncoding::kQuotedPrintable;
  }
  return TransferEncoding::kIdentity;
}

BodyDecoder::Result BodyDecoder::Line(std::string_view text, bool starts, bool ends,
                                      std::size_t file_line, std::size_t largest,
                                      Base64Decoder& base64) {
  if (starts && !started_) {
    started_ = true;
    first_line_ = file_line;
    line_files_->assign(1, file_line);
  }
  switch (encoding_) {
    case TransferEncoding::kBase64:
      if (!base64.Update(text, *decoded_)) {
        return Result::kBadBase64;
      }
      break;
    case TransferEncoding::kIdentity:
      if (starts) {
        PendingLineEnd(file_line);
      }
      decoded_->append(text);
      line_end_pending_ = ends;
      break;
    case TransferEncoding::kQuotedPrintable:
      if (starts) {
        PendingLineEnd(file_line);
        line_->clear();
      }
      if (!ends || !line_->empty()) {
        line_->append(text);
        if (line_->size() > 3 * largest + 3) {
          return Result::kTooLarge;
        }
        if (!ends) {
          return Result::kGoing;
        }
        text = *line_;
      }
      {
        const std::size_t before = decoded_->size();
        const bool soft = AppendQuotedPrintableLine(text, *decoded_);
        line_end_pending_ = !soft;
        // Encoded line ends (=0A) start lines on this same file line.
        for (std::size_t at = decoded_->find('\n', before); at != std::string::npos;
             at = decoded_->find('\n', at + 1)) {
          line_files_->push_back(file_line);
        }
      }
      break;
  }
  return decoded_->size() > largest ? Result::kTooLarge : Result::kGoing;
}

void BodyDecoder::DropFront(std::size_t bytes) {
  bytes = std::min(bytes, decoded_->size());
  if (encoding_ != TransferEncoding::kBase64 && !line_files_->empty()) {
    // One file line for each decoded line: line_files_ holds one more
    // entry than the line feeds dropped, the line after the last of them.
    const auto line_feeds = static_cast<std::ptrdiff_t>(std::count(
        decoded_->begin(), decoded_->begin() + static_cast<std::ptrdiff_t>(bytes), '\n'));
    line_files_->erase(
        line_files_->begin(),
        line_files_->begin() +
            std::min(line_feeds, static_cast<std::ptrdiff_t>(line_files_->size()) - 1));
  }
  decoded_->erase(0, bytes);
}

bool BodyDecoder::Final(Base64Decoder& base64) {
  return encoding_ != TransferEncoding::kBase64 || base64.Final(*decoded_);
}
