/*
 * Undoes the compression and text encodings of PDF streams, one filter per call. PdfDecode picks a
 * decoder by the filter's name; the decoder gathers its result in an Output, which holds it under
 * kLargestPdfStream and charges it to the caller's WorkBudget. Flate and LZW results then go
 * through Unpredict, which undoes the row differences and, where it rewrites the bytes, charges
 * the same budget again. A decoder that meets bad data still hands back what it made before that
 * point, with the outcome beside it.
 */
#include "inspect/documents/pdf_filters.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Output written a piece at a time, each piece spent from the budget first.
class Output {
 public:
  explicit Output(WorkBudget& budget) : budget_(budget) {}
  // A piece is taken whole or not at all, and one refused for its size spends no budget, since
  // that check comes first.
  bool Add(std::string_view bytes) {
    if (out_.size() + bytes.size() > kLargestPdfStream || !budget_.Spend(bytes.size())) {
      full_ = true;
      return false;
    }
    out_.append(bytes);
    return true;
  }
  bool Add(char c) { return Add(std::string_view(&c, 1)); }
  // full_ outranks the outcome passed in, so a decoder may report a failed Add as kBroken, or
  // ignore it on its last byte, and the caller still sees kTooLarge.
  PdfFiltered Done(PdfFilterOutcome outcome) {
    return {std::move(out_), full_ ? PdfFilterOutcome::kTooLarge : outcome};
  }

 private:
  WorkBudget& budget_;
  std::string out_;
  bool full_ = false;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

struct InflateEnd {
  void operator()(z_stream* stream) const { inflateEnd(stream); }
};

PdfFiltered Inflate(std::string_view bytes, WorkBudget& budget) {
  Output out(budget);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    return out.Done(PdfFilterOutcome::kBroken);
  }
  // Made only once inflateInit has succeeded; from here each return frees zlib's state, while the
  // struct itself stays on the stack.
  std::unique_ptr<z_stream, InflateEnd> owner(&stream);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
  std::array<char, 64 * 1024> chunk{};
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = chunk.size() - stream.avail_out;
    // Output is taken before the status is judged, so bytes made by the very call that ends or
    // fails are kept.
    if (made > 0 && !out.Add(std::string_view(chunk.data(), made))) {
      return out.Done(PdfFilterOutcome::kTooLarge);
    }
    if (status == Z_STREAM_END) {
      return out.Done(PdfFilterOutcome::kDone);
    }
    if (status != Z_OK || (made == 0 && stream.avail_in == 0)) {
      // Writers often end a stream without its checksum: what came is kept.
      return out.Done(status == Z_BUF_ERROR && stream.avail_in == 0 ? PdfFilterOutcome::kDone
                                                                    : PdfFilterOutcome::kBroken);
    }
  }
}

PdfFiltered AsciiHex(std::string_view bytes, WorkBudget& budget) {
  Output out(budget);
  // The first digit of a pair while it waits for the second, or -1 when none waits.
  int high = -1;
  for (char c : bytes) {
    if (c == '>') {
      break;
    }
    if (IsBlank(c)) {
      continue;
    }
    const int value = PdfHexDigit(c);
    if (value < 0) {
      return out.Done(PdfFilterOutcome::kBroken);
    }
    if (high < 0) {
      high = value;
    } else if (!out.Add(static_cast<char>(high << 4 | value))) {
      return out.Done(PdfFilterOutcome::kTooLarge);
    } else {
      high = -1;
    }
  }
  // An odd last digit is the high half of a byte whose low half is 0: "4A5>" gives 0x4A, 0x50.
  if (high >= 0) {
    out.Add(static_cast<char>(high << 4));
  }
  return out.Done(PdfFilterOutcome::kDone);
}

PdfFiltered Ascii85(std::string_view bytes, WorkBudget& budget) {
  Output out(budget);
  // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold, so the sum is kept in 64
  // and flush refuses a group over 0xFFFFFFFF.
  std::uint64_t group = 0;
  int count = 0;
  // Writes n digits as n - 1 bytes, filling the missing digits with 84, the highest, so the kept
  // bytes are not rounded down. "5l" is 20 and 75; filled up it makes 1090685999, whose top byte
  // is 65, "A".
  auto flush = [&](int n) {
    for (int i = n; i < 5; ++i) {
      group = group * 85 + 84;
    }
    const std::array<char, 4> four{static_cast<char>(group >> 24), static_cast<char>(group >> 16),
                                   static_cast<char>(group >> 8), static_cast<char>(group)};
    return group <= 0xFFFFFFFFu &&
           out.Add(std::string_view(four.data(), static_cast<std::size_t>(n - 1)));
  };
  std::size_t i = 0;
  // Left in place, '<' would count as a digit and '~' would end the data at once.
  if (bytes.substr(0, 2) == "<~") {
    i = 2;
  }
  for (; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '~') {
      break;
    }
    if (IsBlank(c)) {
      continue;
    }
    // 'z' stands for four zero bytes only between groups; inside one it fails the range check
    // below.
    if (c == 'z' && count == 0) {
      if (!out.Add(std::string_view("\0\0\0\0", 4))) {
        return out.Done(PdfFilterOutcome::kTooLarge);
      }
      continue;
    }
    if (c < '!' || c > 'u') {
      return out.Done(PdfFilterOutcome::kBroken);
    }
    group = group * 85 + static_cast<std::uint64_t>(c - '!');
    if (++count == 5) {
      if (!flush(5)) {
        return out.Done(PdfFilterOutcome::kBroken);
      }
      group = 0;
      count = 0;
    }
  }
  if (count > 1 && !flush(count)) {
    return out.Done(PdfFilterOutcome::kBroken);
  }
  // A lone last digit cannot make a byte, so it counts as broken.
  return out.Done(count == 1 ? PdfFilterOutcome::kBroken : PdfFilterOutcome::kDone);
}

PdfFiltered RunLength(std::string_view bytes, WorkBudget& budget) {
  Output out(budget);
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto length = static_cast<unsigned char>(bytes[i++]);
    if (length == 128) {
      return out.Done(PdfFilterOutcome::kDone);
    }
    if (length < 128) {
      // Lengths 0 to 127 copy the next length + 1 bytes, cut to what is left of the input.
      const std::size_t n = std::min<std::size_t>(length + 1u, bytes.size() - i);
      if (!out.Add(bytes.substr(i, n))) {
        return out.Done(PdfFilterOutcome::kTooLarge);
      }
      i += n;
    } else if (i < bytes.size()) {
      // Lengths 129 to 255 repeat one byte 257 - length times: 254 gives three copies.
      if (!out.Add(std::string(257u - length, bytes[i++]))) {
        return out.Done(PdfFilterOutcome::kTooLarge);
      }
    }
  }
  return out.Done(PdfFilterOutcome::kDone);
}

PdfFiltered Lzw(std::string_view bytes, int early_change, WorkBudget& budget) {
  Output out(budget);
  // Each entry: the index of its prefix and its last byte; the table holds
  // at most 4096 entries, so an entry is made of at most 4096 bytes.
  std::vector<std::pair<int, char>> table;
  table.reserve(4096);
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < 256; ++i) {
      table.emplace_back(-1, static_cast<char>(i));
    }
    table.emplace_back(-1, '\0');  // 256: clear
    table.emplace_back(-1, '\0');  // 257: end
  };
  // Follows the prefixes back to a single byte, whose prefix is -1, so the bytes come last to
  // first and are reversed.
  auto spell = [&](int code) {
    std::string s;
    while (code >= 0) {
      s.push_back(table[static_cast<std::size_t>(code)].second);
      code = table[static_cast<std::size_t>(code)].first;
    }
    return std::string(s.rbegin(), s.rend());
  };
  reset();
  int width = 9;
  int previous = -1;
  std::uint32_t buffer = 0;
  int held = 0;
  for (char c : bytes) {
    // Fewer than 12 bits are left over from the byte before, so 32 bits are enough; codes already
    // read are masked off.
    buffer = (buffer << 8) | static_cast<unsigned char>(c);
    held += 8;
    while (held >= width) {
      const int code = static_cast<int>((buffer >> (held - width)) & ((1u << width) - 1));
      held -= width;
      if (code == 256) {
        reset();
        width = 9;
        previous = -1;
        continue;
      }
      if (code == 257) {
        return out.Done(PdfFilterOutcome::kDone);
      }
      std::string entry;
      if (code < static_cast<int>(table.size()) && (code < 256 || code > 257)) {
        entry = spell(code);
      } else if (code == static_cast<int>(table.size()) && previous >= 0) {
        entry = spell(previous);
        entry.push_back(entry.front());
      } else {
        return out.Done(PdfFilterOutcome::kBroken);
      }
      if (!out.Add(entry)) {
        return out.Done(PdfFilterOutcome::kTooLarge);
      }
      // The first code after a reset has no previous one and adds nothing. A full table stays as
      // it is until a clear code.
      if (previous >= 0 && table.size() < 4096) {
        table.emplace_back(previous, entry.front());
      }
      previous = code;
      // With early_change 1 codes widen to 10 bits at 511 entries, with 0 at 512.
      const int next = static_cast<int>(table.size()) + early_change;
      width = next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
    }
  }
  return out.Done(PdfFilterOutcome::kDone);
}

// PNG's predictors, a filter type byte before each row (the xref streams'
// usual Predictor 12), and TIFF's predictor 2 of 8-bit components.
PdfFiltered Unpredict(PdfFiltered in, const PdfPredictor& p, WorkBudget& budget) {
  // Broken input is still worked on, and its outcome is passed along at the end.
  if (p.predictor <= 1 || in.outcome == PdfFilterOutcome::kTooLarge) {
    return in;
  }
  // The clamps keep a row at least one byte long, so the loops below move forward. Three 8-bit
  // colors in 4 columns make a 12-byte row and a 3-byte pixel.
  const long long bits_per_pixel =
      static_cast<long long>(std::clamp(p.colors, 1, 32)) * std::clamp(p.bits, 1, 16);
  const long long row_bits = bits_per_pixel * std::clamp(p.columns, 1, 1 << 24);
  const auto row = static_cast<std::size_t>((row_bits + 7) / 8);
  const auto pixel = static_cast<std::size_t>(std::max<long long>(1, (bits_per_pixel + 7) / 8));
  Output out(budget);
  const std::string& data = in.bytes;
  if (p.predictor == 2) {
    if (p.bits != 8) {
      return out.Done(PdfFilterOutcome::kUnknown);
    }
    for (std::size_t start = 0; start < data.size(); start += row) {
      std::string line = data.substr(start, row);
      // Runs left to right because each byte adds to one already restored: 10, 5, 5 with a
      // one-byte pixel becomes 10, 15, 20.
      for (std::size_t i = pixel; i < line.size(); ++i) {
        line[i] = static_cast<char>(line[i] + line[i - pixel]);
      }
      if (!out.Add(line)) {
        return out.Done(PdfFilterOutcome::kTooLarge);
      }
    }
    return out.Done(in.outcome);
  }
  // The first row is predicted from a row of zeros. The type byte of each row picks its method,
  // whatever the predictor's number.
  std::string above(row, '\0');
  for (std::size_t start = 0; start < data.size(); start += row + 1) {
    const auto type = static_cast<unsigned char>(data[start]);
    std::string line = data.substr(start + 1, row);
    // A short last row is filled with zeros, so it comes out full length.
    line.resize(row, '\0');
    for (std::size_t i = 0; i < row; ++i) {
      const int a = i >= pixel ? static_cast<unsigned char>(line[i - pixel]) : 0;
      const int b = static_cast<unsigned char>(above[i]);
      const int c = i >= pixel ? static_cast<unsigned char>(above[i - pixel]) : 0;
      int add = 0;
      switch (type) {
        case 0:
          break;
        case 1:
          add = a;
          break;
        case 2:
          add = b;
          break;
        case 3:
          add = (a + b) / 2;
          break;
        case 4: {
          // Picks whichever of left, above and upper left is nearest to a + b - c, ties going to
          // a, then b. For 10, 20, 12 the distances are 8, 2, 6, so 20 is added.
          const int pa = std::abs(b - c);
          const int pb = std::abs(a - c);
          const int pc = std::abs(a + b - 2 * c);
          add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default:
          return out.Done(PdfFilterOutcome::kBroken);
      }
      line[i] = static_cast<char>(static_cast<unsigned char>(line[i]) + add);
    }
    if (!out.Add(line)) {
      return out.Done(PdfFilterOutcome::kTooLarge);
    }
    above = std::move(line);
  }
  return out.Done(in.outcome);
}

}  // namespace

int PdfHexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  // Setting bit 0x20 folds capitals onto small letters.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
    return (c | 0x20) - 'a' + 10;
  }
  return -1;
}

// PdfDecode has no decoder for these names and answers kUnknown to them.
bool IsPdfPictureFilter(std::string_view name) {
  return name == "DCTDecode" || name == "DCT" || name == "JPXDecode" || name == "CCITTFaxDecode" ||
         name == "CCF" || name == "JBIG2Decode";
}

PdfFiltered PdfDecode(std::string_view name, const PdfPredictor& predictor, std::string_view bytes,
                      WorkBudget& budget) {
  if (name == "FlateDecode" || name == "Fl") {
    return Unpredict(Inflate(bytes, budget), predictor, budget);
  }
  if (name == "LZWDecode" || name == "LZW") {
    // Lzw adds early_change to its table size, so any nonzero value is brought to 1 first.
    return Unpredict(Lzw(bytes, predictor.early_change != 0 ? 1 : 0, budget), predictor, budget);
  }
  if (name == "ASCIIHexDecode" || name == "AHx") {
    return AsciiHex(bytes, budget);
  }
  if (name == "ASCII85Decode" || name == "A85") {
    return Ascii85(bytes, budget);
  }
  if (name == "RunLengthDecode" || name == "RL") {
    return RunLength(bytes, budget);
  }
  return {{}, PdfFilterOutcome::kUnknown};
}
