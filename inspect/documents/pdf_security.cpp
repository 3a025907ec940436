/*
 * Derives a PDF's file key from the empty user password and decrypts strings and streams with it.
 * PdfDecryptor::Open picks the derivation by revision: MD5 and RC4 for 2 to 4, SHA-2 and AES for 5
 * and 6. Both check the result against U before a key is returned. Decrypt then mixes the object's
 * number and generation into that key, except for AES-256, and runs the cipher set for strings or
 * for streams. Digest and AesCbc report failure as an empty string.
 */
#include "inspect/documents/pdf_security.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace {

// The 32 bytes a password shorter than 32 is padded with (Algorithm 2).
constexpr std::string_view kPadding(
    "\x28\xBF\x4E\x5E\x4E\x75\x8A\x41\x64\x00\x4E\x56\xFF\xFA\x01\x08"
    "\x2E\x2E\x00\xB6\xD0\x68\x3E\x80\x2F\x0C\xA9\xFE\x64\x53\x69\x7A",
    32);

std::string Digest(const EVP_MD* md, std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, md, nullptr) != 1) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

std::string Md5(std::string_view bytes) {
  return Digest(EVP_md5(), bytes);
}

// RC4 is written here: OpenSSL 3 keeps it in its legacy provider, which the
// program does not load.
std::string Rc4(std::string_view key, std::string_view bytes) {
  std::array<unsigned char, 256> s{};
  for (std::size_t i = 0; i < 256; ++i) {
    s[i] = static_cast<unsigned char>(i);
  }
  // The key schedule below takes i % key.size(), which would divide by zero for an empty key.
  if (key.empty()) {
    return std::string(bytes);
  }
  unsigned j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
    std::swap(s[i], s[j]);
  }
  std::string out(bytes);
  unsigned a = 0;
  unsigned b = 0;
  for (char& c : out) {
    a = (a + 1) & 0xFF;
    b = (b + s[a]) & 0xFF;
    std::swap(s[a], s[b]);
    // XOR with the keystream undoes itself, so one function serves both Rc4EraKey, which encrypts,
    // and Decrypt.
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[a] + s[b]) & 0xFF]);
  }
  return out;
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// AES in CBC mode without padding of `bytes` (a multiple of 16), with the
// key's size choosing AES-128 or AES-256; empty on failure.
std::string AesCbc(std::string_view key, std::string_view iv, std::string_view bytes,
                   bool encrypt) {
  // OpenSSL reads as many key bytes as the cipher needs and 16 of the vector without knowing their
  // sizes, so the caller must pass a key of 16 or 32 bytes and a full vector.
  const EVP_CIPHER* cipher = key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  // The 1 GiB limit keeps the size within the int that EVP_CipherUpdate takes.
  if (!context || bytes.size() % 16 != 0 || bytes.size() > (std::size_t{1} << 30) ||
      EVP_CipherInit_ex(context.get(), cipher, nullptr,
                        reinterpret_cast<const unsigned char*>(key.data()),
                        reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
    return {};
  }
  std::string out(bytes.size() + 16, '\0');
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<int>(bytes.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                         &last) != 1) {
    return {};
  }
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

std::string Fixed(std::string_view bytes, std::size_t size) {
  std::string out(bytes.substr(0, size));
  out.resize(size, '\0');
  return out;
}

// Lowest byte first, with higher bytes cut off: 258 in 3 bytes is 02 01 00.
std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  return out;
}

// Revisions 2 to 4: the file key from the empty password (Algorithm 2),
// checked against U (Algorithms 4 and 5).
std::optional<std::string> Rc4EraKey(const PdfEncryption& e) {
  // Revision 2 is fixed at 40 bits. For the others the clamp gives 5 to 16 bytes, so a Length of
  // 256 still yields 16, the size of an MD5.
  const std::size_t length =
      e.revision == 2 ? 5 : static_cast<std::size_t>(std::clamp(e.key_bits, 40, 128) / 8);
  std::string input(kPadding);
  input += Fixed(e.owner, 32);
  input += LittleEndian(static_cast<std::uint32_t>(e.permissions), 4);
  input += e.first_id;
  if (e.revision >= 4 && !e.encrypt_metadata) {
    input += std::string(4, '\xFF');
  }
  std::string key = Md5(input).substr(0, length);
  if (e.revision >= 3) {
    for (int i = 0; i < 50; ++i) {
      key = Md5(key).substr(0, length);
    }
  }
  if (e.revision == 2) {
    if (Rc4(key, kPadding) != Fixed(e.user, 32)) {
      return std::nullopt;
    }
    return key;
  }
  // From revision 3 on, U holds a hash of the padding and ID encrypted 20 times: once with the
  // key, then with the key's bytes each XORed with 1, 2 and so on to 19.
  std::string check = Rc4(key, Md5(std::string(kPadding) + e.first_id));
  for (int i = 1; i <= 19; ++i) {
    std::string round = key;
    for (char& c : round) {
      c = static_cast<char>(c ^ i);
    }
    check = Rc4(round, check);
  }
  // Only the first 16 bytes of U carry the check; the rest is filler, so comparing 32 would refuse
  // good files.
  if (e.user.size() < 16 || check.substr(0, 16) != e.user.substr(0, 16)) {
    return std::nullopt;
  }
  return key;
}

// Revision 6's hash of a password (ISO 32000-2, Algorithm 2.B), for the
// user password: no user key bytes are hashed in.
std::string HashR6(std::string_view password, std::string_view salt) {
  std::string k = Digest(EVP_sha256(), std::string(password) + std::string(salt));
  for (int round = 0;; ++round) {
    std::string k1;
    const std::string once = std::string(password) + k;
    k1.reserve(once.size() * 64);
    for (int i = 0; i < 64; ++i) {
      k1 += once;
    }
    // The 64 copies make k1 a whole number of blocks whatever the length of k, which is 32, 48 or
    // 64 bytes.
    const std::string e = AesCbc(k.substr(0, 16), k.substr(16, 16), k1, true);
    if (e.size() < 16) {
      return {};
    }
    // 256 leaves 1 when divided by 3, so the sum has the same remainder as the 16 bytes read as
    // one big number. A sum of 1000 leaves 1 and picks SHA-384.
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) {
      sum += static_cast<unsigned char>(e[static_cast<std::size_t>(i)]);
    }
    const EVP_MD* md = sum % 3 == 0 ? EVP_sha256() : sum % 3 == 1 ? EVP_sha384() : EVP_sha512();
    k = Digest(md, e);
    // Rounds count from 0, so at least 64 run. Round 63 stops if the last byte is at most 32,
    // round 64 if at most 33; by round 286 the bound is 255 and the loop must end.
    if (round >= 63 && static_cast<unsigned char>(e.back()) <= round - 31) {
      break;
    }
  }
  return k.substr(0, 32);
}

// Revisions 5 and 6: the empty user password checked against U's hash,
// and the file key decrypted from UE (Algorithms 2.A and 11).
std::optional<std::string> AesEraKey(const PdfEncryption& e) {
  // U is a 32-byte hash, an 8-byte salt for checking it and an 8-byte salt for the key; this keeps
  // the substr calls below in range.
  if (e.user.size() < 48 || e.user_key.size() < 32) {
    return std::nullopt;
  }
  const std::string_view user(e.user);
  auto hash = [&](std::string_view salt) {
    return e.revision == 5 ? Digest(EVP_sha256(), salt) : HashR6("", salt);
  };
  if (hash(user.substr(32, 8)) != user.substr(0, 32)) {
    return std::nullopt;
  }
  const std::string key = AesCbc(hash(user.substr(40, 8)), std::string(16, '\0'),
                                 std::string_view(e.user_key).substr(0, 32), false);
  if (key.size() != 32) {
    return std::nullopt;
  }
  return key;
}

}  // namespace

std::optional<PdfDecryptor> PdfDecryptor::Open(const PdfEncryption& encryption, std::string& why) {
  std::optional<std::string> key;
  if (encryption.revision >= 2 && encryption.revision <= 4 && encryption.version <= 4) {
    key = Rc4EraKey(encryption);
  } else if ((encryption.revision == 5 || encryption.revision == 6) && encryption.version == 5) {
    key = AesEraKey(encryption);
  } else {
    why = "its encryption (V " + std::to_string(encryption.version) + ", R " +
          std::to_string(encryption.revision) + ") is not the standard handler's";
    return std::nullopt;
  }
  if (!key) {
    why = "it is encrypted with a password";
    return std::nullopt;
  }
  return PdfDecryptor(std::move(*key), encryption);
}

std::string PdfDecryptor::Decrypt(std::string_view bytes, std::uint32_t number,
                                  std::uint32_t generation, bool stream) const {
  const PdfCipher cipher = stream ? encryption_.streams : encryption_.strings;
  if (cipher == PdfCipher::kNone) {
    return std::string(bytes);
  }
  std::string key = key_;
  if (cipher != PdfCipher::kAes256) {
    // Algorithm 1: a key of each object's own.
    std::string input = key_ + LittleEndian(number, 3) + LittleEndian(generation, 2);
    if (cipher == PdfCipher::kAes128) {
      input += "sAlT";
    }
    // Five bytes more than the file key, up to MD5's 16: a 5-byte key gives 10, a 16-byte key
    // stays at 16.
    key = Md5(input).substr(0, std::min<std::size_t>(key_.size() + 5, 16));
  }
  if (cipher == PdfCipher::kRc4) {
    return Rc4(key, bytes);
  }
  if (bytes.size() < 32) {
    return {};
  }
  // The first block is the initial vector; a partial last block is dropped.
  const std::size_t whole = (bytes.size() - 16) / 16 * 16;
  // AesCbc needs 16 or 32 bytes, so a 10-byte key from a 5-byte file key is filled up with zeros.
  if (key.size() != 16 && key.size() != 32) {
    key = Fixed(key, 16);
  }
  const std::string out = AesCbc(key, bytes.substr(0, 16), bytes.substr(16, whole), false);
  std::size_t keep = out.size();
  if (keep > 0) {
    // The last byte says how many bytes are padding: 32 bytes ending in 5 keep 27. A value outside
    // 1 to 16 leaves the output whole.
    const auto pad = static_cast<unsigned char>(out[keep - 1]);
    if (pad >= 1 && pad <= 16 && pad <= keep) {
      keep -= pad;
    }
  }
  return std::string(std::string_view(out).substr(0, keep));
}
