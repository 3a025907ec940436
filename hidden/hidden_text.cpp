#include "hidden/hidden_text.h"

namespace hidden {

void UnhideBytes(char* bytes, std::size_t n, std::uint64_t seed) {
  std::uint64_t x = seed;
  // Without this barrier the optimiser sees a constant seed and constant
  // scrambled bytes and folds the loop into stores of the clear text, which
  // would put the text back into the executable in 4- and 8-byte pieces.
  asm volatile("" : "+r"(x));
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ (x & 0xFF));
    x = NextKeyStream(x);
  }
  bytes[n] = '\0';
}

}  // namespace hidden
