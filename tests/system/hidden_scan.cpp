// Scans executables for the clear form of the program's hidden texts.
//
//   hf_hidden_scan FILE...
//
// A search for each whole text is not enough: when the optimiser sees through
// the unscrambling it stores the clear text, or the first part of it, as
// immediates or as constant vectors, so the text stands in the file in 8- and
// 16-byte pieces, cut from its start (bytes 0-7, 8-15, ...).
//
// - The cipher key is random, so any 8 consecutive bytes of it found are a
//   finding: every 8-byte window of the key is searched.
// - The messages are English and share words with other texts of the
//   executable (the report heading holds "fingerprint", the C library "could
//   not be"), so a single piece proves nothing. A message counts as found when
//   two different pieces of it (bytes 0-7, 8-15, ...) lie within a few hundred
//   bytes of each other: the plain text, a folded copy and a partly folded one
//   (measured with clang: the first 48 bytes as constants, the rest still
//   scrambled) all leave that behind. Pieces found on their own are listed.
// - The excluded adapter address is hidden too but is no secret (twelve zero
//   digits, which occur in unrelated data), so it is not searched for.
//
// Exit status: 0 when no secret was found in any file, 1 when one was found,
// 2 when a file could not be read or no file was given. Portable: the same
// program checks the Linux and the Windows executables.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hidden/clear_texts.h"

#ifndef HF_FINGERPRINT_KEY
#error "HF_FINGERPRINT_KEY must be defined by the build (the FINGERPRINT_KEY setting)"
#endif

namespace {

constexpr std::size_t kPieceLength = 8;
// How close two pieces of a message must lie to count as one copy of it.
// Folded stores of consecutive pieces sit a few instructions apart.
constexpr std::size_t kNearby = 256;

struct Secret {
  const char* name;
  std::string_view text;
  bool is_random;  // any one piece is a finding, and every window is a piece
};

constexpr Secret kSecrets[] = {
    {"cipher key", HF_FINGERPRINT_KEY, true},
    {"no-address message", HF_NO_ADDRESS_MESSAGE, false},
    {"empty-UUID message", HF_EMPTY_UUID_MESSAGE, false},
    {"UUID query failure message", HF_UUID_QUERY_FAILED_MESSAGE, false},
    {"processor signature failure message", HF_CPU_READ_FAILED_MESSAGE, false},
};
static_assert(sizeof(HF_UUID_QUERY_FAILED_MESSAGE) - 1 >= 2 * kPieceLength,
              "every message must have at least two pieces");

struct Piece {
  std::size_t offset;              // where the piece starts in the secret
  std::vector<std::size_t> found;  // where it occurs in the file, ascending
};

std::vector<Piece> PiecesOf(const Secret& secret) {
  const std::size_t step = secret.is_random ? 1 : kPieceLength;
  std::vector<Piece> pieces;
  for (std::size_t offset = 0; offset + kPieceLength <= secret.text.size(); offset += step) {
    pieces.push_back(Piece{offset, {}});
  }
  return pieces;
}

bool ReadFile(const char* path, std::string& contents) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Fills in where each piece occurs in the file.
void FindPieces(std::string_view contents, std::vector<std::vector<Piece>>& pieces) {
  // One hash lookup per file position instead of one pass per piece.
  std::unordered_map<std::string_view, std::vector<Piece*>> index;
  for (std::size_t secret = 0; secret < pieces.size(); ++secret) {
    for (Piece& piece : pieces[secret]) {
      index[kSecrets[secret].text.substr(piece.offset, kPieceLength)].push_back(&piece);
    }
  }
  for (std::size_t at = 0; at + kPieceLength <= contents.size(); ++at) {
    const auto hit = index.find(contents.substr(at, kPieceLength));
    if (hit != index.end()) {
      for (Piece* piece : hit->second) {
        piece->found.push_back(at);
      }
    }
  }
}

// True when two different pieces occur within kNearby bytes of each other.
bool HasNearbyPieces(const std::vector<Piece>& pieces) {
  std::vector<std::pair<std::size_t, std::size_t>> hits;  // (file position, piece)
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    for (const std::size_t at : pieces[i].found) {
      hits.emplace_back(at, i);
    }
  }
  std::sort(hits.begin(), hits.end());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    for (std::size_t j = i + 1; j < hits.size() && hits[j].first - hits[i].first <= kNearby; ++j) {
      if (hits[j].second != hits[i].second) {
        return true;
      }
    }
  }
  return false;
}

// Prints what was seen of each secret; returns true when one is in the file.
bool Report(const char* path, const std::vector<std::vector<Piece>>& pieces) {
  bool found_any = false;
  for (std::size_t secret = 0; secret < pieces.size(); ++secret) {
    const Secret& s = kSecrets[secret];
    std::size_t found = 0;
    for (const Piece& piece : pieces[secret]) {
      found += piece.found.empty() ? 0 : 1;
    }
    const bool is_finding = s.is_random ? found > 0 : HasNearbyPieces(pieces[secret]);
    found_any = found_any || is_finding;
    std::printf("%s: %s: %zu of %zu pieces found%s\n", path, s.name, found, pieces[secret].size(),
                is_finding ? " -- THE TEXT IS IN THE FILE" : "");
    for (const Piece& piece : pieces[secret]) {
      if (!piece.found.empty()) {
        std::printf("  \"%.*s\" (bytes %zu-%zu of the text) %zu times, first at byte %zu\n",
                    static_cast<int>(kPieceLength), s.text.data() + piece.offset, piece.offset,
                    piece.offset + kPieceLength - 1, piece.found.size(), piece.found.front());
      }
    }
  }
  return found_any;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  bool found = false;
  bool unreadable = false;
  for (int i = 1; i < argc; ++i) {
    std::string contents;
    if (!ReadFile(argv[i], contents) || contents.empty()) {
      std::fprintf(stderr, "%s: cannot read the file, or it is empty\n", argv[i]);
      unreadable = true;
      continue;
    }
    std::vector<std::vector<Piece>> pieces;
    for (const Secret& secret : kSecrets) {
      pieces.push_back(PiecesOf(secret));
    }
    FindPieces(contents, pieces);
    found = Report(argv[i], pieces) || found;
  }
  if (found) {
    return 1;
  }
  return unreadable ? 2 : 0;
}
