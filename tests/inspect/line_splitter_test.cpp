#include "inspect/mail/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The lines as they come: "N+text" for a line's start (N its number, '+'
// when whole, '<' when more pieces follow), "-piece" for a further piece
// ('=' for the last).
class Recorder {
 public:
  explicit Recorder(const LineSplitter& splitter) : splitter_(splitter) {}
  void LineStart(std::string_view start, bool whole) {
    seen.push_back(std::to_string(splitter_.line_number()) + (whole ? "+" : "<") +
                   std::string(start));
  }
  void LineRest(std::string_view piece, bool last) {
    // Appended rather than concatenated: GCC 12 at -O3 warns of an overlap
    // in operator+ of a literal and a string that cannot happen.
    std::string text(last ? "=" : "-");
    text.append(piece);
    seen.push_back(std::move(text));
  }
  std::vector<std::string> seen;

 private:
  const LineSplitter& splitter_;
};

std::vector<std::string> Split(std::string_view bytes, std::size_t chunk) {
  LineSplitter splitter;
  Recorder recorder(splitter);
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    splitter.Feed(bytes.substr(at, chunk), recorder);
  }
  splitter.End(recorder);
  return recorder.seen;
}

TEST(LineSplitter, LinesEndInLfOrCrLfInChunksOfAnySize) {
  const std::string bytes = "one\r\ntwo\n\r\n\nlone\rcr\nlast";
  const std::vector<std::string> lines = {"1+one", "2+two", "3+", "4+", "5+lone\rcr", "6+last"};
  for (const std::size_t chunk : {1, 2, 3, 7, 100}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(Split(bytes, chunk), lines);
  }
  EXPECT_EQ(Split("a\n", 1), std::vector<std::string>{"1+a"});  // no line after the last LF
  EXPECT_TRUE(Split("", 1).empty());
}

TEST(LineSplitter, LongLineThatIsHeldComesInPieces) {
  constexpr std::size_t kPiece = LineSplitter::kLinePiece;
  const std::string long_line = std::string(kPiece, 'a') + std::string(kPiece, 'b') + "c";
  const std::vector<std::string> pieces = {"1<" + std::string(kPiece, 'a'),
                                           "-" + std::string(kPiece, 'b'), "=c", "2+next"};
  EXPECT_EQ(Split(long_line + "\r\nnext\n", 1000), pieces);
  // Within one chunk it is passed on whole: nothing of it is held.
  const std::vector<std::string> whole = {"1+" + long_line, "2+next"};
  EXPECT_EQ(Split(long_line + "\r\nnext\n", 3 * kPiece), whole);
  // The CR of a CR LF is held back with the line's last byte, then dropped.
  const std::vector<std::string> cr = {"1<" + std::string(kPiece, 'x'), "="};
  EXPECT_EQ(Split(std::string(kPiece, 'x') + "\r\n", 1000), cr);
  // The end of the file ends a long line too.
  EXPECT_EQ(Split(std::string(kPiece + 1, 'y'), 1000).back(), "=y");
}

TEST(LineSplitter, FreshValueForgetsAHeldLine) {
  LineSplitter splitter;
  Recorder recorder(splitter);
  splitter.Feed("one\nhalf a li", recorder);
  splitter = LineSplitter();
  splitter.Feed("new\n", recorder);
  splitter.End(recorder);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"1+one", "1+new"}));
}

}  // namespace
