// PDF's stream filters (ISO 32000-1 7.4) that text and the file's own
// structures are stored with: Flate (zlib, with PNG and TIFF predictors),
// LZW, ASCIIHex, ASCII85 and RunLength. Every byte they write is spent
// from the file's work budget, and a stream is at most kLargestPdfStream
// bytes once decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "inspect/text/work_budget.h"

inline constexpr std::size_t kLargestPdfStream = std::size_t{64} << 20;

// A predictor's parameters (DecodeParms of Flate and LZW).
struct PdfPredictor {
  int predictor = 1;
  int colors = 1;
  int bits = 8;
  int columns = 1;
  int early_change = 1;  // LZW only
};

enum class PdfFilterOutcome {
  kDone,
  kBroken,    // the encoded bytes end early or are not the filter's: what came before is kept
  kTooLarge,  // past kLargestPdfStream, or the work budget: what came before is kept
  kUnknown,   // a filter this does not decode
};

struct PdfFiltered {
  std::string bytes;
  PdfFilterOutcome outcome = PdfFilterOutcome::kDone;
};

// `bytes` decoded by the filter named `name` (its name without the slash,
// abbreviations too).
PdfFiltered PdfDecode(std::string_view name, const PdfPredictor& predictor, std::string_view bytes,
                      WorkBudget& budget);

// The value of a hexadecimal digit, either case; -1 for another character.
int PdfHexDigit(char c);

// Whether a filter's name is a picture's (DCT, JPX, CCITT fax, JBIG2): its
// stream is never text, and is never decoded.
bool IsPdfPictureFilter(std::string_view name);
