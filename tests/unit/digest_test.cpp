#include <gtest/gtest.h>

#include <string>

#include "fingerprint/fingerprint.h"

namespace {

struct DigestCase {
  const char* input;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const DigestCase kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Check, MatchesRfc1321Suite) {
  for (const auto& c : kRfc1321Suite) {
    EXPECT_EQ(ComputeMd5Check(c.input), c.digest) << '"' << c.input << '"';
    EXPECT_TRUE(MatchesMd5Check(c.input, c.digest)) << '"' << c.input << '"';
  }
}

// The check the parser puts reports to: every digit counts, upper case is
// not the digest's (the parser lower-cases the value first), and a value of
// another length is none.
TEST(Md5Check, MatchesOnlyTheWholeDigestInLowerCase) {
  const std::string digest = "900150983cd24fb0d6963f7d28e17f72";
  for (std::size_t i = 0; i < digest.size(); ++i) {
    std::string changed = digest;
    changed[i] = changed[i] == '0' ? '1' : '0';
    EXPECT_FALSE(MatchesMd5Check("abc", changed)) << i;
  }
  EXPECT_FALSE(MatchesMd5Check("abc", "900150983CD24FB0D6963F7D28E17F72"));
  EXPECT_FALSE(MatchesMd5Check("abc", digest.substr(0, 31)));
  EXPECT_FALSE(MatchesMd5Check("abc", digest + "0"));
  EXPECT_FALSE(MatchesMd5Check("abc", ""));
}

TEST(Md5Check, KeepsLeadingZeroDigits) {
  // MD5("jk8ssl") = 00000000 18e6137a c2caab16 074784a6 (leading zero bytes,
  // checked with md5sum).
  EXPECT_EQ(ComputeMd5Check("jk8ssl"), "0000000018e6137ac2caab16074784a6");
}

TEST(Md5Check, CoversEveryByteIncludingZeros) {
  const std::string with_zero("a\0b", 3);
  // printf 'a\0b' | md5sum
  EXPECT_EQ(ComputeMd5Check(with_zero), "70350f6027bce3713f6b76473084309b");
}

}  // namespace
