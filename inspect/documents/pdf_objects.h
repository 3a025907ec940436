// A PDF file's objects (ISO 32000-1 7.2 to 7.5): its syntax parsed into
// values, the objects found through the cross-reference tables and streams
// (object streams too), or by a scan of the file for "N G obj" when those
// are broken, as readers do, and each stream's bytes decrypted and decoded.
// Every lookup is bounded: references are followed a few steps at most, an
// object being read is never read again inside itself, and every byte
// parsed or decoded is spent from the file's work budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inspect/documents/pdf_security.h"
#include "inspect/text/work_budget.h"

struct PdfObject;
using PdfArray = std::vector<PdfObject>;
using PdfDictionary = std::vector<std::pair<std::string, PdfObject>>;

struct PdfObject {
  enum class Kind {
    kNull,
    kBool,
    kNumber,
    kString,
    kName,
    kArray,
    kDictionary,
    kReference,
    kStream,
    kKeyword
  };
  Kind kind = Kind::kNull;
  double number = 0;  // a number; a boolean is 0 or 1
  std::string text;   // a string's bytes, a name without its slash, a keyword
  std::shared_ptr<const PdfArray> array;
  std::shared_ptr<const PdfDictionary> dictionary;  // a dictionary's, or a stream's
  std::uint32_t reference = 0;  // a reference's object number, or a stream's own
  std::uint32_t generation = 0;
  std::size_t stream_begin = 0;  // a stream's raw bytes in the file (or the object stream)
  std::size_t stream_end = 0;

  bool Is(Kind k) const { return kind == k; }
  // A dictionary's (or stream's) entry; null when there is none.
  const PdfObject& Get(std::string_view key) const;
  std::optional<long long> Integer() const;
  bool IsName(std::string_view name) const { return kind == Kind::kName && text == name; }
};

// Parses PDF's syntax from bytes: objects, and in content streams the
// operators between them (keywords).
class PdfParser {
 public:
  explicit PdfParser(std::string_view bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}
  // The next object, or a keyword; none at the end of the bytes. References
  // ("N G R") are read when `references`.
  std::optional<PdfObject> Next(bool references = true);
  std::size_t at() const { return at_; }
  void Seek(std::size_t at) { at_ = std::min(at, bytes_.size()); }
  void SkipBlanks();
  std::string_view bytes() const { return bytes_; }

 private:
  std::optional<PdfObject> Parse(int depth, bool references);
  std::string_view bytes_;
  std::size_t at_;
};

bool IsPdfBlank(char c);
bool IsPdfDelimiter(char c);

class PdfDocument {
 public:
  // Reads the file's cross-reference sections and trailer, and opens its
  // encryption. `problem` holds why the file cannot be read at all, and
  // `encrypted` whether that is a password.
  PdfDocument(std::string_view bytes, WorkBudget& budget);
  const std::string& problem() const { return problem_; }
  bool encrypted() const { return encrypted_; }
  const PdfObject& trailer() const { return trailer_; }

  // The object a reference stands for (references followed a few steps);
  // other objects as they are.
  PdfObject Resolve(const PdfObject& object);
  // An entry of a dictionary, resolved.
  PdfObject Get(const PdfObject& dictionary, std::string_view key) {
    return Resolve(dictionary.Get(key));
  }

  // A stream's bytes decrypted and decoded. A picture's, or one whose
  // filter is unknown, gives none with `why` saying so ("is a picture",
  // what follows "the stream"); a broken one what came before the break,
  // with `why` set; past the budget or 64 MiB none, with `too_large` set
  // (and `why` WorkBudget::kSpent when it is the budget).
  std::optional<std::string> StreamBytes(const PdfObject& stream, std::string& why,
                                         bool& too_large);
  bool budget_spent() const { return budget_.spent(); }

 private:
  struct Entry {
    int type = 0;             // 1: at an offset; 2: in an object stream
    std::size_t where = 0;    // the offset, or the object stream's number
    std::uint32_t index = 0;  // in the object stream
  };
  struct ObjectStream {
    std::string bytes;
    std::map<std::uint32_t, std::size_t> objects;  // offsets by number
  };

  bool ReadCrossReferences();
  bool ReadSection(std::size_t offset, PdfObject& trailer);
  bool ReadTable(PdfParser& parser, PdfObject& trailer);
  bool ReadStreamSection(const PdfObject& stream);
  void Scan();
  void FindTrailer();
  std::optional<PdfObject> ObjectAt(std::size_t offset, std::uint32_t number);
  std::optional<PdfObject> InObjectStream(std::uint32_t stream, std::uint32_t number);
  PdfObject Load(std::uint32_t number);
  std::size_t StreamEnd(std::size_t begin, std::size_t claimed);
  void Decrypt(PdfObject& object, std::uint32_t number, std::uint32_t generation, int depth);
  void OpenEncryption();

  std::string_view bytes_;
  WorkBudget& budget_;
  std::map<std::uint32_t, Entry> entries_;
  std::map<std::uint32_t, std::size_t> scanned_;
  bool scanned_done_ = false;
  std::vector<std::size_t> stream_ends_;
  bool stream_ends_found_ = false;
  std::map<std::uint32_t, PdfObject> cache_;
  std::set<std::uint32_t> loading_;
  std::map<std::uint32_t, std::shared_ptr<ObjectStream>> object_streams_;
  std::optional<PdfDecryptor> decryptor_;
  std::uint32_t encrypt_number_ = 0;
  PdfObject trailer_;
  std::string problem_;
  bool encrypted_ = false;
};
