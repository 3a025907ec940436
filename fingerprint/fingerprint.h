// Turning the joined host identifiers into the fingerprint that a licensee
// sends, and the check digest printed beside it.
#pragma once

#include <string>
#include <string_view>

// The cipher key, unhidden once during static initialisation and unchanged
// until the program exits. 34 characters from the 62-symbol alphabet.
extern const std::string FingerprintKey;

// Additive cipher over the 62 letters and digits (A-Z, a-z, 0-9 in that
// order). The i-th alphanumeric character of `text` is shifted by the index of
// key[i mod key.size()]; every other character is copied unchanged and does
// not advance the key. The result has the length of `text`. `key` must not be
// empty.
std::string EncodeFingerprint(std::string_view text, std::string_view key);

// The exact inverse of EncodeFingerprint for the same key:
// DecodeFingerprint(EncodeFingerprint(t, k), k) == t for every text t.
std::string DecodeFingerprint(std::string_view text, std::string_view key);

// MD5 (RFC 1321) of the text's bytes as 32 lower-case hexadecimal digits.
std::string ComputeMd5Check(std::string_view text);

// Whether `digits` are ComputeMd5Check(text), worked out without writing
// the digits: the check every report found is put to.
bool MatchesMd5Check(std::string_view text, std::string_view digits);
