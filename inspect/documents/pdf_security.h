// PDF's standard security handler (ISO 32000-1 7.6.3, with revision 6 of
// ISO 32000-2): the file key from an empty user password, and the strings
// and streams of each object decrypted with it. A document that opens
// without asking anyone for a password is read; one that needs a password
// is not, and says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How one kind of content (strings, or streams) is encrypted.
enum class PdfCipher { kNone, kRc4, kAes128, kAes256 };

// The encryption dictionary's entries that the handler reads.
struct PdfEncryption {
  int version = 0;               // V
  int revision = 0;              // R
  int key_bits = 40;             // Length
  std::string owner;             // O
  std::string user;              // U
  std::string owner_key;         // OE
  std::string user_key;          // UE
  std::int32_t permissions = 0;  // P
  bool encrypt_metadata = true;
  std::string first_id;  // the trailer's ID, first string
  PdfCipher strings = PdfCipher::kRc4;
  PdfCipher streams = PdfCipher::kRc4;
};

class PdfDecryptor {
 public:
  // The decryptor of a document whose user password is empty; none when
  // the password is not empty, or the handler is one this does not know
  // (`why` says which).
  static std::optional<PdfDecryptor> Open(const PdfEncryption& encryption, std::string& why);

  // The bytes of a string, or a stream's, of object `number` `generation`
  // in clear. AES's padding that does not check out is kept as it is.
  std::string Decrypt(std::string_view bytes, std::uint32_t number, std::uint32_t generation,
                      bool stream) const;

 private:
  PdfDecryptor(std::string key, PdfEncryption encryption)
      : key_(std::move(key)), encryption_(std::move(encryption)) {}
  std::string key_;
  PdfEncryption encryption_;
};
