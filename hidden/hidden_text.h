// Texts the program must not carry in plain form: the cipher key, the excluded
// adapter address and the wording of its own error messages.
//
// Each text is scrambled at compile time (`Hide` is consteval, so the clear
// literal never reaches the object file) and unscrambled into a buffer local
// to the function that needs it, immediately before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hidden {

// Parameters of the key stream x(i+1) = (x(i) * M + A) mod P. P and M are
// below 2^32, so after the first step every value fits in 32 bits and no
// product overflows 64 bits.
inline constexpr std::uint64_t kMultiplier = 48271;
inline constexpr std::uint64_t kAddend = 12345;
inline constexpr std::uint64_t kModulus = 2147483647;  // 2^31 - 1

constexpr std::uint64_t NextKeyStream(std::uint64_t x) {
  return (x * kMultiplier + kAddend) % kModulus;
}

// A text of N bytes stored scrambled, with room for the terminating zero that
// `Unhide` writes.
template <std::size_t N>
struct HiddenText {
  char bytes[N + 1];
  std::uint64_t seed;

  static constexpr std::size_t size() { return N; }
};

// Scrambles a literal at compile time. The seed must be below 2^32 so that the
// first product cannot overflow either.
template <std::size_t M>
consteval HiddenText<M - 1> Hide(const char (&clear)[M], std::uint64_t seed) {
  if (seed >= (std::uint64_t{1} << 32)) {
    throw "hidden text seed must be below 2^32";
  }
  HiddenText<M - 1> text{};
  text.seed = seed;
  std::uint64_t x = seed;
  for (std::size_t i = 0; i + 1 < M; ++i) {
    text.bytes[i] = static_cast<char>(static_cast<unsigned char>(clear[i]) ^ (x & 0xFF));
    x = NextKeyStream(x);
  }
  text.bytes[M - 1] = '\0';
  return text;
}

// Unscrambles `n` bytes of `bytes` in place with the key stream of `seed` and
// writes a zero at position n. `bytes` must have room for n + 1 bytes.
void UnhideBytes(char* bytes, std::size_t n, std::uint64_t seed);

// Unscrambles a hidden text in place and returns it as a zero-terminated text.
template <std::size_t N>
const char* Unhide(HiddenText<N>& text) {
  UnhideBytes(text.bytes, N, text.seed);
  return text.bytes;
}

// Unscrambles a copy of the hidden text and returns it as an owned text of
// its full length.
template <std::size_t N>
std::string UnhideString(HiddenText<N> text) {
  return std::string(Unhide(text), N);
}

}  // namespace hidden
