// The deprecated one-shot MD5 interface is what the check digest has always
// been computed with; it needs no library initialisation and so loads no
// OpenSSL configuration file.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <openssl/md5.h>

#include <array>
#include <string>
#include <string_view>

#include "base/hex.h"
#include "fingerprint/fingerprint.h"

namespace {

std::array<unsigned char, MD5_DIGEST_LENGTH> Md5Of(std::string_view text) {
  std::array<unsigned char, MD5_DIGEST_LENGTH> digest{};
  MD5_CTX context;
  MD5_Init(&context);
  MD5_Update(&context, text.data(), text.size());
  MD5_Final(digest.data(), &context);
  return digest;
}

}  // namespace

std::string ComputeMd5Check(std::string_view text) {
  return HexLower(Md5Of(text));
}

bool MatchesMd5Check(std::string_view text, std::string_view digits) {
  return EqualsHexLower(Md5Of(text), digits);
}
